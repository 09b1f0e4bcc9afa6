#pragma once

#include <string>

#include "platform/timestamp.h"

namespace updater::platform {

/// The current local date and time, to the millisecond.
[[nodiscard]] LocalDateTime LocalNow();

/// The local date and time of a point in time given as seconds and
/// nanoseconds since the epoch; all zero when it cannot be converted.
[[nodiscard]] LocalDateTime LocalTimeOf(std::int64_t seconds,
                                        std::int64_t nanoseconds);

/// The log timestamp of the current local time: "dd.mm.yy hh:mm:ss.fff".
[[nodiscard]] std::string LogTimestamp();

/// Formats a date as "dd.mm.yy" and a time as "hh:mm:ss.fff", one blank
/// between them.
[[nodiscard]] std::string FormatLogTimestamp(const LocalDateTime& t);

/// Settles the local time zone once for the process. Without it the C
/// library looks at the zone file again for every local-time conversion (a
/// file-system call for each extracted file); the zone stays the system's.
void SettleTimeZone();

/// Sleeps for whole seconds. Builds with fault injection return at once when
/// VX_FAST_SLEEP is 1.
void SleepSeconds(int seconds);

}  // namespace updater::platform
