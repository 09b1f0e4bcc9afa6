#include "download/trace.h"

namespace updater::download {

namespace {

// libcurl's curl_infotype numbers. This file does not include curl.h: the
// numbers are fixed by libcurl's ABI, and the collector is tested without it.
constexpr int kInfoDataIn = 3;
// Types from here on are raw TLS records, or whatever a later libcurl adds
// after them; none of them is readable text.
constexpr int kFirstDroppedType = 5;

[[nodiscard]] bool IsKept(int type) {
  return type >= 0 && type < kFirstDroppedType && type != kInfoDataIn;
}

}  // namespace

bool CURLDEBUG(std::string& run_log_text, int type, std::string_view bytes) {
  if (!IsKept(type)) {
    return true;
  }
  // Any mix of CR and LF at the end goes; line ends inside the record (the
  // request header block) stay.
  while (!bytes.empty() && (bytes.back() == '\r' || bytes.back() == '\n')) {
    bytes.remove_suffix(1);
  }
  run_log_text.append(bytes);
  run_log_text.append("\r\n");
  return true;
}

}  // namespace updater::download
