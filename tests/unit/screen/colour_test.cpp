/*
 * Checks ParseColour, which turns a foreground/background colour string into one attribute byte
 * with the background in the high nibble and the foreground in the low one, so "+W/R" gives red 4
 * behind bright white F, 0x4F.
 */
#include "screen/colour.h"

#include <gtest/gtest.h>

namespace updater::screen {
namespace {

TEST(Colour, Strings) {
  const struct {
    const char* colour;
    int attr;
  } kCases[] = {
      {"+W/N", 0x0F}, {"W/N", 0x07},   {"+R/N", 0x0C},  {"+W/R", 0x4F},
      {"N/N", 0x00},  {"w/n", 0x07},   {"+w/r", 0x4F},  {"BG/N", 0x03},
      {"RB/N", 0x05}, {"GR/B", 0x16},  {"W+/N", 0x0F},  {"W/N+", 0x0F},
      {"W/B*", 0x97}, {"*W/N", 0x87},  {"WN/N", 0x00},  {"NR/W", 0x74},
      {"R/G,+W/N", 0x24}, {"", 0x00},  {"B/", 0x01},    {"/B", 0x10},
      {"+N/N", 0x08},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(ParseColour(c.colour), c.attr) << c.colour;
  }
}

}  // namespace
}  // namespace updater::screen
