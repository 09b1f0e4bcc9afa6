#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/terminal.h"
#include "screen/backend.h"
#include "screen/grid.h"

namespace updater::screen {

/// How a terminal shows colours: the palette's own RGB values (24-bit SGR),
/// or the nearest of the 16 standard colours. The palette is the 16-colour
/// text-mode palette, so the nearest standard colour of an index is the
/// standard colour of the same name.
enum class ColourDepth { kStandard16, kTrueColour };

/// The depth that a COLORTERM value announces ("truecolor" or "24bit").
[[nodiscard]] ColourDepth ColourDepthFromColorTerm(std::string_view value);

using platform::TerminalSize;

// The bytes that draw the screen on a VT100-compatible terminal (ECMA-48
// control sequences with the xterm extensions for the alternate screen, the
// title and 24-bit colour). They are built here, without a device, and
// written by the terminal backend.

/// Taking the terminal over: title saved and set, alternate screen, cursor
/// hidden, no line wrap at the right margin, application keypad (so that
/// keypad Enter is told apart), screen cleared. `title` is UTF-8.
[[nodiscard]] std::string TerminalOpenSequence(std::string_view title);

/// Giving the terminal back: colours reset, line wrap and numeric keypad on,
/// main screen, cursor shown, previous title. Safe to send more than once.
[[nodiscard]] std::string TerminalResetSequence();

/// Draws the `changed` cells of `grid` at the top left of a terminal of
/// `size`; cells that do not fit are left out. The grid's characters are
/// sent as UTF-8; the colours are reset at the end.
[[nodiscard]] std::string DrawCells(const Grid& grid,
                                    const std::vector<CellPos>& changed,
                                    TerminalSize size,
                                    ColourDepth depth);

/// Clears the whole terminal and draws every cell of `grid` that fits (after
/// a resize or when the program comes back from being stopped).
[[nodiscard]] std::string RedrawAll(const Grid& grid,
                                    TerminalSize size,
                                    ColourDepth depth);

}  // namespace updater::screen
