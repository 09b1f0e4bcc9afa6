#pragma once

#include <string>

#include "app/run_state.h"
#include "platform/timestamp.h"

namespace updater::screen {
class Screen;
}

namespace updater::app {

/// Turns the saved archive into installed program files: listing, corrupt
/// and version checks, the backup rename with retries, the in-use checks,
/// extraction with ".old" copies, the main program entry, and the restore of
/// the previous version on failure. Reports through state.success,
/// state.message and status rows 6 to 9. Call this after the archive was
/// saved, with state.success true.
void ReplaceProgramFiles(RunState& state, screen::Screen& screen);

/// The backup name of the target program: directory, name part, "_",
/// YYYYMMDD, "_", hhmmss, "_(n)" for attempts after the first, ".exe".
[[nodiscard]] std::string BackupPath(const std::string& program_directory,
                                     const std::string& target_file_name,
                                     const platform::LocalDateTime& time,
                                     int attempt);

}  // namespace updater::app
