// The camera's prefix code for prediction differences and its neighbour-average predictor,
// shared by the raw decoder and the camera-side encoder so that both reconstruct a plane
// value by value alike. The code is complete: every 12-bit window starts with exactly one
// code word, so one lookup in kWindowTable decodes the next code word's length and what
// its difference adds to the predictor's table index.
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

// The predictor: the truncating average of the value above and the one to the left plus
// the difference, clamped to a sample, is half the sum above + left + 2 x difference,
// rounded down and clamped; as a function of that sum alone it fits a small table.
constexpr int kLargestDifference = 160;
constexpr int kSumBias = 2 * kLargestDifference;  // makes every sum a valid table index
constexpr std::size_t kSumCount = 2 * 255 + 2 * kSumBias + 1;

constexpr uint8_t halvedClamped(int sum) { return uint8_t(sum < 0 ? 0 : sum > 2 * 255 ? 255 : sum / 2); }

constexpr uint8_t reconstructedValue(uint8_t above, uint8_t left, int difference) {
  return halvedClamped(int(above) + int(left) + 2 * difference);
}

constexpr std::array<uint8_t, kSumCount> buildHalvedClampedTable() {
  std::array<uint8_t, kSumCount> table{};
  for (std::size_t i = 0; i < kSumCount; ++i) table[i] = halvedClamped(int(i) - kSumBias);
  return table;
}

struct WindowEntry {
  uint16_t sumOffset;  // 2 x difference + kSumBias
  uint8_t length;      // 0 only if the window began with no code word
};

constexpr std::array<WindowEntry, kWindowSize> buildWindowTable() {
  std::array<WindowEntry, kWindowSize> table{};
  for (const CodeWord& word : kCodeWords) {
    const std::size_t span = std::size_t(1) << (kWindowBits - word.length);
    const std::size_t first = std::size_t(word.bits) * span;
    for (std::size_t i = first; i < first + span; ++i) {
      table[i] = WindowEntry{uint16_t(2 * word.difference + kSumBias), word.length};
    }
  }
  return table;
}

// Both tables in one object, so that a decoding loop addresses them from one register.
struct DecodingTables {
  std::array<WindowEntry, kWindowSize> window;
  // halvedClamped[above + left + 2 x difference + kSumBias] = reconstructedValue(...).
  std::array<uint8_t, kSumCount> halvedClamped;
};
inline constexpr DecodingTables kDecodingTables{buildWindowTable(), buildHalvedClampedTable()};
inline constexpr const std::array<WindowEntry, kWindowSize>& kWindowTable = kDecodingTables.window;
inline constexpr const std::array<uint8_t, kSumCount>& kHalvedClamped = kDecodingTables.halvedClamped;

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

constexpr bool differencesFitTheSumBias() {
  for (const CodeWord& word : kCodeWords) {
    if (word.difference < -kLargestDifference || word.difference > kLargestDifference) return false;
  }
  return true;
}
static_assert(differencesFitTheSumBias(), "every difference must keep the predictor's sum a table index");

// Several code words per lookup: a 12-bit window that starts with a code word holds one or
// more whole code words. kRunTables gives the first kRunWords of them (or as many as there
// are): how many and the bits they take in a 2-byte entry, read on the decoder's chain from
// bits to bits, and apart from it twice their differences (what each adds to the
// predictor's sum) in one 8-byte load, small enough for both to stay in the first-level
// cache.
constexpr int kRunWords = 4;

struct RunEntry {
  uint8_t count;   // 1 to kRunWords
  uint8_t length;  // bits of the `count` words
};

struct RunSums {
  int16_t twiceDifference[kRunWords];  // 0 past the last word
};
static_assert(sizeof(RunSums) == 8, "a run's differences are one 8-byte load");

struct RunTables {
  std::array<RunEntry, kWindowSize> entries;
  std::array<RunSums, kWindowSize> sums;
  // prefixLength[window][j]: the bits of the window's first min(j, count) words.
  std::array<std::array<uint8_t, kRunWords + 1>, kWindowSize> prefixLength;
};

constexpr RunTables buildRunTables() {
  RunTables tables{};
  for (std::size_t window = 0; window < kWindowSize; ++window) {
    RunEntry& entry = tables.entries[window];
    std::array<uint8_t, kRunWords + 1>& prefix = tables.prefixLength[window];
    unsigned used = 0;
    int count = 0;
    while (count < kRunWords) {
      // The window's bits from `used` on, zeros shifted in after its end: the code word
      // found is whole only if it ends inside the window.
      const WindowEntry& found = kWindowTable[(window << used) & (kWindowSize - 1)];
      if (used + found.length > unsigned(kWindowBits)) break;
      used += found.length;
      tables.sums[window].twiceDifference[count] = int16_t(int(found.sumOffset) - kSumBias);
      ++count;
      prefix[std::size_t(count)] = uint8_t(used);
    }
    for (int j = count + 1; j <= kRunWords; ++j) prefix[std::size_t(j)] = uint8_t(used);
    entry.count = uint8_t(count);
    entry.length = uint8_t(used);
  }
  return tables;
}
inline constexpr RunTables kRunTables = buildRunTables();

constexpr bool everyRunStartsWithItsWindowsWord() {
  for (std::size_t window = 0; window < kWindowSize; ++window) {
    const RunEntry& entry = kRunTables.entries[window];
    if (entry.count == 0 || kRunTables.prefixLength[window][1] != kWindowTable[window].length) return false;
  }
  return true;
}
static_assert(everyRunStartsWithItsWindowsWord(), "a run's first code word must be the one its window decodes");

// The value a decoded window entry gives: the same as reconstructedValue with its difference.
inline uint8_t reconstructedValue(uint8_t above, uint8_t left, const WindowEntry& entry) {
  return kHalvedClamped[std::size_t(above) + left + entry.sumOffset];
}

}  // namespace oz::difference_code
