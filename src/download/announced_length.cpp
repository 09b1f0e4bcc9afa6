#include "download/announced_length.h"

#include <cstddef>
#include <string>

#include "platform/text.h"

namespace updater::download {

namespace {

constexpr std::string_view kHeaderName = "content-length:";
// How much of the text after the header name holds its value. A value with
// more leading white space than this reads as no length at all.
constexpr std::size_t kValueWindow = 20;

[[nodiscard]] bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

double LeadingNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' ||
                             text[i] == '\r' || text[i] == '\n')) {
    ++i;
  }
  double sign = 1;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    sign = text[i] == '-' ? -1 : 1;
    ++i;
  }
  double value = 0;
  for (; i < text.size() && IsDigit(text[i]); ++i) {
    value = value * 10 + (text[i] - '0');
  }
  if (i < text.size() && text[i] == '.') {
    double scale = 0.1;
    for (++i; i < text.size() && IsDigit(text[i]); ++i) {
      value += (text[i] - '0') * scale;
      scale /= 10;
    }
  }
  // No digits leave the value at 0; "-0" gives 0 as well, not -0.
  return value == 0 ? 0 : sign * value;
}

double HeaderLength(std::string_view run_log_text) {
  const std::string lower = platform::LowerAscii(std::string(run_log_text));
  const std::size_t pos = lower.rfind(kHeaderName);
  if (pos == std::string::npos) {
    return 0;
  }
  return LeadingNumber(
      run_log_text.substr(pos + kHeaderName.size(), kValueWindow));
}

}  // namespace updater::download
