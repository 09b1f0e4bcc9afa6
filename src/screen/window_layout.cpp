/*
 * Turns window geometry and input into terms of the fixed text grid. ChooseCell finds a cell size
 * the font can fill, relying on the caller's probe to report the real font cell for each trial
 * size. EventForKey maps a key press to an input event code. InRect and SelectionText read a mouse
 * selection given as two corner cells in any order.
 */
#include "screen/window_layout.h"

#include <algorithm>

#include "platform/cp437.h"

namespace updater::screen::window {

std::optional<CellSize> ChooseCell(int client_width, int client_height,
                                   const FontProbe& probe) {
  // Starts from the largest cell that fits kColumns by kRows in the client area and shrinks both
  // sides together. A probe answer larger than the trial, such as 11 x 19 for a 10 x 20 trial, is
  // rejected, and 9 x 19 is tried next.
  CellSize trial{client_width / kColumns, client_height / kRows};
  while (trial.width >= kMinCellWidth && trial.height >= kMinCellHeight) {
    const std::optional<CellSize> font = probe(trial);
    if (font && font->width >= kMinCellWidth &&
        font->height >= kMinCellHeight && font->width <= trial.width &&
        font->height <= trial.height) {
      return font;
    }
    // No font of this size: try one pixel less each way.
    --trial.width;
    --trial.height;
  }
  return std::nullopt;
}

std::optional<Event> EventForKey(const KeyPress& key) {
  if (key.name == KeyName::kModifier) {
    return std::nullopt;
  }
  if (key.name == KeyName::kC && key.alt && !key.ctrl) {
    return Event{EventKind::kCancel, 0};
  }
  const bool plain = !key.shift && !key.ctrl && !key.alt;
  if ((key.name == KeyName::kEnter || key.name == KeyName::kKeypadEnter) &&
      plain) {
    return Event{EventKind::kKey, 13};
  }
  if (key.name == KeyName::kEscape && !key.alt) {
    return Event{EventKind::kKey, 27};
  }
  // Printable text is taken before the Tab and Backspace checks; any key held with Ctrl or Alt
  // skips this case and falls through to the coded form below.
  if (!key.ctrl && !key.alt && key.text >= 0x20 && key.text != 0x7F) {
    return Event{EventKind::kKey, static_cast<int>(key.text)};
  }
  if (plain && key.name == KeyName::kTab) {
    return Event{EventKind::kKey, 9};
  }
  if (plain && key.name == KeyName::kBackspace) {
    return Event{EventKind::kKey, 8};
  }
  // Remaining keys are coded from the modifier bits and the scancode's low nine bits. For example,
  // Shift+Ctrl gives modifiers 3, so the code is kSpecialKeyBase + 1536 + scancode.
  const int modifiers =
      (key.shift ? 1 : 0) | (key.ctrl ? 2 : 0) | (key.alt ? 4 : 0);
  return Event{EventKind::kKey,
               kSpecialKeyBase + modifiers * 512 + (key.scancode & 511)};
}

bool InRect(const CellRect& rect, int row, int column) {
  return row >= std::min(rect.row0, rect.row1) &&
         row <= std::max(rect.row0, rect.row1) &&
         column >= std::min(rect.column0, rect.column1) &&
         column <= std::max(rect.column0, rect.column1);
}

std::string SelectionText(const Grid& grid, const CellRect& rect) {
  const int top = std::clamp(std::min(rect.row0, rect.row1), 0, kRows - 1);
  const int bottom = std::clamp(std::max(rect.row0, rect.row1), 0, kRows - 1);
  const int left =
      std::clamp(std::min(rect.column0, rect.column1), 0, kColumns - 1);
  const int right =
      std::clamp(std::max(rect.column0, rect.column1), 0, kColumns - 1);
  // Rows are joined with CR LF, with no line end after the last row. Every cell in the clamped
  // range is kept, spaces included.
  std::string text;
  for (int row = top; row <= bottom; ++row) {
    if (row != top) {
      text += "\r\n";
    }
    for (int column = left; column <= right; ++column) {
      platform::AppendUtf8(text, At(grid, row, column).ch);
    }
  }
  return text;
}

}  // namespace updater::screen::window
