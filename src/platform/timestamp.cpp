/*
 * Converts calendar dates to and from Julian day numbers with integer arithmetic only, and a
 * LocalDateTime to and from a Timestamp (day number plus milliseconds since midnight). ToTimestamp
 * and ToLocalDateTime build on the two day-number conversions. Neither conversion checks its date,
 * so IsValidDate is the test to apply first.
 */
#include "platform/timestamp.h"

namespace updater::platform {

std::int64_t JulianDayNumber(int year, int month, int day) {
  // Fliegel and Van Flandern's integer formula for the Gregorian calendar.
  const std::int64_t a = (14 - month) / 12;
  // Counting from March puts January and February (a = 1) at months 10 and 11 of the year before,
  // so the leap day ends the counted year; 2000-01-01 gives y 6799, m 10 and the sum 2451545.
  const std::int64_t y = year + 4800 - a;
  const std::int64_t m = month + 12 * a - 3;
  return day + (153 * m + 2) / 5 + 365 * y + y / 4 - y / 100 + y / 400 - 32045;
}

void CivilFromJulianDay(std::int64_t jdn, int& year, int& month, int& day) {
  const std::int64_t a = jdn + 32044;
  // b counts 400-year cycles of 146097 days and d counts 4-year cycles of 1461 days; m / 10 is 1
  // only for January and February, moving them back to the next calendar year.
  const std::int64_t b = (4 * a + 3) / 146097;
  const std::int64_t c = a - 146097 * b / 4;
  const std::int64_t d = (4 * c + 3) / 1461;
  const std::int64_t e = c - 1461 * d / 4;
  const std::int64_t m = (5 * e + 2) / 153;
  day = static_cast<int>(e - (153 * m + 2) / 5 + 1);
  month = static_cast<int>(m + 3 - 12 * (m / 10));
  year = static_cast<int>(100 * b + d - 4800 + m / 10);
}

bool IsValidDate(int year, int month, int day) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) {
    return false;
  }
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int length = kDays[month - 1];
  // Gregorian rule: 1900 is not a leap year, but 2000 is.
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (month == 2 && leap) {
    length = 29;
  }
  return day <= length;
}

Timestamp ToTimestamp(const LocalDateTime& t) {
  return {JulianDayNumber(t.year, t.month, t.day),
          t.hour * 3600000LL + t.minute * 60000LL + t.second * 1000LL +
              t.millisecond};
}

LocalDateTime ToLocalDateTime(const Timestamp& t) {
  LocalDateTime out;
  // Day 0 means no date, so the date fields stay 0 instead of becoming the date of day number 0,
  // which lies long before year 1.
  if (t.day != 0) {
    CivilFromJulianDay(t.day, out.year, out.month, out.day);
  }
  std::int64_t ms = t.ms;
  // Plain integer division, e.g. 45296789 ms gives 12 h, 34 min, 56 s and 789 ms.
  out.hour = static_cast<int>(ms / 3600000);
  ms %= 3600000;
  out.minute = static_cast<int>(ms / 60000);
  ms %= 60000;
  out.second = static_cast<int>(ms / 1000);
  out.millisecond = static_cast<int>(ms % 1000);
  return out;
}

}  // namespace updater::platform
