// The camera's prefix code for prediction differences and its neighbour-average predictor,
// shared by the raw decoder and the camera-side encoder so that both reconstruct a plane
// value by value alike. The code is complete: every 12-bit window starts with exactly one
// code word, so one lookup in kWindowTable decodes the next difference and its length.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace oz::difference_code {

struct CodeWord {
  uint16_t bits;  // right-aligned, most significant bit sent first
  uint8_t length;
  int16_t difference;
};

constexpr int kWindowBits = 12;
constexpr std::size_t kWindowSize = std::size_t(1) << kWindowBits;
constexpr std::size_t kWordCount = 25;

// Shortest first: the encoder takes the first of equally good differences.
inline constexpr CodeWord kCodeWords[kWordCount] = {
    {0b00, 2, 0},
    {0b011, 3, -3},
    {0b010, 3, 3},
    {0b101, 3, -6},
    {0b110, 3, 6},
    {0b1000, 4, -9},
    {0b1110, 4, 9},
    {0b10011, 5, -13},
    {0b11110, 5, 13},
    {0b100101, 6, -17},
    {0b111110, 6, 17},
    {0b1001000, 7, -24},
    {0b1111110, 7, 24},
    {0b10010011, 8, -36},
    {0b11111110, 8, 36},
    {0b100100101, 9, -48},
    {0b111111110, 9, 48},
    {0b1001001001, 10, -67},
    {0b1111111110, 10, 67},
    {0b10010010001, 11, -91},
    {0b11111111110, 11, 91},
    {0b100100100001, 12, -133},
    {0b111111111110, 12, 133},
    {0b100100100000, 12, -160},
    {0b111111111111, 12, 160},
};

struct WindowEntry {
  int16_t difference;
  uint8_t length;  // 0 only if the window began with no code word
};

constexpr std::array<WindowEntry, kWindowSize> buildWindowTable() {
  std::array<WindowEntry, kWindowSize> table{};
  for (const CodeWord& word : kCodeWords) {
    const std::size_t span = std::size_t(1) << (kWindowBits - word.length);
    const std::size_t first = std::size_t(word.bits) * span;
    for (std::size_t i = first; i < first + span; ++i) table[i] = WindowEntry{word.difference, word.length};
  }
  return table;
}

inline constexpr std::array<WindowEntry, kWindowSize> kWindowTable = buildWindowTable();

constexpr bool isPrefixFreeAndComplete() {
  std::size_t covered = 0;
  for (const CodeWord& word : kCodeWords) covered += std::size_t(1) << (kWindowBits - word.length);
  if (covered != kWindowSize) return false;
  for (const WindowEntry& entry : kWindowTable) {
    if (entry.length == 0) return false;
  }
  return true;
}
static_assert(isPrefixFreeAndComplete(), "the difference code must give every 12-bit window one code word");

// The value the decoder reconstructs from the plane value above, the one to the left and
// the decoded difference: truncating average, then clamped to a sample.
inline uint8_t reconstructedValue(uint8_t above, uint8_t left, int difference) {
  const int value = ((int(above) + int(left)) >> 1) + difference;
  return uint8_t(value < 0 ? 0 : value > 255 ? 255 : value);
}

}  // namespace oz::difference_code
