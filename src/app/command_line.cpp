#include "app/command_line.h"

namespace updater::app {

CommandLine SplitCommandLine(const std::vector<std::string>& arguments) {
  CommandLine line;
  for (const std::string& argument : arguments) {
    if (argument.rfind("//", 0) == 0) {
      line.switches.push_back(argument);
    } else if (!line.first_argument) {
      line.first_argument = argument;
    }
  }
  return line;
}

std::string LowerAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return text;
}

bool IsBlank(const std::string& text) {
  return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

bool HasAutoSwitch(const std::vector<std::string>& switches) {
  for (const std::string& item : switches) {
    if (item.size() >= 6 && LowerAscii(item.substr(2, 4)) == "auto") {
      return true;
    }
  }
  return false;
}

}  // namespace updater::app
