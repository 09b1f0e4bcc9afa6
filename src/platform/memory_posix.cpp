#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <utility>

#include "platform/memory.h"

namespace updater::platform {
namespace {

// Large pages are 2 MiB on the systems we run on; a block that starts on
// such a boundary can be backed by them from its first byte.
constexpr std::size_t kLargePage = 2 * 1024 * 1024;

std::size_t PageSize() {
  static const std::size_t size = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  return size;
}

std::size_t RoundUp(std::size_t value, std::size_t unit) {
  return (value + unit - 1) / unit * unit;
}

// Reserves `bytes` of fresh memory starting on a large-page boundary when
// the block is at least one large page long. nullptr on failure.
char* MapAligned(std::size_t bytes) {
  const std::size_t alignment = bytes >= kLargePage ? kLargePage : PageSize();
  const std::size_t span = bytes + alignment - PageSize();
  void* raw = ::mmap(nullptr, span, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) {
    return nullptr;
  }
  const auto start = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t aligned = RoundUp(start, alignment);
  // Give back the slack before and after the aligned block.
  if (aligned > start) {
    ::munmap(raw, aligned - start);
  }
  const std::size_t tail = (start + span) - (aligned + bytes);
  if (tail > 0) {
    ::munmap(reinterpret_cast<void*>(aligned + bytes), tail);
  }
  char* block = reinterpret_cast<char*>(aligned);
  if (bytes >= kLargePage) {
    (void)::madvise(block, bytes, MADV_HUGEPAGE);
  }
  return block;
}

}  // namespace

PageBlock::~PageBlock() {
  (void)Resize(0);
}

PageBlock::PageBlock(PageBlock&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      mapped_(std::exchange(other.mapped_, 0)) {}

PageBlock& PageBlock::operator=(PageBlock&& other) noexcept {
  if (this != &other) {
    (void)Resize(0);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    mapped_ = std::exchange(other.mapped_, 0);
  }
  return *this;
}

bool PageBlock::Resize(std::size_t size) {
  if (size == 0) {
    if (data_ != nullptr) {
      ::munmap(data_, mapped_);
    }
    data_ = nullptr;
    size_ = mapped_ = 0;
    return true;
  }
  const std::size_t mapped = RoundUp(size, PageSize());
  if (mapped < size) {
    return false;  // the size cannot be expressed in whole pages
  }
  if (data_ == nullptr) {
    data_ = MapAligned(mapped);
    if (data_ == nullptr) {
      return false;
    }
  } else if (mapped != mapped_) {
    // Grow in place when the address space behind is free; otherwise move
    // the pages (not their bytes) to a fresh aligned place.
    void* moved = ::mremap(data_, mapped_, mapped, 0);
    if (moved == MAP_FAILED) {
      char* target = MapAligned(mapped);
      if (target == nullptr) {
        return false;
      }
      moved = ::mremap(data_, mapped_, mapped, MREMAP_MAYMOVE | MREMAP_FIXED,
                       target);
      if (moved == MAP_FAILED) {
        ::munmap(target, mapped);
        return false;
      }
    } else if (mapped >= kLargePage) {
      (void)::madvise(data_, mapped, MADV_HUGEPAGE);
    }
    data_ = static_cast<char*>(moved);
  }
  size_ = size;
  mapped_ = mapped;
  return true;
}

}  // namespace updater::platform
