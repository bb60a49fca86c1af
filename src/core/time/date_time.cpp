#include "core/time/date_time.h"

DateTime currentDateTime()
{
    return std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now());
}

std::int64_t toEpochMilliseconds(DateTime time)
{
    // floor, not the truncating cast: one microsecond before the epoch is millisecond -1.
    return std::chrono::floor<std::chrono::milliseconds>(time).time_since_epoch().count();
}

DateTime fromEpochMilliseconds(std::int64_t milliseconds)
{
    return DateTime{std::chrono::milliseconds{milliseconds}};
}

QDateTime toLocalQDateTime(DateTime time)
{
    return QDateTime::fromMSecsSinceEpoch(toEpochMilliseconds(time), Qt::LocalTime);
}

DateTime fromQDateTime(const QDateTime &time)
{
    if (!time.isValid())
        return DateTime{};
    return fromEpochMilliseconds(time.toMSecsSinceEpoch());
}
