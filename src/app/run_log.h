#pragma once

#include <string_view>

#include "platform/clock.h"
#include "platform/file.h"

namespace updater::app {

/// The run log: a relative name, so it lies in the current directory.
inline constexpr const char* kRunLogName = "Updater.log";

/// Replaces the whole run log with `text` (code page 437 bytes, no line end
/// added). A failed write is ignored.
inline void WriteRunLog(std::string_view text) {
  (void)platform::WriteWholeFile(kRunLogName, text);
}

}  // namespace updater::app
