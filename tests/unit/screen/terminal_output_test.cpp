/*
 * Checks the painter's byte output by playing it back on FakeTerminal, a strict model of a VT
 * terminal that keeps each cell with its colours and the modes it was told to set. SampleGrid
 * supplies a grid like the program's, and ExpectShowsGrid compares each visible cell with that
 * grid through the palette. The tests cover true-colour and 16-colour output, partial redraws,
 * wide glyphs, small terminals, and the open and reset sequences.
 */
#include "screen/terminal_output.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "platform/cp437.h"

namespace updater::screen {
namespace {

// A small VT terminal: enough of ECMA-48 and the xterm extensions to play
// back what the painter sends, and strict about everything else, so that a
// sequence it does not know fails the test instead of passing unseen.
class FakeTerminal {
 public:
  struct Cell {
    // Untouched cells show a dot, so a test can tell them apart from blanks the painter wrote.
    char32_t ch = U'.';
    // Colours are "default", "sgrN" for a standard colour, or "r,g,b" for a true colour, as Sgr
    // stores them.
    std::string fg = "default";
    std::string bg = "default";
  };

  FakeTerminal(int rows, int columns)
      : rows_(rows),
        columns_(columns),
        cells_(static_cast<std::size_t>(rows * columns)) {}

  // Characters that this terminal's font draws two cells wide.
  std::set<char32_t> wide;

  // Splits the bytes into escape sequences, which Escape consumes, and printable UTF-8, which
  // Print consumes; any other control byte, CR and LF included, fails the test.
  void Play(const std::string& bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
      const auto b = static_cast<unsigned char>(bytes[i]);
      if (b == 0x1B) {
        i = Escape(bytes, i);
      } else if (b < 0x20 || b == 0x7F) {
        ADD_FAILURE() << "control byte " << int{b} << " at " << i;
        ++i;
      } else {
        i = Print(bytes, i);
      }
    }
  }

  const Cell& At(int row, int column) const {
    return cells_[static_cast<std::size_t>(row * columns_ + column)];
  }

  std::string title;
  bool cursor_visible = true;
  bool alternate = false;
  bool wrap = true;
  bool app_keypad = false;

 private:
  // Handles ESC = and ESC > (application and normal keypad), the OSC 2 title text up to BEL, and
  // CSI sequences whose parameters run to the first byte in 0x40 to 0x7E; s.at throws on a
  // sequence cut off at the end, so it never reads past the buffer.
  std::size_t Escape(const std::string& s, std::size_t i) {
    const char kind = s.at(i + 1);
    if (kind == '=' || kind == '>') {
      app_keypad = kind == '=';
      return i + 2;
    }
    if (kind == ']') {  // OSC 2 ; text BEL
      const std::size_t bel = s.find('\x07', i);
      EXPECT_NE(bel, std::string::npos);
      EXPECT_EQ(s.substr(i + 2, 2), "2;");
      title = s.substr(i + 4, bel - i - 4);
      return bel + 1;
    }
    EXPECT_EQ(kind, '[') << "at " << i;
    std::size_t end = i + 2;
    while (end < s.size() && !(s[end] >= 0x40 && s[end] <= 0x7E)) {
      ++end;
    }
    const std::string params = s.substr(i + 2, end - i - 2);
    Csi(params, s.at(end));
    return end + 1;
  }

  // Splits "1;5" into {1, 5}; empty parameters, as in "" or ";5", count as 0, which CUP then reads
  // as 1.
  static std::vector<int> Numbers(const std::string& params) {
    std::vector<int> out(1, 0);
    for (const char c : params) {
      if (c == ';') {
        out.push_back(0);
      } else {
        out.back() = out.back() * 10 + (c - '0');
      }
    }
    return out;
  }

  // Private modes ?25, ?1049 and ?7 are set by a final h and cleared by any other final; any other
  // mode fails the test.
  void Csi(const std::string& params, char final) {
    if (!params.empty() && params[0] == '?') {
      const bool on = final == 'h';
      const std::string mode = params.substr(1);
      if (mode == "25") {
        cursor_visible = on;
      } else if (mode == "1049") {
        alternate = on;
      } else if (mode == "7") {
        wrap = on;
      } else {
        ADD_FAILURE() << "mode " << mode;
      }
      return;
    }
    const std::vector<int> n = Numbers(params);
    switch (final) {
      case 'H':
        // CUP is 1-based: for example, "3;5H" puts the cursor on row 2, column 4 of the zero-based
        // cells.
        row_ = n.size() > 0 && n[0] > 0 ? n[0] - 1 : 0;
        column_ = n.size() > 1 && n[1] > 0 ? n[1] - 1 : 0;
        EXPECT_LT(row_, rows_) << "cursor below the terminal";
        EXPECT_LT(column_, columns_) << "cursor right of the terminal";
        // A real terminal keeps the cursor on the screen.
        row_ = std::min(row_, rows_ - 1);
        column_ = std::min(column_, columns_ - 1);
        return;
      case 'J':
        // Only a full clear is expected; it fills every cell with a blank in the current colours.
        EXPECT_EQ(params, "2");
        for (Cell& cell : cells_) {
          cell = Cell{U' ', fg_, bg_};
        }
        return;
      case 't':
        // Only the push and the pop of the title are accepted here.
        EXPECT_TRUE(params == "22;0" || params == "23;0") << params;
        return;
      case 'm':
        Sgr(n);
        return;
      default:
        ADD_FAILURE() << "CSI " << params << final;
    }
  }

