#pragma once

#include "application/usage_records.h"

#include <QHash>
#include <QList>

#include <cstdint>
#include <memory>

class ChatLedger;

/**
 * @brief The answers a usage report counts, oldest first, read a page at a time: an answer's
 * row carries what its exchange cost; a prompt is billed as part of its answer and has no row.
 *
 * It knows from the report's totals how many answers each day holds, and reads only the days a
 * page covers: a log over a million answers costs what its page shows. The ledger it reads through
 * outlives it (both belong to the application's services).
 */
class UsageLog
{
public:
    /// How much of each message's text a row carries: a log row shows one line of it.
    static constexpr qsizetype textChars = 200;

    UsageLog(const ChatLedger &ledger, const UsageReport &report);

    /// How many answers the log holds.
    [[nodiscard]] qsizetype size() const { return _size; }
    /// The answers @p offset to @p offset + @p count (fewer at the end). Throws LedgerError.
    [[nodiscard]] QList<UsageEntry> rows(qsizetype offset, qsizetype count) const;
    /// How many days hold answers, oldest day first.
    [[nodiscard]] qsizetype dayCount() const { return _days.size(); }
    /// A part of day @p index: its answers stored from message @p fromId on, reading at most
    /// @p messages messages of each chat, and the message the next part starts at (0 once the
    /// day is read). Throws LedgerError.
    struct DayPart {
        QList<UsageEntry> answers;
        std::uint64_t next = 0;
    };
    [[nodiscard]] DayPart answersOfDay(qsizetype index, std::uint64_t fromId, qsizetype messages) const;

private:
    struct Day {
        std::int64_t day = 0;
        /// The log position of its first answer.
        qsizetype first = 0;
        qsizetype answers = 0;
        QList<std::uint64_t> sessions;
    };

    [[nodiscard]] const QList<UsageEntry> &entriesOf(const Day &day) const;
    [[nodiscard]] QList<UsageEntry> readDay(const Day &day) const;

    const ChatLedger &_ledger;
    QHash<std::uint64_t, SessionRef> _sessions;
    QList<Day> _days;
    qsizetype _size = 0;
    /// The last day read, kept for the next page, which most often starts in it.
    mutable std::int64_t _cachedDay = -1;
    mutable QList<UsageEntry> _cached;
};
