// Black and white level stretch of the mosaic, in place: the four positions of the 2 x 2
// filter cell (k = 2 * (row % 2) + column % 2) each get a dark point and a bright point from
// a histogram of the top three quarters of the rows, and every sample is mapped through its
// position's table, which sends the dark point to 0 and the bright point to 245. The two
// green positions share the mean of their gains; when any gain exceeds 16 (a flat or
// nearly flat histogram, an infinite gain included) all gains become 1 and only the dark
// points are subtracted.
//
// Size rule: any width and height. The histogram walks 2 x 2 cells and skips the sites a
// cell lacks at an odd right or bottom edge (nothing is wrapped into the next row or read
// past the end); the mapping covers every site by its own position. Non-positive sizes
// do nothing. The result is 0, or 1 for a size whose byte count does not fit in size_t or
// when there is no memory for the pair tables (the mosaic is then left as it was).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include "reconstruct/stages.hpp"

namespace {

// Counters as wide as the mosaic can be long, so no count can overflow.
using Histogram = std::size_t[256];

// Counts one mosaic row into the histograms of its even and odd columns. Neighbouring
// sites often share a level, so alternate column pairs go to two copies of each histogram
// (summed later), which keeps increments of one counter from queueing behind each other.
void countRow(const uint8_t* row, int32_t width, Histogram* even, Histogram* odd) {
  int32_t c = 0;
  for (; c + 3 < width; c += 4) {
    ++even[0][row[c]];
    ++odd[0][row[c + 1]];
    ++even[1][row[c + 2]];
    ++odd[1][row[c + 3]];
  }
  for (; c + 1 < width; c += 2) {
    ++even[0][row[c]];
    ++odd[0][row[c + 1]];
  }
  if (c < width) ++even[0][row[c]];
}

// One past the level at which the count from below reaches `limit`.
int darkPoint(const Histogram& histogram, double limit) {
  int v = 0;
  std::size_t seen = 0;
  while (double(seen) < limit && v < 256) seen += histogram[v++];
  return v;
}

// One below the level at which the count from above reaches `limit`; level 0 is never
// counted, so the walk ends at 0.
int brightPoint(const Histogram& histogram, double limit) {
  int v = 255;
  std::size_t seen = 0;
  while (double(seen) < limit && v > 0) seen += histogram[v--];
  return v;
}

void buildMapping(uint8_t* table, int dark, double gain) {
  for (int v = 0; v < 256; ++v) {
    double y = (v / 255.0 - dark / 255.0) * gain;
    // Written so that a NaN would land on 0 rather than reach the integer conversion.
    y = y > 0.0 ? y : 0.0;
    y = y < 1.0 ? y : 1.0;
    table[v] = uint8_t(int(255.0 * y + 0.5));
  }
}

// A table that maps both sites of a 2 x 2 cell's row with one lookup: indexed by the two
// bytes as a 16-bit word in memory order.
void buildPairs(uint16_t* pairs, const uint8_t* even, const uint8_t* odd) {
  constexpr bool kFirstByteLow = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;
  const uint8_t* lowTable = kFirstByteLow ? even : odd;
  const uint8_t* highTable = kFirstByteLow ? odd : even;
  for (int high = 0; high < 256; ++high) {
    uint16_t* row = pairs + 256 * high;
    const int mappedHigh = highTable[high] << 8;
    for (int low = 0; low < 256; ++low) row[low] = uint16_t(mappedHigh | lowTable[low]);
  }
}

void mapRow(uint8_t* row, int32_t width, const uint16_t* pairs, const uint8_t* even) {
  int32_t c = 0;
  for (; c + 1 < width; c += 2) {
    uint16_t cell;
    std::memcpy(&cell, row + c, 2);
    cell = pairs[cell];
    std::memcpy(row + c, &cell, 2);
  }
  if (c < width) row[c] = even[row[c]];
}

}  // namespace

int32_t ifn_level_stretch(uint8_t* mosaic, double brightFraction, double darkFraction, int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return OZIMAGE_OK;
  const uint64_t sites = uint64_t(width) * uint64_t(height);
  if (sites > SIZE_MAX) return OZIMAGE_NO_MEMORY;
  const std::size_t w = std::size_t(width);

  // Each position holds a quarter of the sites of the three quarters of the rows counted.
  const double brightCount = double(sites) * brightFraction * 0.1875;
  const double darkCount = double(sites) * darkFraction * 0.1875;

  // Two copies per position, summed into the first.
  Histogram histograms[4][2] = {};
  const int64_t countedRows = int64_t(3) * height / 4;
  for (int64_t r = 0; r < countedRows; r += 2) {
    const uint8_t* top = mosaic + std::size_t(r) * w;
    countRow(top, width, histograms[0], histograms[1]);
    if (r + 1 < height) countRow(top + w, width, histograms[2], histograms[3]);
  }
  for (auto& copies : histograms) {
    for (int v = 0; v < 256; ++v) copies[0][v] += copies[1][v];
  }

  int dark[4];
  double gain[4];
  double largest = 0.1;
  for (int k = 0; k < 4; ++k) {
    dark[k] = darkPoint(histograms[k][0], darkCount);
    const int span = brightPoint(histograms[k][0], brightCount) - dark[k];
    // A flat position has no span: its gain is infinite, which sends all gains to 1 below.
    gain[k] = span == 0 ? std::numeric_limits<double>::infinity() : 245.0 / span;
    if (gain[k] > largest) largest = gain[k];
  }
  // The two greens share one gain so that they stay matched.
  const double greenGain = (gain[0] + gain[3]) / 2.0;
  gain[0] = greenGain;
  gain[3] = greenGain;
  if (largest > 16.0) {
    for (double& g : gain) g = 1.0;
  }

  uint8_t tables[4][256];
  for (int k = 0; k < 4; ++k) buildMapping(tables[k], dark[k], gain[k]);
  // Pair tables for even rows (positions 0, 1) and odd rows (2, 3).
  std::unique_ptr<uint16_t[]> pairs(new (std::nothrow) uint16_t[2 * 65536]);
  if (!pairs) return OZIMAGE_NO_MEMORY;
  buildPairs(pairs.get(), tables[0], tables[1]);
  buildPairs(pairs.get() + 65536, tables[2], tables[3]);

  for (int32_t r = 0; r < height; ++r) {
    const int parity = r % 2;
    mapRow(mosaic + std::size_t(r) * w, width, pairs.get() + 65536 * parity, tables[2 * parity]);
  }
  return OZIMAGE_OK;
}
