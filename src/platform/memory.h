#pragma once

#include <cstddef>

namespace updater::platform {

/// Memory for one large buffer that grows: its pages are moved, not copied,
/// when it grows, and it asks the system for large pages, which makes the
/// first touch of many megabytes far cheaper than with small pages.
class PageBlock {
 public:
  PageBlock() = default;
  ~PageBlock();
  PageBlock(PageBlock&& other) noexcept;
  PageBlock& operator=(PageBlock&& other) noexcept;
  PageBlock(const PageBlock&) = delete;
  PageBlock& operator=(const PageBlock&) = delete;

  /// Gives the block `size` usable bytes, keeping the bytes it held as far as
  /// they fit. False, with the block unchanged, when the memory cannot be
  /// had. A size of 0 releases the memory.
  [[nodiscard]] bool Resize(std::size_t size);

  [[nodiscard]] char* data() const { return data_; }
  [[nodiscard]] std::size_t size() const { return size_; }

 private:
  char* data_ = nullptr;
  std::size_t size_ = 0;    // usable bytes
  std::size_t mapped_ = 0;  // bytes of the mapping (whole pages)
};

}  // namespace updater::platform
