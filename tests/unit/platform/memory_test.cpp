#include "platform/memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>

namespace updater::platform {
namespace {

// Fills a block with a pattern that tells every byte apart from its
// neighbours, so that a lost or shifted page shows.
void Fill(char* data, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    data[i] = static_cast<char>((i * 131) ^ (i >> 12));
  }
}

bool Holds(const char* data, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] != static_cast<char>((i * 131) ^ (i >> 12))) {
      return false;
    }
  }
  return true;
}

TEST(PageBlock, GrowingKeepsTheBytesAcrossLargePageSizes) {
  PageBlock block;
  std::size_t filled = 0;
  // Sizes below, at and far above a large page, and not page multiples;
  // a second block in between makes in-place growth fail now and then.
  for (const std::size_t size :
       {std::size_t{65536}, std::size_t{131072}, std::size_t{3 << 20},
        std::size_t{(5 << 20) + 17}, std::size_t{64 << 20}}) {
    PageBlock neighbour;
    ASSERT_TRUE(neighbour.Resize(1 << 20));
    ASSERT_TRUE(block.Resize(size)) << size;
    ASSERT_EQ(block.size(), size);
    ASSERT_TRUE(Holds(block.data(), filled)) << "after growing to " << size;
    Fill(block.data(), size);
    filled = size;
  }
  ASSERT_TRUE(block.Resize(1000));
  EXPECT_TRUE(Holds(block.data(), 1000));
}

TEST(PageBlock, MovesAndReleases) {
  PageBlock a;
  ASSERT_TRUE(a.Resize(4 << 20));
  Fill(a.data(), 4 << 20);
  PageBlock b(std::move(a));
  EXPECT_EQ(a.data(), nullptr);
  EXPECT_TRUE(Holds(b.data(), 4 << 20));
  PageBlock c;
  ASSERT_TRUE(c.Resize(100));
  c = std::move(b);
  EXPECT_TRUE(Holds(c.data(), 4 << 20));
  ASSERT_TRUE(c.Resize(0));
  EXPECT_EQ(c.data(), nullptr);
  EXPECT_EQ(c.size(), 0u);
  EXPECT_FALSE(c.Resize(~std::size_t{0}));  // no such amount of memory
  EXPECT_EQ(c.data(), nullptr);
}

}  // namespace
}  // namespace updater::platform
