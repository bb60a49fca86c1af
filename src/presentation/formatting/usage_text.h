#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>

/// The computed texts and sizes of the usage history screen.
class UsageText
{
public:
    /// An entry's share of a chart's total with one decimal and "%"; "0.0%" when the total is not above 0.
    [[nodiscard]] static QString sharePercent(double value, double total);

    /// The width weight of a proportion-bar segment: the cost in whole cents, truncated.
    [[nodiscard]] static std::int64_t segmentWeight(double cost);

    /// A daily bar's height: 100 x cost / highest, 0 when the highest is not above 0.
    [[nodiscard]] static double barHeight(double cost, double highest);

    /// The day of the month of a "yyyy-MM-dd" key: its characters from the ninth on.
    [[nodiscard]] static QString dayOfMonth(const QString &dayKey);

    /// "All Time" unless both ends are present, else "Jan 5 - Jan 7" (English month names).
    [[nodiscard]] static QString dateChip(const std::optional<QDateTime> &start, const std::optional<QDateTime> &end);

    /// The provider filter in capitals, or "All Providers".
    [[nodiscard]] static QString providerChip(const std::optional<QString> &provider);

    /// A log row's time, "MMM d, HH:mm" with English month names whatever the machine's locale.
    [[nodiscard]] static QString logTime(const QDateTime &time);

    /// "12 items found".
    [[nodiscard]] static QString itemsFound(qsizetype count);

    /// Position of a chart entry's colour among the five chart colours, cycling.
    [[nodiscard]] static int colourIndex(qsizetype position) { return static_cast<int>(position % 5); }
};
