// The page hints are advice only: whatever range they are given, unaligned, shorter than a
// page or a large page or spanning several, the memory keeps its contents and stays
// writable.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <memory>

#include "oz/platform.hpp"

namespace {

uint8_t patternAt(std::size_t i) { return uint8_t(i * 131 + 7); }

TEST(PageHints, MemoryKeepsItsContents) {
  constexpr std::size_t kLarge = std::size_t(2) << 20;
  struct Case {
    std::size_t offset, bytes;
  };
  const Case cases[] = {
      {0, 1}, {3, 4096}, {0, kLarge - 1}, {1, kLarge}, {5, 2 * kLarge + 12345}, {4095, 5 * kLarge},
  };
  const struct {
    const char* name;
    void (*hint)(void*, std::size_t) noexcept;
  } hints[] = {{"large pages", oz::platform::preferLargePages}, {"populate", oz::platform::populatePages}};
  for (const auto& h : hints) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << h.name << ", offset " << c.offset << ", " << c.bytes << " bytes");
      std::unique_ptr<uint8_t[]> block(new uint8_t[c.offset + c.bytes]);
      uint8_t* memory = block.get() + c.offset;
      for (std::size_t i = 0; i < c.bytes; ++i) memory[i] = patternAt(i);
      h.hint(memory, c.bytes);
      std::size_t wrong = 0;
      for (std::size_t i = 0; i < c.bytes; ++i) wrong += memory[i] != patternAt(i);
      EXPECT_EQ(wrong, 0u);
      for (std::size_t i = 0; i < c.bytes; ++i) memory[i] = uint8_t(~patternAt(i));
      for (std::size_t i = 0; i < c.bytes; ++i) wrong += memory[i] != uint8_t(~patternAt(i));
      EXPECT_EQ(wrong, 0u);
    }
    h.hint(nullptr, 0);
    h.hint(nullptr, kLarge);
  }
}

}  // namespace
