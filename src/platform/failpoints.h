#pragma once

// Fault injection for tests. Everything here exists only in builds
// configured with VX_FAILPOINTS; release builds carry none of it.
#ifdef VX_FAILPOINTS

#include <string>
#include <string_view>

namespace updater::platform {

enum class FileOp { kRename, kDelete, kCreate, kWrite, kCopy, kSetTime };

/// Reads the settings VX_FAILPOINTS ("op:pattern=count;...") and
/// VX_FAST_SLEEP. False, with `error` set, when VX_FAILPOINTS is malformed.
[[nodiscard]] bool ConfigureFailpoints(std::string& error);

/// Sets the fault list directly (for unit tests); same grammar.
[[nodiscard]] bool SetFailpoints(std::string_view setting);

/// Whether this call of `op` on `path` is to fail. The pattern is matched
/// against the last path component; a matching entry's count goes down.
[[nodiscard]] bool ShouldFail(FileOp op, std::string_view path);

/// Whether timed pauses return at once (VX_FAST_SLEEP=1).
[[nodiscard]] bool FastSleep();

}  // namespace updater::platform

#endif  // VX_FAILPOINTS
