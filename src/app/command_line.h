#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/text.h"

namespace updater::app {

/// The command line as the run reads it: switches begin with "//" and are
/// never handed to MAIN; the first other argument is the first argument.
struct CommandLine {
  std::vector<std::string> switches;
  std::optional<std::string> first_argument;
};

[[nodiscard]] CommandLine SplitCommandLine(
    const std::vector<std::string>& arguments);

/// Whether a switch continues after its two slashes with "AUTO" in any
/// letter case (a longer word that begins with it counts too).
[[nodiscard]] bool HasAutoSwitch(const std::vector<std::string>& switches);

using platform::IsBlank;
using platform::LowerAscii;

}  // namespace updater::app
