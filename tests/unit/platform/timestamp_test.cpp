/*
 * Checks the calendar and time helpers: Julian day numbers and their inverse, date validity, the
 * ordering of Timestamp values, and the fixed-width text of log timestamps.
 */
#include "platform/timestamp.h"

#include <gtest/gtest.h>

#include "platform/clock.h"

namespace updater::platform {
namespace {

TEST(Timestamp, JulianDayNumbersAndTheirInverse) {
  EXPECT_EQ(JulianDayNumber(2000, 1, 1), 2451545);
  EXPECT_EQ(JulianDayNumber(1980, 1, 1), 2444240);
  // 2024 is a leap year, so February 28 and March 1 lie two days apart.
  EXPECT_EQ(JulianDayNumber(2024, 3, 1) - JulianDayNumber(2024, 2, 28), 2);
  // Steps a week at a time over about 137 years from 1 January 1980, and each day must round-trip
  // through CivilFromJulianDay.
  for (std::int64_t day = 2444240; day < 2444240 + 50000; day += 7) {
    int y = 0, m = 0, d = 0;
    CivilFromJulianDay(day, y, m, d);
    ASSERT_TRUE(IsValidDate(y, m, d)) << day;
    ASSERT_EQ(JulianDayNumber(y, m, d), day);
  }
}

TEST(Timestamp, ValidDates) {
  EXPECT_TRUE(IsValidDate(2024, 2, 29));
  EXPECT_TRUE(IsValidDate(2000, 2, 29));
  EXPECT_FALSE(IsValidDate(1900, 2, 29));
  EXPECT_FALSE(IsValidDate(2023, 2, 29));
  EXPECT_FALSE(IsValidDate(2023, 4, 31));
  EXPECT_FALSE(IsValidDate(2023, 0, 1));
  EXPECT_FALSE(IsValidDate(2023, 13, 1));
  EXPECT_FALSE(IsValidDate(2023, 1, 0));
  EXPECT_FALSE(IsValidDate(10000, 1, 1));
}

TEST(Timestamp, OrdersByDayThenMilliseconds) {
  // 49507000 ms is 13 h (46800000) plus 45 min (2700000) plus 7 s (7000); the target lies 250 ms
  // later on the same day.
  const Timestamp entry{JulianDayNumber(2024, 1, 5), 49507000};  // 13:45:07
  const Timestamp target{JulianDayNumber(2024, 1, 5), 49507250};
  EXPECT_LT(entry, target);
  EXPECT_LT((Timestamp{0, 86399000}), (Timestamp{1, 0}));
  EXPECT_TRUE(Timestamp{}.Empty());
  EXPECT_FALSE((Timestamp{0, 1}).Empty());
}

TEST(Timestamp, LogTimestampForm) {
  LocalDateTime t;
  t.year = 2024;
  t.month = 1;
  t.day = 5;
  t.hour = 13;
  t.minute = 45;
  t.second = 7;
  t.millisecond = 250;
  EXPECT_EQ(FormatLogTimestamp(t), "05.01.24 13:45:07.250");
  t.year = 2009;
  t.hour = 0;
  t.millisecond = 5;
  EXPECT_EQ(FormatLogTimestamp(t), "05.01.09 00:45:07.005");
  // The form dd.mm.yy hh:mm:ss.mmm has 21 characters, so the live LogTimestamp must have 21 as
  // well.
  EXPECT_EQ(LogTimestamp().size(), 21u);
}

}  // namespace
}  // namespace updater::platform