  // Walks the parameters left to right; a 38 or 48 followed by 2 and three more numbers sets a
  // true colour, so "38;2;1;2;3" gives the foreground "1,2,3" and skips those four numbers.
  void Sgr(const std::vector<int>& n) {
    for (std::size_t k = 0; k < n.size(); ++k) {
      const int p = n[k];
      if (p == 0) {
        fg_ = bg_ = "default";
      } else if ((p == 38 || p == 48) && k + 4 < n.size() && n[k + 1] == 2) {
        const std::string rgb = std::to_string(n[k + 2]) + "," +
                                std::to_string(n[k + 3]) + "," +
                                std::to_string(n[k + 4]);
        (p == 38 ? fg_ : bg_) = rgb;
        k += 4;
      } else if ((p >= 30 && p <= 37) || (p >= 90 && p <= 97)) {
        fg_ = "sgr" + std::to_string(p);
      } else if ((p >= 40 && p <= 47) || (p >= 100 && p <= 107)) {
        bg_ = "sgr" + std::to_string(p);
      } else {
        ADD_FAILURE() << "SGR " << p;
      }
    }
  }

  // Decodes one UTF-8 character from its lead byte: E2 98 BA is three bytes, so 0x2, 0x18 and 0x3A
  // are joined six bits at a time into U+263A.
  std::size_t Print(const std::string& s, std::size_t i) {
    const auto lead = static_cast<unsigned char>(s[i]);
    std::size_t length = lead < 0x80   ? 1
                         : lead < 0xE0 ? 2
                         : lead < 0xF0 ? 3
                                       : 4;
    char32_t ch = length == 1   ? lead
                  : length == 2 ? (lead & 0x1F)
                  : length == 3 ? (lead & 0x0F)
                                : (lead & 0x07);
    for (std::size_t k = 1; k < length; ++k) {
      ch = (ch << 6) | (static_cast<unsigned char>(s.at(i + k)) & 0x3F);
    }
    // Drawing is expected only with wrap off, since on a real terminal a character in the last
    // column could otherwise wrap or scroll.
    EXPECT_FALSE(wrap) << "drawing with line wrap on";
    // A wide character fills its own cell and puts a blank in the cell after it.
    const int width = wide.count(ch) != 0 ? 2 : 1;
    for (int w = 0; w < width; ++w) {
      if (column_ < columns_) {
        cells_[static_cast<std::size_t>(row_ * columns_ + column_)] =
            Cell{w == 0 ? ch : U' ', fg_, bg_};
      }
      // Without wrap the cursor stops at the last column.
      column_ = column_ + 1 < columns_ ? column_ + 1 : columns_ - 1;
    }
    return i + length;
  }

