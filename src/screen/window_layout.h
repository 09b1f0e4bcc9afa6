#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "screen/event.h"
#include "screen/grid.h"

// The parts of the desktop window that are plain rules, kept apart from the
// drawing so that they can be tested without a display: how the font is
// scaled to a client area, what a key press means to a keyboard wait, and
// what a marked rectangle puts on the clipboard.
namespace updater::screen::window {

/// The size in pixels of one character cell.
struct CellSize {
  int width = 0;
  int height = 0;
  friend bool operator==(const CellSize&, const CellSize&) = default;
};

/// The smallest font the window accepts.
inline constexpr int kMinCellWidth = 4;
inline constexpr int kMinCellHeight = 8;

/// Gives the cell of the largest font that is no larger than the requested
/// cell, or nothing when the font cannot be made that small.
using FontProbe = std::function<std::optional<CellSize>(CellSize request)>;

/// The cell size for a client area of `client_width` x `client_height`
/// pixels: the trial cell is the client area divided by the grid (remainder
/// dropped) and is lowered step by step until a font fits; fonts under
/// 4 x 8 pixels are not accepted. Nothing when no acceptable font fits.
[[nodiscard]] std::optional<CellSize> ChooseCell(int client_width,
                                                 int client_height,
                                                 const FontProbe& probe);

/// What the backend knows about a key press, without the window library.
enum class KeyName {
  kEnter,        // Enter on the main keyboard
  kKeypadEnter,  // Enter on the numeric keypad
  kEscape,
  kTab,
  kBackspace,
  kC,         // the key that types "c" in the current layout
  kModifier,  // Shift, Ctrl, Alt, GUI, lock keys on their own
  kOther,
};

struct KeyPress {
  KeyName name = KeyName::kOther;
  int scancode = 0;  // the physical key, 0 to 511
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
  char32_t text = 0;  // the character the key typed, 0 when none
};

/// Key codes of keys that type no character (arrows, function keys, any key
/// with Ctrl or Alt) start here, just past the last Unicode character, so
/// that they never meet a character code, 13 or 27.
inline constexpr int kSpecialKeyBase = 0x110000;

/// The event that a key press puts into the input queue: a key code, the
/// cancel key, or nothing (a modifier on its own).
[[nodiscard]] std::optional<Event> EventForKey(const KeyPress& key);

/// A rectangle of cells given by two corners in any order.
struct CellRect {
  int row0, column0, row1, column1;
};

/// The text of the cells that `rect` touches, as UTF-8: row by row, rows
/// separated by CR LF, none after the last row.
[[nodiscard]] std::string SelectionText(const Grid& grid, const CellRect& rect);

/// Whether a cell lies inside `rect`.
[[nodiscard]] bool InRect(const CellRect& rect, int row, int column);

/// The colour attribute of a marked cell: both colour indexes inverted, so
/// that the mark shows on every colour pair, black on black included.
[[nodiscard]] inline std::uint8_t MarkedAttribute(std::uint8_t attr) {
  return static_cast<std::uint8_t>(attr ^ 0xFF);
}

}  // namespace updater::screen::window
