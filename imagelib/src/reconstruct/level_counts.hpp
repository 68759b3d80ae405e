// The level stretch's histogram (level_stretch.cpp), kept apart from the stretch so that
// the stage that writes the stretch's input can count each row while it is still in cache
// (the noise filter does, as it writes its rows): the counts of the levels at each of the
// four positions of the 2 x 2 filter cell (k = 2 * (row % 2) + column % 2) over the rows
// the stretch counts, the top three quarters rounded up to a whole pair of rows. Rows may
// be counted in any order and in pieces, as long as every site of those rows is counted
// exactly once.
#pragma once

#include <cstddef>
#include <cstdint>

namespace oz::mosaic {

class LevelCounts {
 public:
  LevelCounts(int32_t width, int32_t height);

  // Rows 0 .. rows() - 1 are counted.
  int32_t rows() const { return rows_; }

  // Sites first .. first + n - 1 of row `row`, at `sites`.
  void count(const uint8_t* sites, int32_t row, int32_t first, int32_t n) {
    reserve(n);
    countReserved(sites, row, first, n);
  }

  // The same in two steps, for a caller that counts a row in many small pieces: reserve
  // makes room for n more sites in the sub-tables, and countReserved then counts at most
  // that many in all.
  void reserve(int32_t n) {
    if (int64_t(n) > int64_t(INT32_MAX) - sinceEmptying_) emptyCopies();
    sinceEmptying_ += n;
  }
  void countReserved(const uint8_t* sites, int32_t row, int32_t first, int32_t n) {
    // Neighbouring sites of one position (two columns apart) often share a level, and
    // increments of one counter queue behind each other; so each position counts into
    // kCopies sub-tables in turn, the even columns' copies at 2i and the odd ones' at
    // 2i + 1 (the copy of site i of a step of eight is i, or its pair's when the step
    // starts at an odd column).
    uint32_t(*const copies)[kCopyEntries] = copies_[row & 1];
    uint32_t* const even = copies[first & 1];
    uint32_t* const odd = copies[1 - (first & 1)];
    int32_t i = 0;
    for (; i + 2 * kCopies <= n; i += 2 * kCopies) {
      for (int k = 0; k < 2 * kCopies; k += 2) {
        ++even[k * kCopyEntries + sites[i + k]];
        ++odd[k * kCopyEntries + sites[i + k + 1]];
      }
    }
    for (; i < n; ++i) ++copies[(first + i) & 1][sites[i]];
  }
  void countRow(const uint8_t* row, int32_t r) { count(row, r, 0, width_); }

  // The four histograms, [k][level], once every row is counted.
  void histograms(std::size_t (*levels)[256]);

 private:
  static constexpr int kCopies = 4;
  // Sub-tables hold 32-bit counters (twice as many fit in the first-level cache) and are
  // emptied into the totals before any of them could overflow. They lie 64 bytes more
  // than a whole kilobyte apart: at a distance of a multiple of 4 KiB, an increment of one
  // level in one sub-table would wait for the same level's increment in another (the
  // processor matches stores with loads by the low 12 address bits first), and the
  // neighbouring columns of the two positions mostly do hold the same level.
  static constexpr int kCopyEntries = 256 + 16;

  void emptyCopies();

  int32_t width_, rows_;
  int64_t sinceEmptying_ = 0;                           // sites counted into the sub-tables since they were emptied
  uint32_t copies_[2][2 * kCopies][kCopyEntries] = {};  // [row % 2][copy][level]
  std::size_t totals_[4][256] = {};
};

}  // namespace oz::mosaic
