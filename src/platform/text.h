#pragma once

#include <string>
#include <string_view>

// Small text rules that every layer applies to its code page 437 texts.
namespace updater::platform {

/// The letter A to Z in lower case; every other byte, accented letters
/// included, stays as it is.
[[nodiscard]] inline char LowerAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

/// The text with only the letters A to Z lower-cased.
[[nodiscard]] inline std::string LowerAscii(std::string text) {
  for (char& c : text) {
    c = LowerAscii(c);
  }
  return text;
}

/// Whether every character is a blank, tab, CR or LF (also for empty text).
[[nodiscard]] inline bool IsBlank(std::string_view text) {
  return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

}  // namespace updater::platform
