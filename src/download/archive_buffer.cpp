#include <cstdint>
#include <cstdlib>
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

// Memory comes from malloc and realloc rather than new[]: for a large block
// realloc can move the pages instead of copying them, and pages never written
// take no resident memory, so a doubled capacity costs address space only.
ArchiveBuffer::ArchiveBuffer() {
  data_ = static_cast<char*>(std::malloc(kCapacityStep));
  if (data_ != nullptr) {
    capacity_ = kCapacityStep;
  }
}

ArchiveBuffer::~ArchiveBuffer() {
  std::free(data_);
}

ArchiveBuffer::ArchiveBuffer(ArchiveBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

ArchiveBuffer& ArchiveBuffer::operator=(ArchiveBuffer&& other) noexcept {
  if (this != &other) {
    std::free(data_);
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
    if (capacity == 0) {
      return false;
    }
    void* grown = std::realloc(data_, capacity);
    if (grown == nullptr) {
      return false;
    }
    data_ = static_cast<char*>(grown);
    capacity_ = capacity;
  }
  std::memcpy(data_ + size_, data, size);
  size_ += size;
  return true;
}

}  // namespace updater::download
