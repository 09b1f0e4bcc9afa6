#pragma once

#include <cstdint>
#include <string_view>

namespace updater::screen {

/// The colour attribute of a colour string such as "+W/N": foreground
/// letters, "/", background letters. B, G, R and W add 1, 2, 4 and 7 to
/// their part's index, N clears it; "+" adds 8 to the foreground and "*" 8
/// to the background anywhere in the string. Letters in either case; the
/// string ends at its end or its first ",".
[[nodiscard]] std::uint8_t ParseColour(std::string_view colour);

}  // namespace updater::screen
