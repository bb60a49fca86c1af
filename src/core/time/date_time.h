#pragma once

#include <QDateTime>

#include <chrono>
#include <cstdint>

/// A point in time with microsecond precision, as the entities hold it in memory.
/// It is an absolute instant; it becomes local time only when converted for display.
using DateTime = std::chrono::sys_time<std::chrono::microseconds>;

/// The current time, to the microsecond.
[[nodiscard]] DateTime currentDateTime();

/// Milliseconds since 1970-01-01T00:00:00Z, rounded toward the earlier time (also before 1970):
/// the stored form of a date-time.
[[nodiscard]] std::int64_t toEpochMilliseconds(DateTime time);

/// The date-time of a stored millisecond count.
[[nodiscard]] DateTime fromEpochMilliseconds(std::int64_t milliseconds);

/// The local date-time for display (to the millisecond, rounded toward the earlier time).
[[nodiscard]] QDateTime toLocalQDateTime(DateTime time);

/// The date-time of a QDateTime (any time spec); an invalid QDateTime gives the epoch.
[[nodiscard]] DateTime fromQDateTime(const QDateTime &time);
