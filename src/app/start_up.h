#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/run_state.h"

namespace updater::screen {
class Screen;
}

namespace updater::app {

/// What the target detection decides.
struct Target {
  std::string target_file_name;
  std::string archive_path;
};

/// The installed program that the run updates and where its archive is
/// stored, from the program directory and the first argument (absent counts
/// as empty).
[[nodiscard]] Target DetectTarget(const std::string& program_directory,
                                  const std::string& first_argument);

/// The directory part of the executable's path, ending with a separator.
[[nodiscard]] std::string ProgramDirectory(const std::string& executable_path);

/// Everything MAIN needs from the process around it.
struct StartContext {
  screen::Screen& screen;
  std::vector<std::string> switches;
  std::string executable_path;
  std::string update_host;
};

/// The entry procedure: start-up, target detection, then either the
/// not-installed exit or the update run.
void MAIN(const StartContext& context,
          const std::optional<std::string>& first_argument);

}  // namespace updater::app
