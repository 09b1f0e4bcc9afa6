#include <cstdint>
#include <cstring>
#include <utility>

#include "download/fetch.h"

namespace updater::download {

namespace {

// The unit in which the buffer's capacity is counted.
constexpr std::size_t kCapacityStep = 65536;
constexpr std::size_t kMaxSize = SIZE_MAX;

// The capacity for `needed` bytes when `current` is too small: doubled, so
// that a large archive is copied only a few times in all (a fixed step per
// chunk would copy it over and over), and at least `needed` rounded up to
// the next step. 0 when no such capacity can be expressed.
[[nodiscard]] std::size_t GrownCapacity(std::size_t current,
                                        std::size_t needed) {
  if (needed > kMaxSize - (kCapacityStep - 1)) {
    return 0;
  }
  const std::size_t rounded =
      (needed + kCapacityStep - 1) / kCapacityStep * kCapacityStep;
  if (current == 0) {
    return rounded > kCapacityStep ? rounded : kCapacityStep;
  }
  const std::size_t doubled = current <= kMaxSize / 2 ? current * 2 : rounded;
  return doubled > rounded ? doubled : rounded;
}

}  // namespace

// The memory is one page block: growing moves its pages instead of copying
// the bytes, and a large archive is backed by large pages, which makes the
// first touch of each megabyte far cheaper.
ArchiveBuffer::ArchiveBuffer() {
  if (block_.Resize(kCapacityStep)) {
    data_ = block_.data();
    capacity_ = kCapacityStep;
  }
}

ArchiveBuffer::~ArchiveBuffer() = default;

ArchiveBuffer::ArchiveBuffer(ArchiveBuffer&& other) noexcept
    : block_(std::move(other.block_)),
      data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

ArchiveBuffer& ArchiveBuffer::operator=(ArchiveBuffer&& other) noexcept {
  if (this != &other) {
    block_ = std::move(other.block_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

bool ArchiveBuffer::Append(const char* data, std::size_t size) {
  if (size == 0) {
    return true;
  }
  if (size > capacity_ - size_) {
    if (size > kMaxSize - size_) {
      return false;
    }
    const std::size_t capacity = GrownCapacity(capacity_, size_ + size);
    if (capacity == 0 || !block_.Resize(capacity)) {
      return false;
    }
    data_ = block_.data();
    capacity_ = capacity;
  }
  std::memcpy(data_ + size_, data, size);
  size_ += size;
  return true;
}

}  // namespace updater::download
