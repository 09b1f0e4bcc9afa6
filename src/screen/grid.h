#pragma once

#include <array>
#include <cstdint>

namespace updater::screen {

inline constexpr int kRows = 25;
inline constexpr int kColumns = 48;

/// The standard colour: light grey on black ("W/N").
inline constexpr std::uint8_t kStandardColour = 0x07;

/// One character cell: a character of the Basic Multilingual Plane and a
/// colour attribute (bits 0-3 foreground, bits 4-7 background index).
struct Cell {
  char16_t ch = u' ';
  std::uint8_t attr = kStandardColour;
  friend bool operator==(const Cell&, const Cell&) = default;
};

/// The 25 x 48 cells, row by row.
using Grid = std::array<Cell, kRows * kColumns>;

[[nodiscard]] inline const Cell& At(const Grid& grid, int row, int column) {
  return grid[static_cast<std::size_t>(row * kColumns + column)];
}

/// Palette entry: the RGB value of a colour index.
struct Rgb {
  std::uint8_t r, g, b;
};

/// The 16 colours of the screen palette, by index.
inline constexpr std::array<Rgb, 16> kPalette = {{
    {0, 0, 0},       {0, 0, 170},    {0, 170, 0},    {0, 170, 170},
    {170, 0, 0},     {170, 0, 170},  {170, 85, 0},   {170, 170, 170},
    {85, 85, 85},    {85, 85, 255},  {85, 255, 85},  {85, 255, 255},
    {255, 85, 85},   {255, 85, 255}, {255, 255, 85}, {255, 255, 255},
}};

}  // namespace updater::screen
