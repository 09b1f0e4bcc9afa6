#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace updater::platform {

/// Writes all `size` bytes to a descriptor, going on after interruptions.
/// False when the system refuses the rest. Safe in a signal handler.
inline bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace updater::platform
