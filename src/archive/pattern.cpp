#include <cstddef>
#include <string>
#include <string_view>

#include "archive/zip_reader.h"
#include "platform/text.h"

namespace updater::archive {
namespace {

// What is left of the pattern once the name is used up matches when it is
// stars (each taking the empty run) followed by nothing, "." or ".*".
bool MatchesEmptyRest(std::string_view rest) {
  std::size_t i = 0;
  while (i < rest.size() && rest[i] == '*') {
    ++i;
  }
  rest.remove_prefix(i);
  return rest.empty() || rest == "." || rest == ".*";
}

bool IsSeparator(char c) {
  return c == '/' || c == '\\';
}

}  // namespace

bool MatchesPattern(const std::string& name, const std::string& pattern) {
  // Greedy stars with one backtracking point, the latest star: when the text
  // after a star fails, that star takes one more character. Earlier stars
  // never need to take more, because the latest star can absorb whatever
  // they would have, so this answers like trying every choice but in
  // O(name x pattern) steps instead of exponentially many.
  constexpr std::size_t kNone = std::string::npos;
  std::size_t p = 0;
  std::size_t n = 0;
  std::size_t star = kNone;
  std::size_t star_name = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      star_name = n;
    } else if (p < pattern.size() &&
               (pattern[p] == '?' ||
                platform::LowerAscii(pattern[p]) == platform::LowerAscii(name[n]))) {
      ++p;
      ++n;
    } else if (star != kNone) {
      p = star + 1;
      n = ++star_name;
    } else {
      return false;
    }
  }
  // Once the name is used up, a later choice for the latest star would leave
  // a longer rest of the pattern, which never matches when this one does
  // not.
  return MatchesEmptyRest(std::string_view(pattern).substr(p));
}

bool IsRefusedEntryName(const std::string& name) {
  if (name.empty()) {
    return false;
  }
  if (IsSeparator(name.front()) || name.find(':') != std::string::npos) {
    return true;
  }
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = start;
    while (end < name.size() && !IsSeparator(name[end])) {
      ++end;
    }
    if (std::string_view(name).substr(start, end - start) == "..") {
      return true;
    }
    start = end + 1;
  }
  return false;
}

}  // namespace updater::archive
