/*
 * Tests the window's layout helpers: choosing a font cell size for a client area, turning key
 * presses into events, and copying a marked rectangle of the grid as text. ChooseCell takes a font
 * probe, so each font in the tests is a plain function or lambda that answers a requested cell
 * size with the size it can meet, or with nothing. The key tests check the codes the waits compare
 * against: 13 for Enter, 27 for Esc, a cancel event for Alt+C, and no event for a lone modifier.
 */
#include "screen/window_layout.h"

#include <gtest/gtest.h>

#include <string>

namespace updater::screen::window {
namespace {

// A scalable font that meets every size of at least 2 x 3 pixels.
std::optional<CellSize> AnySize(CellSize request) {
  if (request.width < 2 || request.height < 3) {
    return std::nullopt;
  }
  return request;
}

// A font whose heights come in steps of three pixels and whose width is
// half its height, rounded down, like a hinted face at whole pixel sizes.
std::optional<CellSize> SteppedSizes(CellSize request) {
  // Walks down from the requested height and takes the first multiple of three whose half fits the
  // width: a request of 10 x 26 rejects 24 (half is 12) and takes 21, giving 10 x 21.
  for (int height = request.height; height >= 3; --height) {
    if (height % 3 == 0 && height / 2 <= request.width) {
      return CellSize{height / 2, height};
    }
  }
  return std::nullopt;
}

// A broken probe that answers with a font larger than asked for.
std::optional<CellSize> TooLarge(CellSize request) {
  // ChooseCell must refuse an answer larger than it asked for, as in the "larger font refused"
  // case, rather than take it.
  return CellSize{request.width + 1, request.height + 1};
}

// The trial cell is the client area divided into 48 columns and 25 rows, with the remainder
// dropped: 1024 / 48 is 21 and 740 / 25 is 29. ChooseCell enforces a 4 x 8 minimum of its own. At
// 191 pixels wide the trial width is 3, which AnySize would accept, yet the expected result is
// nothing.
TEST(WindowLayout, ChoosesTheLargestFontThatFitsTheClientArea) {
  const struct {
    const char* name;
    int client_width;
    int client_height;
    FontProbe probe;
    std::optional<CellSize> expected;
  } kCases[] = {
      {"grid of 15 x 25 cells", 720, 625, AnySize, CellSize{15, 25}},
      {"remainder dropped", 800, 700, AnySize, CellSize{16, 28}},
      {"maximised on 1024 x 740", 1024, 740, AnySize, CellSize{21, 29}},
      {"smallest accepted", 192, 200, AnySize, CellSize{4, 8}},
      {"too narrow", 191, 625, AnySize, std::nullopt},
      {"too low", 720, 199, AnySize, std::nullopt},
      {"font between sizes", 720, 650, SteppedSizes, CellSize{12, 24}},
      {"width limits the stepped font", 480, 650, SteppedSizes,
       CellSize{10, 21}},
      {"stepped font under the minimum", 192, 200, SteppedSizes,
       std::nullopt},
      {"larger font refused", 720, 625, TooLarge, std::nullopt},
  };
  // In "stepped font under the minimum", the trial is 4 x 8 and SteppedSizes answers 3 x 6, which
  // is below the minimum, so no cell is chosen.
  for (const auto& c : kCases) {
    EXPECT_EQ(ChooseCell(c.client_width, c.client_height, c.probe), c.expected)
        << c.name;
  }
}

TEST(WindowLayout, LowersTheTrialCellUntilAFontExists) {
  // Fonts exist only up to 20 pixels high: the trial 15 x 25 is lowered a
  // pixel each way at a time.
  std::vector<CellSize> asked;
  const auto probe = [&](CellSize request) -> std::optional<CellSize> {
    asked.push_back(request);
    if (request.height > 20) {
      return std::nullopt;
    }
    return request;
  };
  EXPECT_EQ(ChooseCell(720, 625, probe), (CellSize{10, 20}));
  // The six requests run from 15 x 25 to 10 x 20, one pixel less each way per step. The count
  // shows that ChooseCell neither skips nor repeats a size.
  ASSERT_EQ(asked.size(), 6u);
  EXPECT_EQ(asked.front(), (CellSize{15, 25}));
}

constexpr int kF4 = 61;      // scancodes of the window library
constexpr int kSpace = 44;
constexpr int kPause = 72;   // Ctrl+Pause is Ctrl+Break
constexpr int kM = 16;

// Text is 0 where the key types no character, as with Ctrl or a named key.
KeyPress Press(KeyName name, int scancode, char32_t text, bool shift,
               bool ctrl, bool alt) {
  KeyPress key;
  key.name = name;
  key.scancode = scancode;
  key.text = text;
  key.shift = shift;
  key.ctrl = ctrl;
  key.alt = alt;
  return key;
}

// Esc keeps code 27 under Shift or Ctrl but not under Alt. Enter gives 13 only with no modifier.
// Alt+C cancels with or without Shift, but Ctrl+Alt+C does not.
TEST(WindowKeys, KeysGiveTheCodesTheWaitsRelyOn) {
  constexpr int kOther = -1;  // a key code, but neither 13 nor 27
  constexpr int kNone = -2;   // no event at all
  constexpr int kCancel = -3;
  const struct {
    const char* name;
    KeyPress key;
    int expected;
  } kCases[] = {
      {"Enter", Press(KeyName::kEnter, 40, 0, false, false, false), 13},
      {"keypad Enter", Press(KeyName::kKeypadEnter, 88, 0, false, false, false),
       13},
      {"Shift+Enter", Press(KeyName::kEnter, 40, 0, true, false, false),
       kOther},
      {"Ctrl+Enter", Press(KeyName::kEnter, 40, 0, false, true, false),
       kOther},
      {"Alt+Enter", Press(KeyName::kEnter, 40, 0, false, false, true), kOther},
      {"Alt+keypad Enter",
       Press(KeyName::kKeypadEnter, 88, 0, false, false, true), kOther},
      {"Esc", Press(KeyName::kEscape, 41, 0, false, false, false), 27},
      {"Shift+Esc", Press(KeyName::kEscape, 41, 0, true, false, false), 27},
      {"Ctrl+Esc", Press(KeyName::kEscape, 41, 0, false, true, false), 27},
      {"Alt+Esc", Press(KeyName::kEscape, 41, 0, false, false, true), kOther},
      {"Alt+C", Press(KeyName::kC, 6, U'c', false, false, true), kCancel},
      {"Alt+Shift+C", Press(KeyName::kC, 6, U'C', true, false, true), kCancel},
      {"Ctrl+Alt+C", Press(KeyName::kC, 6, 0, false, true, true), kOther},
      {"Ctrl+C", Press(KeyName::kC, 6, 0, false, true, false), kOther},
      {"c", Press(KeyName::kC, 6, U'c', false, false, false), 'c'},
      {"Shift+C", Press(KeyName::kC, 6, U'C', true, false, false), 'C'},
      {"Ctrl+Break", Press(KeyName::kOther, kPause, 0, false, true, false),
       kOther},
      {"Ctrl+M", Press(KeyName::kOther, kM, 0, false, true, false), kOther},
      {"Alt+F4", Press(KeyName::kOther, kF4, 0, false, false, true), kOther},
      {"Alt+Space", Press(KeyName::kOther, kSpace, U' ', false, false, true),
       kOther},
      {"Space", Press(KeyName::kOther, kSpace, U' ', false, false, false), ' '},
      {"a umlaut", Press(KeyName::kOther, 52, U'\u00E4', false, false, false),
       0xE4},
      {"Tab", Press(KeyName::kTab, 43, 0, false, false, false), 9},
      {"Backspace", Press(KeyName::kBackspace, 42, 0, false, false, false), 8},
      {"Shift alone", Press(KeyName::kModifier, 225, 0, true, false, false),
       kNone},
      {"Alt alone", Press(KeyName::kModifier, 226, 0, false, false, true),
       kNone},
  };
  for (const auto& c : kCases) {
    const std::optional<Event> event = EventForKey(c.key);
    if (c.expected == kNone) {
      EXPECT_FALSE(event) << c.name;
      continue;
    }
    ASSERT_TRUE(event) << c.name;
    if (c.expected == kCancel) {
      EXPECT_EQ(event->kind, EventKind::kCancel) << c.name;
      continue;
    }
    EXPECT_EQ(event->kind, EventKind::kKey) << c.name;
    if (c.expected == kOther) {
      EXPECT_NE(event->code, 13) << c.name;
      EXPECT_NE(event->code, 27) << c.name;
      // Codes for other keys are at least 256, so they never equal a character code such as 0xE4
      // for a umlaut.
      EXPECT_GE(event->code, 256) << c.name;
    } else {
      EXPECT_EQ(event->code, c.expected) << c.name;
    }
  }
}

// The same scancode under different modifiers must give different codes, so a wait can tell F4
// from Alt+F4.
TEST(WindowKeys, ModifiersKeepKeysApart) {
  const int f4 = EventForKey(Press(KeyName::kOther, kF4, 0, false, false,
                                   false))->code;
  const int alt_f4 = EventForKey(Press(KeyName::kOther, kF4, 0, false, false,
                                       true))->code;
  const int ctrl_f4 = EventForKey(Press(KeyName::kOther, kF4, 0, false, true,
                                        false))->code;
  EXPECT_NE(f4, alt_f4);
  EXPECT_NE(f4, ctrl_f4);
  EXPECT_NE(alt_f4, ctrl_f4);
  // Never a character code: they start past the last Unicode character.
  EXPECT_GT(f4, 0x10FFFF);
}

// The cell at row r and column c holds 'a' + (r + c) % 26, so row 1, column 2 is 'd'.
Grid Lettered() {
  Grid grid{};
  for (int row = 0; row < kRows; ++row) {
    for (int column = 0; column < kColumns; ++column) {
      grid[static_cast<std::size_t>(row * kColumns + column)].ch =
          static_cast<char16_t>(u'a' + (row + column) % 26);
    }
  }
  return grid;
}

// A rectangle is row, column, row, column, inclusive at both ends. Rows are joined by CRLF with
// none after the last. Coordinates outside the grid are clamped: {-3, 46, 0, 60} becomes row 0,
// columns 46 to 47, giving 'u' and 'v'.
TEST(WindowSelection, MarkedCellsBecomeRowsJoinedByCrLf) {
  Grid grid = Lettered();
  grid[24 * kColumns + 34].ch = u'\u25C4';  // the Enter-key mark's arrow
  grid[24 * kColumns + 35].ch = u'\u2518';  // and its corner
  const struct {
    const char* name;
    CellRect rect;
    std::string expected;
  } kCases[] = {
      {"one cell", {0, 0, 0, 0}, "a"},
      {"arrow and corner", {24, 34, 24, 35}, "\u25C4\u2518"},
      {"two rows", {1, 2, 2, 4}, "def\r\nefg"},
      {"corners in any order", {2, 4, 1, 2}, "def\r\nefg"},
      {"whole last column", {0, 47, 24, 47},
       [] {
         std::string text;
         // Builds the expected text for column 47 down all 25 rows, so row 0 gives 'v' and row 24
         // gives 'v' + 24 wrapped at 26.
         for (int row = 0; row < 25; ++row) {
           text += static_cast<char>('a' + (row + 47) % 26);
           if (row != 24) {
             text += "\r\n";
           }
         }
         return text;
       }()},
      {"outside the grid is clamped", {-3, 46, 0, 60}, "uv"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(SelectionText(grid, c.rect), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace updater::screen::window
