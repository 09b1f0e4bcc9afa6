#pragma once

#include <optional>
#include <string>
#include <vector>

namespace updater::platform {

/// The full path of the running executable, as code page 437 text.
[[nodiscard]] std::string ExecutablePath();

/// The command-line arguments after the program's own name, as code page 437
/// text. The system has already split them.
[[nodiscard]] std::vector<std::string> Arguments(int argc, char** argv);

/// The value of an environment variable, or nothing when it is not set.
[[nodiscard]] std::optional<std::string> GetEnvironment(const char* name);

/// Whether standard input and standard output are both terminals.
[[nodiscard]] bool StandardStreamsAreTerminals();

}  // namespace updater::platform
