#pragma once

#include <string_view>

namespace updater::screen {

class Screen;

/// The Enter-key mark "[", 0x11, 0xD9, "]", shown as [◄┘].
inline constexpr std::string_view kEnterMark = "[\x11\xD9]";

/// The message banner: the lines of `text` (separated by CR) in white on
/// red across the bottom rows, one key, then those rows blanked black on
/// black. Always returns false.
bool MELDUNG(Screen& screen, std::string_view text);

}  // namespace updater::screen