  int rows_;
  int columns_;
  std::vector<Cell> cells_;
  int row_ = 0;
  int column_ = 0;
  std::string fg_ = "default";
  std::string bg_ = "default";
};

// A grid as the program fills it: the not-installed banner over a cleared
// screen, with a status row in light red.
Grid SampleGrid() {
  // Rows other than 3, 22, 23 and 24 keep the value-initialised cells of Grid{}.
  Grid grid{};
  auto write = [&grid](int row, std::string_view text, std::uint8_t attr) {
    for (int column = 0; column < kColumns; ++column) {
      // Text shorter than the row is padded with blanks, so each written row covers all kColumns
      // cells.
      const unsigned char byte =
          static_cast<std::size_t>(column) < text.size()
              ? static_cast<unsigned char>(
                    text[static_cast<std::size_t>(column)])
              : ' ';
      // Cp437Glyph maps each byte, so the \x01 at column 29 of row 3 shows as U+263A, which the
      // first test checks.
      grid[static_cast<std::size_t>(row * kColumns + column)] =
          Cell{platform::Cp437Glyph(byte), attr};
    }
  };
  write(3, "Update wurde nicht entpackt. \x01\x7f", 0x0C);
  write(22, " Im aktuellen Verzeichnis", 0x4F);
  write(23, " /opt/valdorinex/", 0x4F);
  write(24, " ist kein Valdorinex installiert  [\x11\xD9]", 0x4F);
  return grid;
}

// Formats a palette entry the way Sgr stores a true colour, as "r,g,b".
std::string PaletteRgb(int index) {
  const Rgb& c = kPalette[static_cast<std::size_t>(index)];
  return std::to_string(c.r) + "," + std::to_string(c.g) + "," +
         std::to_string(c.b);
}

// Compares only the top-left rows by columns, so a smaller terminal is checked on the part it
// shows; the low nibble of each attribute is the foreground palette index and the high nibble is
// the background index.
void ExpectShowsGrid(const FakeTerminal& term,
                     const Grid& grid,
                     int rows,
                     int columns) {
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      const Cell& cell = At(grid, row, column);
      const FakeTerminal::Cell& shown = term.At(row, column);
      EXPECT_EQ(shown.ch, static_cast<char32_t>(cell.ch))
          << "row " << row << " column " << column;
      EXPECT_EQ(shown.fg, PaletteRgb(cell.attr & 0x0F))
          << "row " << row << " column " << column;
      EXPECT_EQ(shown.bg, PaletteRgb(cell.attr >> 4))
          << "row " << row << " column " << column;
    }
  }
}

TEST(TerminalOutput, TrueColourDrawsEveryCellWithThePalette) {
  const Grid grid = SampleGrid();
  FakeTerminal term(30, 80);
  term.Play(TerminalOpenSequence("Valdorinex Updater v1.5"));
  term.Play(RedrawAll(grid, {30, 80}, ColourDepth::kTrueColour));
  ExpectShowsGrid(term, grid, kRows, kColumns);
  EXPECT_EQ(term.At(24, 34).ch, U'[');
  EXPECT_EQ(term.At(24, 35).ch, U'\u25C4');
  EXPECT_EQ(term.At(24, 36).ch, U'\u2518');
  EXPECT_EQ(term.At(3, 29).ch, U'\u263A');
  // Beyond the grid the terminal keeps its own colours.
  EXPECT_EQ(term.At(24, kColumns).bg, "default");
  EXPECT_EQ(term.At(kRows, 0).bg, "default");
}

TEST(TerminalOutput, SixteenColoursAreTheStandardColoursOfTheSameName) {
  // Palette index -> standard colour number (SGR 30 + n): the palette counts
  // blue 1, green 2, red 4, the standard colours red 1, green 2, blue 4.
  const struct {
    int index;
    const char* fg;
    const char* bg;
  } kCases[] = {
      {0, "sgr30", "sgr40"},   {1, "sgr34", "sgr44"},   {2, "sgr32", "sgr42"},
      {3, "sgr36", "sgr46"},   {4, "sgr31", "sgr41"},   {5, "sgr35", "sgr45"},
      {6, "sgr33", "sgr43"},   {7, "sgr37", "sgr47"},   {8, "sgr90", "sgr100"},
      {9, "sgr94", "sgr104"},  {10, "sgr92", "sgr102"}, {11, "sgr96", "sgr106"},
      {12, "sgr91", "sgr101"}, {13, "sgr95", "sgr105"}, {14, "sgr93", "sgr103"},
      {15, "sgr97", "sgr107"},
  };
  // Row 0 gets each palette index as the foreground at the column of the same number, and row 1
  // gets the same index as the background through the high nibble.
  Grid grid{};
  for (const auto& c : kCases) {
    grid[static_cast<std::size_t>(c.index)].attr =
        static_cast<std::uint8_t>(c.index);
    grid[static_cast<std::size_t>(kColumns + c.index)].attr =
        static_cast<std::uint8_t>(c.index << 4);
  }
  FakeTerminal term(30, 80);
  term.Play(TerminalOpenSequence("t"));
  term.Play(RedrawAll(grid, {30, 80}, ColourDepth::kStandard16));
  for (const auto& c : kCases) {
    EXPECT_EQ(term.At(0, c.index).fg, c.fg) << "foreground " << c.index;
    EXPECT_EQ(term.At(1, c.index).bg, c.bg) << "background " << c.index;
  }
}

