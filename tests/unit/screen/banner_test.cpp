/*
 * Checks MELDUNG, which splits its text at CR into lines and shows each with a leading blank,
 * padded to the 48-column width in attribute 0x4F at the bottom of the screen. After one key those
 * rows become blanks in 0x00, while the rows above keep what they had.
 */
#include "screen/banner.h"

#include <gtest/gtest.h>

#include "screen/screen.h"
#include "support/recording_backend.h"

namespace updater::screen {
namespace {

using testing::RecordingBackend;
using testing::RowAttrs;
using testing::RowText;

std::string Padded(const std::string& utf8_text, std::size_t cells) {
  return utf8_text + std::string(48 - cells, ' ');
}

TEST(Banner, LinesStandAtTheBottomInWhiteOnRedUntilAKey) {
  const struct {
    std::string text;
    std::vector<std::string> rows;  // expected rows, the last on row 24
  } kCases[] = {
      {"a\rb", {Padded(" a", 2), Padded(" b", 2)}},
      {"a\r", {Padded(" a", 2), std::string(48, ' ')}},
      {"a\r\rb", {Padded(" a", 2), std::string(48, ' '), Padded(" b", 2)}},
      {"", {std::string(48, ' ')}},
      {"x\ny", {Padded(" x\u25D9y", 4)}},  // LF stays in its line
      {std::string(47, 'q'), {" " + std::string(47, 'q')}},
      {std::string(60, 'q'), {" " + std::string(47, 'q')}},
      {"Programmupdate war erfolgreich.  " + std::string(kEnterMark),
       {Padded(" Programmupdate war erfolgreich.  [\u25C4\u2518]", 38)}},
  };
  for (const auto& c : kCases) {
    RecordingBackend::Log log;
    Screen screen(std::make_unique<RecordingBackend>(
                      log, std::vector<Event>{{EventKind::kKey, 'x'}}),
                  "");
    screen.SetUp();
    screen.Write(1, 1, "status", "+W/N");
    // Row 23 lies under every banner of two or more lines, so this text must be overwritten there.
    screen.Write(23, 0, "covered", "+W/N");
    EXPECT_FALSE(MELDUNG(screen, c.text));
    ASSERT_EQ(log.at_waits.size(), 1u);
    const Grid& shown = log.at_waits[0];
    // The banner ends on row 24, so a three-line text starts on row 22.
    const int first = 25 - static_cast<int>(c.rows.size());
    for (std::size_t i = 0; i < c.rows.size(); ++i) {
      const int row = first + static_cast<int>(i);
      EXPECT_EQ(RowText(shown, row), c.rows[i]) << "text case row " << row;
      for (const int attr : RowAttrs(shown, row)) {
        ASSERT_EQ(attr, 0x4F) << "row " << row;
      }
    }
    EXPECT_EQ(RowText(shown, 1).substr(1, 6), "status");
    // After the key the banner rows are black blanks; what stood there is gone.
    for (int row = first; row < 25; ++row) {
      EXPECT_EQ(RowText(screen.grid(), row), std::string(48, ' '));
      for (const int attr : RowAttrs(screen.grid(), row)) {
        ASSERT_EQ(attr, 0x00);
      }
    }
    EXPECT_EQ(RowText(screen.grid(), 1).substr(1, 6), "status");
  }
}

TEST(Banner, MoreThan25LinesShowTheLast25) {
  std::string text;
  for (int i = 0; i < 30; ++i) {
    // Builds "0\r1\r...\r29", thirty lines; only the last 25, from "5" to "29", fit on rows 0 to
    // 24.
    text += (i ? "\r" : "") + std::to_string(i);
  }
  RecordingBackend::Log log;
  Screen screen(std::make_unique<RecordingBackend>(
                    log, std::vector<Event>{{EventKind::kKey, 13}}),
                "");
  screen.SetUp();
  MELDUNG(screen, text);
  ASSERT_EQ(log.at_waits.size(), 1u);
  EXPECT_EQ(RowText(log.at_waits[0], 0).substr(0, 3), " 5 ");
  EXPECT_EQ(RowText(log.at_waits[0], 24).substr(0, 4), " 29 ");
}

}  // namespace
}  // namespace updater::screen
