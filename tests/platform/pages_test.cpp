// Zeroed memory in pages of its own, on small and on large pages.
#include "platform/pages.h"

#include <cstddef>
#include <cstdint>
#include <gtest/gtest.h>

namespace {

// Sizes below, at and past a large page, whole and not: each mapping starts at a large-page
// boundary, reads zero at both ends and in the middle, takes writes over its whole length, and
// goes again without touching its neighbour (a second mapping kept across the first one's end).
TEST(ZeroLargePages, StartAtALargePageAllZeroAndWritableToTheirEnd) {
  constexpr size_t kLarge = platform::kLargePageBytes;
  for (const size_t bytes : {size_t{1}, size_t{4096}, kLarge - 1, kLarge, kLarge + 4097, 4 * kLarge + 36}) {
    auto* neighbour = static_cast<unsigned char*>(platform::AllocateZeroLargePages(64));
    auto* table = static_cast<unsigned char*>(platform::AllocateZeroLargePages(bytes));
    ASSERT_NE(table, nullptr) << bytes;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(table) % kLarge, 0u) << bytes;
    EXPECT_EQ(table[0], 0) << bytes;
    EXPECT_EQ(table[bytes / 2], 0) << bytes;
    EXPECT_EQ(table[bytes - 1], 0) << bytes;
    for (size_t i = 0; i < bytes; i += 4096)
      table[i] = static_cast<unsigned char>(i / 4096 + 1);
    table[bytes - 1] = 0xA5;
    EXPECT_EQ(table[bytes - 1], 0xA5) << bytes;
    neighbour[63] = 7;
    platform::FreeZeroLargePages(table, bytes);
    EXPECT_EQ(neighbour[63], 7) << bytes;
    platform::FreeZeroLargePages(neighbour, 64);
  }
  EXPECT_EQ(platform::AllocateZeroLargePages(0), nullptr);
  platform::FreeZeroLargePages(nullptr, 0);
}

} // namespace
