/*
 * Turns a setting of "op:pattern=count" entries, separated by ";", into a process-wide list of
 * injected file failures, and answers for each file call whether it is to fail.
 * ConfigureFailpoints reads the environment and passes VX_FAILPOINTS to SetFailpoints.
 * SetFailpoints swaps in the new list only when every entry parses, so a malformed setting leaves
 * the earlier list in force. ShouldFail checks the list in order and uses up one count of the
 * first entry that matches.
 */
#include "platform/failpoints.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace updater::platform {
namespace {

struct Failpoint {
  FileOp op;
  std::string pattern;
  long remaining;  // -1: every matching call fails
};

std::vector<Failpoint>& Points() {
  static std::vector<Failpoint> points;
  return points;
}

bool fast_sleep = false;

bool ParseOp(std::string_view name, FileOp& op) {
  static constexpr struct {
    std::string_view name;
    FileOp op;
  } kOps[] = {{"rename", FileOp::kRename}, {"delete", FileOp::kDelete},
              {"create", FileOp::kCreate}, {"write", FileOp::kWrite},
              {"copy", FileOp::kCopy},     {"settime", FileOp::kSetTime}};
  for (const auto& entry : kOps) {
    if (entry.name == name) {
      op = entry.op;
      return true;
    }
  }
  return false;
}

// "*" any run, "?" one character, everything else itself (case-sensitive).
bool Matches(std::string_view pattern, std::string_view name) {
  std::size_t p = 0, n = 0, star = std::string_view::npos, mark = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      // A star first matches nothing; its position and the name position are kept so matching can
      // come back to it.
      star = p++;
      mark = n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  // Trailing stars match an empty rest, so "a*" accepts "a".
  while (p < pattern.size() && pattern[p] == '*') {
    ++p;
  }
  return p == pattern.size();
}

std::string_view LastComponent(std::string_view path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool SetFailpoints(std::string_view setting) {
  std::vector<Failpoint> parsed;
  while (!setting.empty()) {
    const std::size_t end = setting.find(';');
    const std::string_view item = setting.substr(0, end);
    setting = end == std::string_view::npos ? std::string_view{}
                                         : setting.substr(end + 1);
    if (item.empty()) {
      continue;
    }
    const std::size_t colon = item.find(':');
    // The pattern runs from the first colon to the last "=", so "delete:a=b=2" gives pattern "a=b"
    // and count 2.
    const std::size_t equals = item.rfind('=');
    if (colon == std::string_view::npos || equals == std::string_view::npos ||
        equals < colon) {
      return false;
    }
    Failpoint point{};
    if (!ParseOp(item.substr(0, colon), point.op)) {
      return false;
    }
    point.pattern = std::string(item.substr(colon + 1, equals - colon - 1));
    const std::string_view count = item.substr(equals + 1);
    if (point.pattern.empty() || count.empty()) {
      return false;
    }
    if (count == "*") {
      point.remaining = -1;
    } else {
      point.remaining = 0;
      for (const char c : count) {
        // Checking before multiplying keeps the count below about ten million, far from overflow.
        // A count of "0" parses but never fires.
        if (c < '0' || c > '9' || point.remaining > 1000000) {
          return false;
        }
        point.remaining = point.remaining * 10 + (c - '0');
      }
    }
    parsed.push_back(point);
  }
  Points() = std::move(parsed);
  return true;
}

bool ConfigureFailpoints(std::string& error) {
  const char* fast = std::getenv("VX_FAST_SLEEP");
  fast_sleep = fast != nullptr && std::string_view(fast) == "1";
  const char* setting = std::getenv("VX_FAILPOINTS");
  if (setting == nullptr) {
    return true;
  }
  if (!SetFailpoints(setting)) {
    error = std::string("VX_FAILPOINTS: malformed value \"") + setting + "\"";
    return false;
  }
  return true;
}

bool ShouldFail(FileOp op, std::string_view path) {
  const std::string_view name = LastComponent(path);
  for (Failpoint& point : Points()) {
    // Used-up entries (count 0) are skipped. With "write:*.dat=2", the first two writes to a
    // ".dat" name fail and later ones go through.
    if (point.op != op || point.remaining == 0 ||
        !Matches(point.pattern, name)) {
      continue;
    }
    if (point.remaining > 0) {
      --point.remaining;
    }
    return true;
  }
  return false;
}

bool FastSleep() {
  return fast_sleep;
}

}  // namespace updater::platform
