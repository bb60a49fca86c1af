#include "application/usage_log.h"

#include "application/chat_ledger.h"

#include <algorithm>

UsageLog::UsageLog(const ChatLedger &ledger, const UsageReport &report)
    : _ledger(ledger)
    , _sessions(report.sessions)
{
    // The report comes by day and then chat.
    for (const UsageTotalRecord &total : report.totals) {
        if (total.answers <= 0)
            continue;
        if (_days.isEmpty() || _days.constLast().day != total.day)
            _days.append(Day{.day = total.day, .first = _size});
        Day &day = _days.last();
        day.answers += total.answers;
        day.sessions.append(total.sessionId);
        _size += total.answers;
    }
}

QList<UsageEntry> UsageLog::readDay(const Day &day) const
{
    QList<UsageEntry> entries = _ledger.usageOfDay(day.day, day.sessions, _sessions, textChars);
    entries.removeIf([](const UsageEntry &entry) { return entry.message->isPrompt(); });
    return entries;
}

UsageLog::DayPart UsageLog::answersOfDay(qsizetype index, std::uint64_t fromId, qsizetype messages) const
{
    const Day &day = _days.at(index);
    DayPart part;
    part.answers = _ledger.usageOfDay(day.day, day.sessions, _sessions, textChars, fromId, messages, &part.next);
    part.answers.removeIf([](const UsageEntry &entry) { return entry.message->isPrompt(); });
    return part;
}

const QList<UsageEntry> &UsageLog::entriesOf(const Day &day) const
{
    if (_cachedDay != day.day) {
        _cached = readDay(day);
        _cachedDay = day.day;
    }
    return _cached;
}

QList<UsageEntry> UsageLog::rows(qsizetype offset, qsizetype count) const
{
    QList<UsageEntry> rows;
    if (offset < 0 || count <= 0)
        return rows;
    auto day = std::upper_bound(_days.cbegin(), _days.cend(), offset,
                                [](qsizetype position, const Day &d) { return position < d.first; });
    if (day == _days.cbegin())
        return rows;
    for (--day; day != _days.cend() && rows.size() < count; ++day) {
        const QList<UsageEntry> &entries = entriesOf(*day);
        const qsizetype from = std::max<qsizetype>(0, offset + rows.size() - day->first);
        for (qsizetype i = from; i < entries.size() && rows.size() < count; ++i)
            rows.append(entries.at(i));
    }
    return rows;
}
