#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <utility>

#include "download/fetch.h"

namespace updater::download {
namespace {

using namespace std::string_literals;

constexpr std::size_t kStep = 65536;

TEST(ArchiveBufferTest, StartsEmptyWithOneStep) {
  const ArchiveBuffer buffer;
  EXPECT_EQ(buffer.size(), 0u);
  EXPECT_EQ(buffer.capacity(), kStep);
  EXPECT_EQ(buffer.view(), "");
}

TEST(ArchiveBufferTest, HoldsAnyBytesExactly) {
  ArchiveBuffer buffer;
  std::string expected;
  // Every byte value, NUL included, in chunks of odd sizes that cross the
  // capacity several times.
  std::string all_bytes;
  for (int b = 0; b < 256; ++b) {
    all_bytes.push_back(static_cast<char>(b));
  }
  for (std::size_t i = 0; expected.size() < 5 * kStep; ++i) {
    const std::string chunk = all_bytes.substr(i % 256) + "\0\r\n"s +
                              std::string(i * 977 % 40000, '\0');
    ASSERT_TRUE(buffer.Append(chunk.data(), chunk.size()));
    expected += chunk;
  }
  ASSERT_TRUE(buffer.Append(nullptr, 0));
  EXPECT_EQ(buffer.size(), expected.size());
  EXPECT_EQ(buffer.view(), expected);
}

TEST(ArchiveBufferTest, CapacityIsAMultipleOfTheStepAndGrowsGeometrically) {
  struct Case {
    const char* name;
    std::size_t chunk;
  };
  // Small chunks as libcurl hands them over, a chunk of exactly one step,
  // and chunks larger than the whole capacity.
  const Case kCases[] = {{"16 KiB chunks", 16384},
                         {"odd chunks", 1000},
                         {"one step", kStep},
                         {"three and a half steps", 3 * kStep + kStep / 2}};
  for (const Case& c : kCases) {
    ArchiveBuffer buffer;
    const std::string chunk(c.chunk, 'z');
    std::size_t growths = 0;
    std::size_t capacity = buffer.capacity();
    while (buffer.size() < 64 * 1024 * 1024) {
      ASSERT_TRUE(buffer.Append(chunk.data(), chunk.size())) << c.name;
      ASSERT_EQ(buffer.capacity() % kStep, 0u) << c.name;
      ASSERT_GE(buffer.capacity(), buffer.size()) << c.name;
      if (buffer.capacity() != capacity) {
        // Each growth at least doubles: a fixed step per chunk would copy
        // the bytes collected so far on every chunk.
        ASSERT_GE(buffer.capacity(), 2 * capacity) << c.name;
        capacity = buffer.capacity();
        ++growths;
      }
    }
    EXPECT_LE(growths, 11u) << c.name;  // 64 KiB to 64 MiB by doubling
    // Doubling keeps the spare room below the bytes held (plus a step).
    EXPECT_LT(buffer.capacity(), 2 * buffer.size() + kStep) << c.name;
  }
}

TEST(ArchiveBufferTest, MovesWithoutCopying) {
  ArchiveBuffer source;
  const std::string content(100000, 'q');
  ASSERT_TRUE(source.Append(content.data(), content.size()));
  const char* bytes = source.data();

  ArchiveBuffer moved(std::move(source));
  EXPECT_EQ(moved.data(), bytes);
  EXPECT_EQ(moved.view(), content);
  EXPECT_EQ(source.size(), 0u);  // NOLINT(bugprone-use-after-move)

  ArchiveBuffer assigned;
  assigned = std::move(moved);
  EXPECT_EQ(assigned.data(), bytes);
  EXPECT_EQ(assigned.view(), content);

  // A moved-from buffer is empty and can be filled again.
  ASSERT_TRUE(moved.Append("abc", 3));  // NOLINT(bugprone-use-after-move)
  EXPECT_EQ(moved.view(), "abc");
  EXPECT_EQ(moved.capacity() % kStep, 0u);
}

}  // namespace
}  // namespace updater::download