TEST(TerminalOutput, OnlyTheChangedCellsAreSent) {
  const Grid grid = SampleGrid();
  FakeTerminal term(30, 80);  // a fresh screen full of dots
  // No open sequence is played here, so wrap is turned off by hand for Print.
  term.Play("\x1b[?7l");
  // The three cells come out of order; DrawCells must place each one and touch nothing else, so
  // every other cell keeps its dot.
  const std::vector<CellPos> changed = {{24, 47}, {3, 0}, {3, 1}};
  term.Play(DrawCells(grid, changed, {30, 80}, ColourDepth::kTrueColour));
  for (int row = 0; row < 30; ++row) {
    for (int column = 0; column < 80; ++column) {
      const bool is_changed = (row == 24 && column == 47) ||
                              (row == 3 && (column == 0 || column == 1));
      const char32_t expected = is_changed ? At(grid, row, column).ch : U'.';
      EXPECT_EQ(term.At(row, column).ch, expected)
          << "row " << row << " column " << column;
    }
  }
  // Cell 3,1 has attribute 0x0C, foreground 12; cell 24,47 has 0x4F, background 4.
  EXPECT_EQ(term.At(3, 1).fg, PaletteRgb(12));
  EXPECT_EQ(term.At(24, 47).bg, PaletteRgb(4));
}

TEST(TerminalOutput, WideSymbolsDoNotShiftTheCellsAfterThem) {
  Grid grid{};
  const std::string text =
      "\x01\x02\x03"
      "ab";
  for (std::size_t i = 0; i < text.size(); ++i) {
    grid[i].ch = platform::Cp437Glyph(static_cast<unsigned char>(text[i]));
  }
  FakeTerminal term(30, 80);
  term.wide = {U'\u263A', U'\u263B', U'\u2665'};
  term.Play(TerminalOpenSequence("t"));
  term.Play(RedrawAll(grid, {30, 80}, ColourDepth::kTrueColour));
  // Each glyph after a wide one must still sit in the column the grid gives it, rather than one
  // column further right.
  EXPECT_EQ(term.At(0, 2).ch, U'\u2665');
  EXPECT_EQ(term.At(0, 3).ch, U'a');
  EXPECT_EQ(term.At(0, 4).ch, U'b');
}

TEST(TerminalOutput, ASmallTerminalShowsWhatFits) {
  const struct {
    int rows;
    int columns;
  } kSizes[] = {{24, 80}, {20, 40}, {1, 1}, {25, 48}};
  const Grid grid = SampleGrid();
  for (const auto& size : kSizes) {
    SCOPED_TRACE(std::to_string(size.rows) + "x" +
                 std::to_string(size.columns));
    // A cursor move outside these sizes fails in the fake's CUP, so the painter must skip the
    // cells that do not fit.
    FakeTerminal term(size.rows, size.columns);
    term.Play(TerminalOpenSequence("t"));
    term.Play(
        RedrawAll(grid, {size.rows, size.columns}, ColourDepth::kTrueColour));
    // A later write to a cell outside is dropped as well.
    term.Play(DrawCells(grid, {{24, 47}, {0, 47}, {24, 0}},
                        {size.rows, size.columns}, ColourDepth::kTrueColour));
    ExpectShowsGrid(term, grid, std::min(size.rows, kRows),
                    std::min(size.columns, kColumns));
  }
}

TEST(TerminalOutput, OpenAndResetSetAndGiveBackTheModes) {
  FakeTerminal term(30, 80);
  term.Play(
      TerminalOpenSequence("Valdorinex \xc3\xa4\x1b"
                           "x"));
  // The ESC inside the title arrives as a blank, so it cannot end or break the OSC, while the
  // UTF-8 a-umlaut passes through unchanged.
  EXPECT_EQ(term.title, "Valdorinex \xc3\xa4 x");
  EXPECT_TRUE(term.alternate);
  EXPECT_FALSE(term.cursor_visible);
  EXPECT_FALSE(term.wrap);
  EXPECT_TRUE(term.app_keypad);
  term.Play(TerminalResetSequence());
  EXPECT_FALSE(term.alternate);
  EXPECT_TRUE(term.cursor_visible);
  EXPECT_TRUE(term.wrap);
  EXPECT_FALSE(term.app_keypad);
  EXPECT_EQ(term.At(0, 0).bg, "default");
}

TEST(TerminalOutput, ColourDepthFromColorTerm) {
  // The two values naming 24-bit colour select true colour; "" and "yes" fall back to 16 colours.
  EXPECT_EQ(ColourDepthFromColorTerm("truecolor"), ColourDepth::kTrueColour);
  EXPECT_EQ(ColourDepthFromColorTerm("24bit"), ColourDepth::kTrueColour);
  EXPECT_EQ(ColourDepthFromColorTerm(""), ColourDepth::kStandard16);
  EXPECT_EQ(ColourDepthFromColorTerm("yes"), ColourDepth::kStandard16);
}

}  // namespace
}  // namespace updater::screen
