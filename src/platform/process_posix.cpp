/*
 * Answers process queries from the system, turning the UTF-8 it gives into code page 437 text for
 * the executable path and the arguments.
 */
#include <limits.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/cp437.h"
#include "platform/process.h"

namespace updater::platform {

std::string ExecutablePath() {
  std::string buffer(PATH_MAX, '\0');
  const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
  if (n <= 0) {
    return {};
  }
  // readlink adds no terminating zero, so the buffer is cut to the n bytes it wrote.
  buffer.resize(static_cast<std::size_t>(n));
  return Utf8ToCp437(buffer);
}

std::vector<std::string> Arguments(int argc, char** argv) {
  std::vector<std::string> out;
  for (int i = 1; i < argc; ++i) {
    out.push_back(Utf8ToCp437(argv[i]));
  }
  return out;
}

std::optional<std::string> GetEnvironment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) {
    return std::nullopt;
  }
  return std::string(value);
}

bool StandardStreamsAreTerminals() {
  return isatty(STDIN_FILENO) == 1 && isatty(STDOUT_FILENO) == 1;
}

}  // namespace updater::platform
