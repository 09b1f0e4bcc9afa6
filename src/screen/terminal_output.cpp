#include "screen/terminal_output.h"

#include <algorithm>

#include "platform/cp437.h"

namespace updater::screen {
namespace {

// The standard colour numbers (SGR 30-37) of the palette's indices 0-7: the
// palette counts blue 1, green 2, red 4; the standard colours red 1, green
// 2, blue 4.
constexpr int kStandardColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void AppendNumber(std::string& out, int n) {
  out += std::to_string(n);
}

void AppendRgb(std::string& out, const Rgb& rgb) {
  AppendNumber(out, rgb.r);
  out += ';';
  AppendNumber(out, rgb.g);
  out += ';';
  AppendNumber(out, rgb.b);
}

void AppendColour(std::string& out, std::uint8_t attr, ColourDepth depth) {
  const int fg = attr & 0x0F;
  const int bg = attr >> 4;
  out += "\x1b[0;";
  if (depth == ColourDepth::kTrueColour) {
    out += "38;2;";
    AppendRgb(out, kPalette[static_cast<std::size_t>(fg)]);
    out += ";48;2;";
    AppendRgb(out, kPalette[static_cast<std::size_t>(bg)]);
  } else {
    // Bright colours as 90-97 and 100-107 rather than bold, which some
    // terminals draw in a heavier font instead.
    AppendNumber(out, (fg < 8 ? 30 : 90) + kStandardColour[fg & 7]);
    out += ';';
    AppendNumber(out, (bg < 8 ? 40 : 100) + kStandardColour[bg & 7]);
  }
  out += 'm';
}

void AppendMove(std::string& out, int row, int column) {
  out += "\x1b[";
  AppendNumber(out, row + 1);
  out += ';';
  AppendNumber(out, column + 1);
  out += 'H';
}

// Title text without control characters, which would end the sequence.
std::string CleanTitle(std::string_view title) {
  std::string out;
  for (const char c : title) {
    const auto byte = static_cast<unsigned char>(c);
    out += byte < 0x20 || byte == 0x7F ? ' ' : c;
  }
  return out;
}

}  // namespace

ColourDepth ColourDepthFromColorTerm(std::string_view value) {
  return value == "truecolor" || value == "24bit" ? ColourDepth::kTrueColour
                                                  : ColourDepth::kStandard16;
}

std::string TerminalOpenSequence(std::string_view title) {
  std::string out;
  out += "\x1b[22;0t";   // save the title on the terminal's title stack
  out += "\x1b[?1049h";  // alternate screen: the user's screen comes back
  out += "\x1b[?25l";    // cursor hidden
  out += "\x1b[?7l";     // no wrap: a cell in the last column stays there
  out += "\x1b=";        // application keypad: keypad Enter sends ESC O M
  out += "\x1b]2;";      // title
  out += CleanTitle(title);
  out += '\x07';
  out += "\x1b[0m\x1b[2J";
  return out;
}

std::string TerminalResetSequence() {
  return "\x1b[0m"      // colours
         "\x1b[?7h"     // wrap
         "\x1b>"        // numeric keypad
         "\x1b[?1049l"  // main screen
         "\x1b[?25h"    // cursor shown
         "\x1b[23;0t";  // title from the title stack
}

std::string DrawCells(const Grid& grid,
                      const std::vector<CellPos>& changed,
                      TerminalSize size,
                      ColourDepth depth) {
  std::vector<CellPos> cells;
  cells.reserve(changed.size());
  const int rows = std::min(size.rows, kRows);
  const int columns = std::min(size.columns, kColumns);
  for (const CellPos& pos : changed) {
    if (pos.row >= 0 && pos.row < rows && pos.column >= 0 &&
        pos.column < columns) {
      cells.push_back(pos);
    }
  }
  std::sort(cells.begin(), cells.end(), [](const CellPos& a, const CellPos& b) {
    return a.row != b.row ? a.row < b.row : a.column < b.column;
  });

  std::string out;
  int attr = -1;
  CellPos cursor{-1, -1};  // where the terminal's cursor stands, if known
  for (const CellPos& pos : cells) {
    const Cell& cell = At(grid, pos.row, pos.column);
    if (pos.row != cursor.row || pos.column != cursor.column) {
      AppendMove(out, pos.row, pos.column);
    }
    if (cell.attr != attr) {
      attr = cell.attr;
      AppendColour(out, cell.attr, depth);
    }
    char16_t ch = cell.ch;
    if (ch < 0x20 || ch == 0x7F || (ch >= 0x80 && ch < 0xA0) ||
        (ch >= 0xD800 && ch <= 0xDFFF)) {
      ch = u' ';  // a control character would act instead of showing
    }
    platform::AppendUtf8(out, ch);
    // Outside ASCII a terminal may take a symbol for a wide one (the smiley
    // faces, in some fonts the box drawing): place the next cell anew
    // rather than trust the cursor.
    cursor = ch < 0x80 ? CellPos{pos.row, pos.column + 1} : CellPos{-1, -1};
  }
  if (attr != -1) {
    out += "\x1b[0m";
  }
  return out;
}

std::string RedrawAll(const Grid& grid, TerminalSize size, ColourDepth depth) {
  std::vector<CellPos> all;
  all.reserve(grid.size());
  for (int row = 0; row < kRows; ++row) {
    for (int column = 0; column < kColumns; ++column) {
      all.push_back({row, column});
    }
  }
  return "\x1b[0m\x1b[2J" + DrawCells(grid, all, size, depth);
}

}  // namespace updater::screen
