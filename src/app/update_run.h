#pragma once

#include <string>

#include "app/run_state.h"

namespace updater::screen {
class Screen;
}

namespace updater::app {

/// One update run after the start-up found the target program: confirmation
/// or run-log removal, download, saving, replacement, report, clean-up.
void RunUpdate(RunState& state, screen::Screen& screen,
               const std::string& update_host);

}  // namespace updater::app
