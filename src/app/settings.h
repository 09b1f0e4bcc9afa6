#pragma once

#include <string>
#include <vector>

#include "screen/event.h"

namespace updater::app {

enum class ScreenKind { kWindow, kTerminal, kHeadless };

/// The settings of the process, read from the environment once at start.
struct Settings {
  std::string update_host;
  ScreenKind screen = ScreenKind::kHeadless;
  std::vector<screen::Event> keys;  // the headless input script
  std::string transcript_path;      // empty: no transcript
};

/// Reads VX_UPDATE_HOST, VX_SCREEN, VX_KEYS, VX_SCREEN_LOG and, in builds
/// with fault injection, VX_FAILPOINTS and VX_FAST_SLEEP. False with a
/// one-line `error` naming the variable and its value when one is malformed.
[[nodiscard]] bool ReadSettings(Settings& settings, std::string& error);

}  // namespace updater::app
