/*
 * Splits the raw arguments into "//" switches and the first other argument, and tests the switches
 * for the AUTO prefix.
 */
#include "app/command_line.h"

namespace updater::app {

CommandLine SplitCommandLine(const std::vector<std::string>& arguments) {
  CommandLine line;
  for (const std::string& argument : arguments) {
    // A prefix test only: anything starting with two slashes is a switch.
    if (argument.rfind("//", 0) == 0) {
      line.switches.push_back(argument);
    } else if (!line.first_argument) {
      // Later non-switch arguments are dropped.
      line.first_argument = argument;
    }
  }
  return line;
}

bool HasAutoSwitch(const std::vector<std::string>& switches) {
  for (const std::string& item : switches) {
    // The size check makes sure four characters follow the slashes, so "//auto" and "//AUTOMATIC"
    // match but "//au" does not.
    if (item.size() >= 6 && LowerAscii(item.substr(2, 4)) == "auto") {
      return true;
    }
  }
  return false;
}

}  // namespace updater::app
