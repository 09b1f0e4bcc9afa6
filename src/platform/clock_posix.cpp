#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/clock.h"
#include "platform/failpoints.h"

namespace updater::platform {

LocalDateTime LocalTimeOf(std::int64_t seconds, std::int64_t nanoseconds) {
  const time_t when = static_cast<time_t>(seconds);
  tm local{};
  LocalDateTime t;
  if (localtime_r(&when, &local) == nullptr) {
    return t;
  }
  t.year = local.tm_year + 1900;
  t.month = local.tm_mon + 1;
  t.day = local.tm_mday;
  t.hour = local.tm_hour;
  t.minute = local.tm_min;
  t.second = local.tm_sec;
  t.millisecond = static_cast<int>(nanoseconds / 1000000);
  return t;
}

LocalDateTime LocalNow() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return LocalTimeOf(now.tv_sec, now.tv_nsec);
}

std::string FormatLogTimestamp(const LocalDateTime& t) {
  char text[32];
  std::snprintf(text, sizeof text, "%02d.%02d.%02d %02d:%02d:%02d.%03d", t.day,
                t.month, t.year % 100, t.hour, t.minute, t.second,
                t.millisecond);
  return text;
}

std::string LogTimestamp() {
  return FormatLogTimestamp(LocalNow());
}

void SettleTimeZone() {
  // An unset TZ means the system's zone file, which the C library then
  // checks for changes at every conversion; naming that file keeps the
  // zone and lets the library keep what it read.
  if (std::getenv("TZ") == nullptr) {
    ::setenv("TZ", ":/etc/localtime", 1);
  }
  ::tzset();
}

void SleepSeconds(int seconds) {
#ifdef VX_FAILPOINTS
  if (FastSleep()) {
    return;
  }
#endif
  timespec left{seconds, 0};
  while (left.tv_sec > 0 || left.tv_nsec > 0) {
    timespec rest{};
    if (nanosleep(&left, &rest) == 0) {
      break;
    }
    left = rest;
  }
}

}  // namespace updater::platform
