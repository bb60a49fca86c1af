#include "core/time/local_day.h"

#include <QDateTime>

std::int64_t LocalDays::dayOf(std::int64_t ms)
{
    if (ms < _start || ms >= _end) {
        const QDate date = QDateTime::fromMSecsSinceEpoch(ms).date();
        _day = numberOf(date);
        _start = date.startOfDay().toMSecsSinceEpoch();
        _end = date.addDays(1).startOfDay().toMSecsSinceEpoch();
    }
    return _day;
}

std::pair<std::int64_t, std::int64_t> LocalDays::boundsOf(std::int64_t day)
{
    const QDate date = dateOf(day);
    return {date.startOfDay().toMSecsSinceEpoch(), date.addDays(1).startOfDay().toMSecsSinceEpoch()};
}
