#pragma once

#include <QDate>

#include <cstdint>
#include <utility>

/// Local calendar days as the numbers yyyymmdd (20261217), the key the usage totals are kept by.
///
/// Turning many times into days in a row asks the time zone once a day, not once a time: the
/// bounds of the last day found are kept.
class LocalDays
{
public:
    /// The local day holding @p ms (milliseconds since the epoch).
    [[nodiscard]] std::int64_t dayOf(std::int64_t ms);

    [[nodiscard]] static std::int64_t numberOf(QDate date) { return date.year() * 10000 + date.month() * 100 + date.day(); }
    [[nodiscard]] static QDate dateOf(std::int64_t day)
    {
        return QDate(static_cast<int>(day / 10000), static_cast<int>(day / 100 % 100), static_cast<int>(day % 100));
    }
    /// The first millisecond of @p day and the first of the day after, in local time.
    [[nodiscard]] static std::pair<std::int64_t, std::int64_t> boundsOf(std::int64_t day);

private:
    std::int64_t _start = 1;
    std::int64_t _end = 0;
    std::int64_t _day = 0;
};
