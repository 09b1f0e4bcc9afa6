/*
 * Tests the helpers that turn zip entry fields into values: the DOS date and time into a
 * Julian-day Timestamp and a time text, the compression ratio, the CRC text, the default ".zip"
 * extension, and stored names into code page 437 according to the UTF-8 flag.
 */
#include "archive/entry_details.h"

#include <gtest/gtest.h>

#include <variant>

#include "zip_builder.h"

namespace updater::archive {
namespace {

using testing::DosDate;
using testing::DosTime;

// Packs the two fields as the headers hold them: date in the high 16 bits, time in the low 16.
std::uint32_t DosDateTime(std::uint16_t date, std::uint16_t time) {
  return (std::uint32_t{date} << 16) | time;
}

TEST(EntryTimeTest, DecodesDateAndTimeWithEveryValidityRule) {
  // The Julian day number of 1 January 2000; the expected days are counted from it.
  constexpr std::int64_t kJan1st2000 = 2451545;
  // From the table: an invalid date gives day 0 but keeps a valid time of day, and an invalid time
  // gives 0 ms with the date kept. The text always shows the raw fields, seconds doubled, so all
  // time bits set reads "31:63:62".
  const struct {
    const char* label;
    std::uint16_t date;
    std::uint16_t time;
    std::int64_t day;
    std::int64_t ms;
    const char* text;
  } kCases[] = {
      {"2000-01-01 09:05:08", DosDate(2000, 1, 1), DosTime(9, 5, 8),
       kJan1st2000, 9 * 3600000 + 5 * 60000 + 8000, "09:05:08"},
      {"date field 0 (month 0)", 0, DosTime(12, 0, 2), 0, 12 * 3600000 + 2000,
       "12:00:02"},
      {"month 13", DosDate(2000, 13, 1), 0, 0, 0, "00:00:00"},
      {"day 0", DosDate(2000, 1, 0), 0, 0, 0, "00:00:00"},
      {"April 31st", DosDate(2001, 4, 31), 0, 0, 0, "00:00:00"},
      {"Feb 29th of a leap year", DosDate(2004, 2, 29), 0,
       kJan1st2000 + 366 + 365 * 3 + 31 + 28, 0, "00:00:00"},
      {"Feb 29th of 2000 (divisible by 400)", DosDate(2000, 2, 29), 0,
       kJan1st2000 + 31 + 28, 0, "00:00:00"},
      {"Feb 29th of 2100 (divisible by 100)", DosDate(2100, 2, 29), 0, 0, 0,
       "00:00:00"},
      // 108 years on from 2000 with 26 leap days (2100 is none).
      {"last day the field can hold", DosDate(2107, 12, 31),
       DosTime(23, 59, 58), kJan1st2000 + 108 * 365 + 26 - 1, 86398000,
       "23:59:58"},
      {"hour 24", DosDate(2000, 1, 1), DosTime(24, 0, 0), kJan1st2000, 0,
       "24:00:00"},
      {"minute 60", DosDate(2000, 1, 1), DosTime(1, 60, 0), kJan1st2000, 0,
       "01:60:00"},
      {"second field 30 (60 s)", DosDate(2000, 1, 1), DosTime(1, 2, 60),
       kJan1st2000, 0, "01:02:60"},
      {"all time bits set", DosDate(2000, 1, 1), 0xFFFF, kJan1st2000, 0,
       "31:63:62"},
  };
  for (const auto& c : kCases) {
    const std::uint32_t stored = DosDateTime(c.date, c.time);
    const platform::Timestamp t = DosDateTimeToTimestamp(stored);
    EXPECT_EQ(t.day, c.day) << c.label;
    EXPECT_EQ(t.ms, c.ms) << c.label;
    EXPECT_EQ(DosTimeText(stored), c.text) << c.label;
  }
}

TEST(EntryTimeTest, InvalidDateOrdersBeforeEveryValidOne) {
  // Day 0 sorts before 1 January 1980, the smallest date the field can hold, whatever the time of
  // day.
  const platform::Timestamp no_date =
      DosDateTimeToTimestamp(DosDateTime(0, DosTime(23, 59, 58)));
  const platform::Timestamp earliest =
      DosDateTimeToTimestamp(DosDateTime(DosDate(1980, 1, 1), 0));
  EXPECT_LT(no_date, earliest);
}

TEST(RatioTest, IsPercentSavedOrIntegerZero) {
  // From the table: a double 100 - compressed * 100 / uncompressed when compressed <= uncompressed
  // and uncompressed > 0, else the integer 0. For example, 200 and 50 give 100 - 25 = 75, and
  // equal sizes give the double 0.0, not the integer.
  const struct {
    std::uint32_t uncompressed;
    std::uint32_t compressed;
    std::optional<double> ratio;  // nullopt: the integer 0
  } kCases[] = {
      {200, 50, 75.0},
      {3, 1, 100.0 - 100.0 / 3.0},
      {100, 100, 0.0},  // stored: a floating-point 0
      {100, 150, std::nullopt},
      {0, 0, std::nullopt},
      {0, 10, std::nullopt},
      // The product needs more than 32 bits.
      {0xFFFFFFFFu, 0xFFFFFFFEu, 100.0 - 0xFFFFFFFEu * 100.0 / 0xFFFFFFFFu},
  };
  for (const auto& c : kCases) {
    const Ratio ratio = CompressionRatio(c.uncompressed, c.compressed);
    const std::string label =
        std::to_string(c.uncompressed) + "/" + std::to_string(c.compressed);
    if (c.ratio.has_value()) {
      ASSERT_TRUE(std::holds_alternative<double>(ratio)) << label;
      EXPECT_DOUBLE_EQ(std::get<double>(ratio), *c.ratio) << label;
    } else {
      ASSERT_TRUE(std::holds_alternative<std::int64_t>(ratio)) << label;
      EXPECT_EQ(std::get<std::int64_t>(ratio), 0) << label;
    }
  }
}

TEST(CrcTextTest, EightUpperCaseHexDigits) {
  // Zero-padded to eight digits, upper-case A to F.
  EXPECT_EQ(CrcText(255), "000000FF");
  EXPECT_EQ(CrcText(0), "00000000");
  EXPECT_EQ(CrcText(0xDEADBEEF), "DEADBEEF");
}

TEST(DefaultExtensionTest, AppendsZipOnlyWithoutExtension) {
  const std::string long_dir = "/" + std::string(300, 'd') + "/";
  // Only the last path part is looked at, after "\" or "/", so a dot in "upd.new" does not count.
  // ".zip" alone counts as no extension, while a trailing dot counts as one.
  const struct {
    std::string path;
    std::string expected;
  } kCases[] = {
      {"C:\\upd\\archive", "C:\\upd\\archive.zip"},
      {"C:\\upd.new\\archive", "C:\\upd.new\\archive.zip"},
      {"/srv/upd.new/archive", "/srv/upd.new/archive.zip"},
      {"/srv/upd/.zip", "/srv/upd/.zip.zip"},
      {"/srv/upd/pack.zip", "/srv/upd/pack.zip"},
      {"/srv/upd/pack.tar.gz", "/srv/upd/pack.tar.gz"},
      {"/srv/upd/pack.", "/srv/upd/pack."},
      {"pack", "pack.zip"},
      {"", ".zip"},
      // Long paths stay whole.
      {long_dir + "pack", long_dir + "pack.zip"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(WithDefaultExtension(c.path), c.expected) << c.path;
  }
}

TEST(StoredTextTest, ConvertsFromUtf8OnlyWhenFlagged) {
  // "Grüße" in UTF-8 and in code page 437.
  const std::string utf8 =
      "Gr\xC3\xBC\xC3\x9F"
      "e";
  const std::string cp437 =
      "Gr\x81\xE1"
      "e";
  // Recoded only when kUtf8Flag is set: ü becomes 0x81 and ß becomes 0xE1. Without the flag the
  // bytes pass through.
  EXPECT_EQ(StoredTextToCp437(utf8, kUtf8Flag), cp437);
  EXPECT_EQ(StoredTextToCp437(utf8, 0), utf8);
  EXPECT_EQ(StoredTextToCp437(cp437, 0), cp437);
  // A character code page 437 lacks becomes "?".
  EXPECT_EQ(StoredTextToCp437("\xE2\x82\xAC", kUtf8Flag), "?");
}

}  // namespace
}  // namespace updater::archive
