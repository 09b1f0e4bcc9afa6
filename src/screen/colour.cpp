/*
 * Turns a colour string into a one-byte attribute, foreground in the low four bits and background
 * in the high four, reading characters until the end or the first comma.
 */
#include "screen/colour.h"

namespace updater::screen {

std::uint8_t ParseColour(std::string_view colour) {
  int part[2] = {0, 0};
  int side = 0;
  bool bright_fore = false;
  bool bright_back = false;
  for (const char raw : colour) {
    if (raw == ',') {
      break;
    }
    // Lower-case letters become upper case; characters not listed below are ignored.
    const char c = (raw >= 'a' && raw <= 'z') ? static_cast<char>(raw - 32) : raw;
    switch (c) {
      case '/':
        side = 1;
        break;
      case '+':
        bright_fore = true;
        break;
      case '*':
        bright_back = true;
        break;
      case 'B':
        part[side] |= 1;
        break;
      case 'G':
        part[side] |= 2;
        break;
      case 'R':
        part[side] |= 4;
        break;
      case 'W':
        part[side] |= 7;
        break;
      case 'N':
        // N clears only what was collected so far: "RN" gives 0, "NR" gives 4.
        part[side] = 0;
        break;
      default:
        break;
    }
  }
  // For example "+W/R" gives foreground 15 and background 4, so 15 + 64 = 79.
  const int fore = part[0] + (bright_fore ? 8 : 0);
  const int back = part[1] + (bright_back ? 8 : 0);
  return static_cast<std::uint8_t>(fore + 16 * back);
}

}  // namespace updater::screen
