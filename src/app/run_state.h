#pragma once

#include <optional>
#include <string>

namespace updater::app {

/// The state of one update run, created by the start-up and read and
/// changed by the steps of the run. All texts are code page 437.
struct RunState {
  std::optional<std::string> first_argument;  // first non-switch argument
  bool unattended = false;                    // the AUTO switch
  std::string program_directory;              // ends with a separator
  std::string target_file_name;
  std::string target_program_path;
  std::string archive_path;
  bool success = false;
  std::string message;  // outcome message, lines separated by CR
};

}  // namespace updater::app
