/*
 * Checks LSTR, which gives a number's text without leading blanks, or asterisks when it exceeds
 * the width, and FormatNumberField, which keeps the blanks that right-align the number.
 */
#include "screen/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace updater::screen {
namespace {

// Rounding goes half away from zero (2.5 to "3", 1.25 to "1.3"), a value that rounds to zero loses
// its minus sign, and infinity or NaN fills the whole width with asterisks.
TEST(NumberText, WorkedResults) {
  const struct {
    double value;
    double width;
    double decimals;
    const char* text;
  } kCases[] = {
      {22, 6, 0, "22"},
      {0, 9, 0, "0"},
      {123456789, 9, 0, "123456789"},
      {1234567890, 9, 0, "*********"},
      {-5, 2, 0, "-5"},
      {-5, 1, 0, "*"},
      {-15, 2, 0, "**"},
      {12, 0, 0, "12"},
      {5, 6, 2, "5.00"},
      {5, 3, 2, "***"},
      {2.5, 4, 0, "3"},
      {-2.5, 4, 0, "-3"},
      {1000000000, 9, 0, "*********"},
      {1000000000, 10, 0, "1000000000"},
      {10000000000.0, 10, 0, "**********"},
      {-0.4, 5, 0, "0"},
      {0.5, 3, 1, "0.5"},
      {27, 6.9, 0, "27"},
      {12345678901.0, -3, 0, "**********"},
      {1.25, 6, 1, "1.3"},
      {5, 1, 2, "5"},  // a width of 1 ignores the decimals
      {std::numeric_limits<double>::infinity(), 4, 0, "****"},
      {std::nan(""), 3, 0, "***"},
      {0x1p150, 60, 0, "1427247692705959881058285969449495136382746624"},
      {0x1p150, 45, 0, "*********************************************"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(LSTR(c.value, c.width, c.decimals), c.text)
        << c.value << " width " << c.width << " decimals " << c.decimals;
  }
}

TEST(NumberText, FieldKeepsItsLeadingBlanks) {
  // Unlike LSTR, the field keeps its leading blanks: "  -1.50" is seven characters wide.
  EXPECT_EQ(FormatNumberField(200, 3), "200");
  EXPECT_EQ(FormatNumberField(42, 3), " 42");
  EXPECT_EQ(FormatNumberField(7, 3), "  7");
  EXPECT_EQ(FormatNumberField(1000, 3), "***");
  EXPECT_EQ(FormatNumberField(-1.5, 7, 2), "  -1.50");
}

TEST(NumberText, WithoutWidth) {
  // Without a width the full number comes back; 4294967296 is one past the largest 32-bit unsigned
  // value.
  EXPECT_EQ(LSTR(7), "7");
  EXPECT_EQ(LSTR(-7), "-7");
  EXPECT_EQ(LSTR(4294967296.0), "4294967296");
  EXPECT_EQ(LSTR(0.5), "0.5");
}

}  // namespace
}  // namespace updater::screen
