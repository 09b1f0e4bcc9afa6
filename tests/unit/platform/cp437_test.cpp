/*
 * Checks the code page 437 helpers: Cp437Glyph maps one byte to its display character, and
 * Cp437ToUtf8 and Utf8ToCp437 convert whole strings. Utf8ToCp437 puts a fallback character, '?'
 * unless a second argument names another, in place of anything it cannot map.
 */
#include "platform/cp437.h"

#include <gtest/gtest.h>

namespace updater::platform {
namespace {

// Byte 0x00 shows as a blank, while other control bytes such as 0x01 and 0x1F, and 0x7F too, have
// picture glyphs.
TEST(Cp437, GlyphsOfControlAndHighBytes) {
  const struct {
    unsigned char byte;
    char16_t glyph;
  } kCases[] = {
      {0x00, u' '},      {0x01, u'\u263A'}, {0x11, u'\u25C4'},
      {0x1F, u'\u25BC'}, {0x20, u' '},      {0x41, u'A'},
      {0x7F, u'\u2302'}, {0x81, u'\u00FC'}, {0x84, u'\u00E4'},
      {0x8E, u'\u00C4'}, {0x94, u'\u00F6'}, {0x99, u'\u00D6'},
      {0x9A, u'\u00DC'}, {0xD9, u'\u2518'}, {0xE1, u'\u00DF'},
      {0xFF, u'\u00A0'},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(Cp437Glyph(c.byte), c.glyph) << "byte " << int{c.byte};
  }
}

// Covering all 128 high bytes means that two bytes mapped to the same character would fail the
// round trip.
TEST(Cp437, EveryHighByteRoundTripsThroughUtf8) {
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    const std::string text(1, static_cast<char>(byte));
    EXPECT_EQ(Utf8ToCp437(Cp437ToUtf8(text)), text) << "byte " << byte;
  }
  EXPECT_EQ(Cp437ToUtf8("Gr\x94\xE1" "e \x84"), "Gr\u00F6\u00DFe \u00E4");
}

TEST(Cp437, UnmappableAndMalformedUtf8BecomeTheFallback) {
  EXPECT_EQ(Utf8ToCp437("a\u20ACb"), "a?b");     // euro sign: not in the page
  EXPECT_EQ(Utf8ToCp437("a\xC3"), "a?");         // cut sequence
  EXPECT_EQ(Utf8ToCp437("\xFF" "x", '_'), "_x");  // invalid lead byte
}

}  // namespace
}  // namespace updater::platform
