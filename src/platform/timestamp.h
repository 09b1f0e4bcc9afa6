#pragma once

#include <compare>
#include <cstdint>

namespace updater::platform {

/// A local calendar date and time of day, as the clock and the file system
/// give it. Months and days count from 1.
struct LocalDateTime {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
};

/// A local date as a Julian day number (0: no date) plus the time of day in
/// milliseconds since midnight. Ordered by day, then by milliseconds.
struct Timestamp {
  std::int64_t day = 0;
  std::int64_t ms = 0;

  /// Both parts 0: the time could not be read.
  [[nodiscard]] bool Empty() const { return day == 0 && ms == 0; }
  friend auto operator<=>(const Timestamp&, const Timestamp&) = default;
};

/// The Julian day number of a proleptic Gregorian date (2000-01-01 gives
/// 2451545). The date is not checked.
[[nodiscard]] std::int64_t JulianDayNumber(int year, int month, int day);

/// The calendar date of a Julian day number (the inverse of JulianDayNumber).
void CivilFromJulianDay(std::int64_t jdn, int& year, int& month, int& day);

/// Whether year, month and day name a real date of the years 1 to 9999.
[[nodiscard]] bool IsValidDate(int year, int month, int day);

/// The timestamp of a local date and time (the date is taken as valid).
[[nodiscard]] Timestamp ToTimestamp(const LocalDateTime& t);

/// The local date and time of a timestamp; day 0 gives year, month, day 0.
[[nodiscard]] LocalDateTime ToLocalDateTime(const Timestamp& t);

}  // namespace updater::platform
