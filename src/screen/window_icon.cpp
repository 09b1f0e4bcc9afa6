/*
 * Builds the window icon from a 16-row character drawing. MakeIcon allocates a 32 x 32 ARGB
 * surface and fills each pixel by looking up the art character at half its coordinates, then
 * turning that character into a colour through Pixel.
 */
#include "screen/window_icon.h"

#include <SDL.h>

#include <array>
#include <cstdint>

namespace updater::screen::window {
namespace {

// The icon drawn in 16 x 16 pixels and shown doubled: a "V" on the blue of
// the screen palette, framed in dark blue.
constexpr int kArtSize = 16;
constexpr int kScale = 2;
constexpr std::array<const char*, kArtSize> kArt = {{
    "..KKKKKKKKKKKK..",
    ".KBBBBBBBBBBBBK.",
    "KBBBBBBBBBBBBBBK",
    "KBWWBBBBBBBBWWBK",
    "KBWWBBBBBBBBWWBK",
    "KBBWWBBBBBBWWBBK",
    "KBBWWBBBBBBWWBBK",
    "KBBBWWBBBBWWBBBK",
    "KBBBWWBBBBWWBBBK",
    "KBBBBWWBBWWBBBBK",
    "KBBBBWWBBWWBBBBK",
    "KBBBBBWWWWBBBBBK",
    "KBBBBBBWWBBBBBBK",
    "KBBBBBBBBBBBBBBK",
    ".KBBBBBBBBBBBBK.",
    "..KKKKKKKKKKKK..",
}};

// Maps an art character to an ARGB8888 value; any character other than K, B or W, such as '.',
// gives zero and so a fully transparent pixel.
std::uint32_t Pixel(char c) {
  switch (c) {
    case 'K':
      return 0xFF000055;
    case 'B':
      return 0xFF0000AA;
    case 'W':
      return 0xFFFFFFFF;
    default:
      return 0x00000000;
  }
}

}  // namespace

SDL_Surface* MakeIcon() {
  constexpr int kSize = kArtSize * kScale;
  SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormat(0, kSize, kSize, 32,
                                                     SDL_PIXELFORMAT_ARGB8888);
  if (icon == nullptr) {
    return nullptr;
  }
  for (int y = 0; y < kSize; ++y) {
    // Rows are reached through pitch rather than kSize, since a surface row may hold padding past
    // its last pixel.
    auto* row = reinterpret_cast<std::uint32_t*>(
        static_cast<std::uint8_t*>(icon->pixels) + y * icon->pitch);
    for (int x = 0; x < kSize; ++x) {
      // Integer division turns each art pixel into a kScale by kScale block: output pixel x = 5, y
      // = 3 reads kArt[1][2].
      row[x] = Pixel(kArt[static_cast<std::size_t>(y / kScale)][x / kScale]);
    }
  }
  return icon;
}

}  // namespace updater::screen::window
