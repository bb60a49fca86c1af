#pragma once

#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "core/pricing/message_spend.h"
#include "core/pricing/token_usage.h"

#include <cstdint>
#include <optional>

struct SessionRecord;

/// The fixed and computed texts and sizes of the usage history screen; QML reads the fixed ones
/// from the singleton `UsageText`.
class UsageText : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    /// The page's title.
    Q_PROPERTY(QString title READ title CONSTANT)
    /// The daily chart's base line: nothing spent, in the locale's money format.
    Q_PROPERTY(QString zeroDollars READ zeroDollars CONSTANT)
    /// The tooltips of the header's and the filter strip's buttons.
    Q_PROPERTY(QString reload READ reload CONSTANT)
    Q_PROPERTY(QString filterByProvider READ filterByProvider CONSTANT)
    Q_PROPERTY(QString clearFilters READ clearFilters CONSTANT)
    /// The summary cards' captions (the cost's is marked by what is estimated: totalCostCaption).
    Q_PROPERTY(QString totalTokens READ totalTokens CONSTANT)
    Q_PROPERTY(QString totalAnswers READ totalAnswers CONSTANT)
    /// The panels' titles.
    Q_PROPERTY(QString costByProvider READ costByProvider CONSTANT)
    Q_PROPERTY(QString costByModel READ costByModel CONSTANT)
    Q_PROPERTY(QString dailyCost READ dailyCost CONSTANT)
    Q_PROPERTY(QString detailedLog READ detailedLog CONSTANT)
    Q_PROPERTY(QString previousPage READ previousPage CONSTANT)
    Q_PROPERTY(QString nextPage READ nextPage CONSTANT)
    /// The date-range picker's title and buttons.
    Q_PROPERTY(QString selectDateRange READ selectDateRange CONSTANT)
    Q_PROPERTY(QString cancel READ cancel CONSTANT)
    Q_PROPERTY(QString apply READ apply CONSTANT)
    /// Names a screen reader gives the date chip and the picker's month buttons.
    Q_PROPERTY(QString dateRange READ dateRange CONSTANT)
    Q_PROPERTY(QString previousMonth READ previousMonth CONSTANT)
    Q_PROPERTY(QString nextMonth READ nextMonth CONSTANT)
    /// The chart of cost by chat, the export button's tooltip and the save dialog's file type.
    Q_PROPERTY(QString costByChat READ costByChat CONSTANT)
    Q_PROPERTY(QString exportCsv READ exportCsv CONSTANT)
    Q_PROPERTY(QString csvFiles READ csvFiles CONSTANT)

public:
    using QObject::QObject;

    [[nodiscard]] static QString title() { return tr("Usage History & Analytics"); }
    [[nodiscard]] static QString reload() { return tr("Reload"); }
    [[nodiscard]] static QString filterByProvider() { return tr("Filter by Provider"); }
    [[nodiscard]] static QString clearFilters() { return tr("Clear Filters"); }
    [[nodiscard]] static QString totalTokens() { return tr("Total Tokens"); }
    [[nodiscard]] static QString totalAnswers() { return tr("Answers"); }
    [[nodiscard]] static QString costByProvider() { return tr("Cost by Provider"); }
    [[nodiscard]] static QString costByModel() { return tr("Cost by Model"); }
    [[nodiscard]] static QString dailyCost() { return tr("Daily Cost (USD)"); }
    [[nodiscard]] static QString detailedLog() { return tr("Detailed Log"); }
    [[nodiscard]] static QString previousPage() { return tr("Previous"); }
    [[nodiscard]] static QString nextPage() { return tr("Next"); }
    [[nodiscard]] static QString selectDateRange() { return tr("Select date range"); }
    [[nodiscard]] static QString cancel() { return tr("Cancel"); }
    [[nodiscard]] static QString apply() { return tr("Apply"); }
    [[nodiscard]] static QString dateRange() { return tr("Date range"); }
    [[nodiscard]] static QString previousMonth() { return tr("Previous month"); }
    [[nodiscard]] static QString nextMonth() { return tr("Next month"); }
    [[nodiscard]] static QString costByChat() { return tr("Cost by Chat"); }
    [[nodiscard]] static QString exportCsv() { return tr("Export CSV"); }
    [[nodiscard]] static QString csvFiles() { return tr("CSV files (*.csv)"); }
    /// The share entry that gathers the chats after the top ones.
    [[nodiscard]] static QString other() { return tr("Other"); }

    /// "Total Cost", marked " (estimated)" or " (partly estimated)" by what is an estimate.
    [[nodiscard]] static QString totalCostCaption(double reported, double estimated);

    /// "$1.20 reported · $0.03 estimated".
    [[nodiscard]] static QString costSplit(double reported, double estimated);

    /// "1,200 input (1,024 cached) · 300 output (256 reasoning) tokens": the cached tokens are
    /// part of the input, the reasoning ones part of the output.
    [[nodiscard]] static QString tokenSplit(const TokenUsage &tokens);

    /// How a message's cost was reached: "reported", "estimated", or "estimated, price unknown".
    [[nodiscard]] static QString costBasis(const MessageSpend &spend);

    /// A chat as the cost-by-chat chart names it: its title ("Untitled Chat" when empty),
    /// "Deleted chat" once deleted, "unknown" without a session.
    [[nodiscard]] static QString chatName(const SessionRecord *session);

    /// While the log is written to a file: "Exporting CSV… 45%".
    Q_INVOKABLE [[nodiscard]] static QString exporting(int percent);
    /// "Exported 12 answers to /home/me/usage.csv", or why the file could not be written.
    [[nodiscard]] static QString exported(qsizetype answers, const QString &path);
    [[nodiscard]] static QString exportFailed(const QString &path, const QString &why);

    /// An entry's share of a chart's total with one decimal and "%"; "0.0%" when the total is not above 0.
    [[nodiscard]] static QString sharePercent(double value, double total);

    /// A daily bar's height: 100 x cost / highest, 0 when the highest is not above 0.
    [[nodiscard]] static double barHeight(double cost, double highest);

    /// A label of the daily chart's time axis: "Mar 5", or the year alone for a tick at a year's start.
    [[nodiscard]] static QString tickLabel(const QDate &day, bool yearOnly);

    /// "All Time" unless both ends are present, else "Jan 5 - Jan 7" (English month names).
    [[nodiscard]] static QString dateChip(const std::optional<QDateTime> &start, const std::optional<QDateTime> &end);

    /// The provider filter in capitals, or "All Providers".
    [[nodiscard]] static QString providerChip(const std::optional<QString> &provider);

    /// A log row's time, "MMM d, HH:mm" with English month names whatever the machine's locale.
    [[nodiscard]] static QString logTime(const QDateTime &time);

    /// A log row's title: the message's text on one line with its Markdown marks removed.
    [[nodiscard]] static QString plainTitle(const QString &markdown);

    /// What a daily bar says when pointed at or read out: "Jan 5: $0.12".
    [[nodiscard]] static QString barValue(const QString &dayKey, double cost);

    /// "1,234 answers" ("1 answer").
    [[nodiscard]] static QString itemsFound(qsizetype count);

    /// The log rows shown: "101–200 of 12,345" (the first row counted from 1); empty for none.
    [[nodiscard]] static QString logRange(qsizetype offset, qsizetype shown, qsizetype total);
    /// The date picker's caption before a day is picked.
    [[nodiscard]] static QString pickTheDays() { return tr("Pick the first and the last day"); }
    [[nodiscard]] static QString zeroDollars();
};
