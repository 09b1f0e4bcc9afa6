#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/memory.h"

namespace updater::screen {
class Screen;
}

namespace updater::download {

/// The body of the response, held once in memory. Its capacity is always a
/// multiple of 65,536 bytes and grows geometrically.
class ArchiveBuffer {
 public:
  ArchiveBuffer();
  ~ArchiveBuffer();
  ArchiveBuffer(ArchiveBuffer&& other) noexcept;
  ArchiveBuffer& operator=(ArchiveBuffer&& other) noexcept;
  ArchiveBuffer(const ArchiveBuffer&) = delete;
  ArchiveBuffer& operator=(const ArchiveBuffer&) = delete;

  /// Appends bytes; false only when memory runs out.
  [[nodiscard]] bool Append(const char* data, std::size_t size);
  [[nodiscard]] const char* data() const { return data_; }
  [[nodiscard]] std::size_t size() const { return size_; }
  [[nodiscard]] std::size_t capacity() const { return capacity_; }
  [[nodiscard]] std::string_view view() const { return {data_, size_}; }

 private:
  platform::PageBlock block_;
  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

/// What the download stage hands back to the run.
struct DownloadResult {
  bool success = false;
  ArchiveBuffer archive;  // meaningful only when success is true
  std::string message;    // outcome message; empty on success
};

/// The download stage: fetches https://<update_host>/Update/Valdorinex/
/// <archive file name> into memory, shows status rows 2 and 3, checks what
/// arrived, and writes the run-log text to the run log when it fails after
/// the transfer.
[[nodiscard]] DownloadResult Download(const std::string& archive_path,
                                      const std::string& program_directory,
                                      const std::string& update_host,
                                      screen::Screen& screen);

}  // namespace updater::download
