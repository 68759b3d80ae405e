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
// do nothing. The result is 0, or 1 for a size whose byte count does not fit in size_t
// (the mosaic is then left as it was). The step needs no memory beyond its tables on the
// stack, so it cannot run out of it.
//
// The driver stretches the noise filter's output where the filter left it, into the
// mosaic (levelStretchInto): the bytes are those of a copy followed by a stretch in place.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#include "reconstruct/stages.hpp"

namespace {

// Neighbouring sites of one position (two columns apart) often share a level, and
// increments of one counter queue behind each other; so each position counts into
// kCopies sub-tables in turn (column 2i into copy i mod kCopies), summed at the end.
// Sub-tables hold 32-bit counters (twice as many fit in the first-level cache) and are
// emptied into the totals before any of them could overflow. They lie 64 bytes more than
// a whole kilobyte apart: at a distance of a multiple of 4 KiB, an increment of one
// level in one sub-table would wait for the same level's increment in another (the
// processor matches stores with loads by the low 12 address bits first), and the
// neighbouring columns of the two positions mostly do hold the same level.
constexpr int kCopies = 4;
using Histogram = std::size_t[256];
struct RowCounts {
  // even columns' copies at 2i, odd columns' at 2i + 1
  uint32_t copies[2 * kCopies][256 + 16];
};

void countRow(const uint8_t* row, int32_t width, RowCounts& counts) {
  int32_t c = 0;
  for (; c + 2 * kCopies <= width; c += 2 * kCopies) {
    for (int i = 0; i < 2 * kCopies; ++i) ++counts.copies[i][row[c + i]];
  }
  for (; c < width; ++c) ++counts.copies[c % 2][row[c]];
}

void emptyInto(RowCounts& counts, Histogram& even, Histogram& odd) {
  for (int i = 0; i < kCopies; ++i)
    for (int v = 0; v < 256; ++v) {
      even[v] += counts.copies[2 * i][v];
      odd[v] += counts.copies[2 * i + 1][v];
    }
  std::memset(&counts, 0, sizeof counts);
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

// Eight sites a step, each through its column's table from the first-level cache; the
// lookups of a step are independent, so they overlap. (A table of site pairs would halve
// the lookups, but its 128 KiB per row parity cost more to fill than a camera picture's
// lookups save, and it lives in the second-level cache.)
void mapRow(uint8_t* out, const uint8_t* in, int32_t width, const uint8_t* even, const uint8_t* odd) {
  int32_t c = 0;
  for (; c + 8 <= width; c += 8) {
    uint8_t block[8];
    for (int i = 0; i < 8; i += 2) {
      block[i] = even[in[c + i]];
      block[i + 1] = odd[in[c + i + 1]];
    }
    std::memcpy(out + c, block, 8);
  }
  for (; c + 1 < width; c += 2) {
    const uint8_t first = even[in[c]], second = odd[in[c + 1]];
    out[c] = first;
    out[c + 1] = second;
  }
  if (c < width) out[c] = even[in[c]];
}

}  // namespace

namespace oz::mosaic {

int32_t levelStretchInto(uint8_t* destination, const uint8_t* source, double brightFraction, double darkFraction,
                         int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return OZIMAGE_OK;
  const uint64_t sites = uint64_t(width) * uint64_t(height);
  if (sites > SIZE_MAX) return OZIMAGE_NO_MEMORY;
  const std::size_t w = std::size_t(width);

  // Each position holds a quarter of the sites of the three quarters of the rows counted.
  const double brightCount = double(sites) * brightFraction * 0.1875;
  const double darkCount = double(sites) * darkFraction * 0.1875;

  // A row adds at most `width` to the sub-tables of its parity, so this many row pairs
  // keep every 32-bit counter below 2^31 between two emptyings.
  const int64_t pairsPerEmptying = std::max<int64_t>(1, INT32_MAX / int64_t(width));
  Histogram histograms[4] = {};
  RowCounts evenRows{}, oddRows{};
  const int64_t countedRows = int64_t(3) * height / 4;
  int64_t pairs = 0;
  for (int64_t r = 0; r < countedRows; r += 2) {
    const uint8_t* top = source + std::size_t(r) * w;
    countRow(top, width, evenRows);
    if (r + 1 < height) countRow(top + w, width, oddRows);
    if (++pairs == pairsPerEmptying) {
      emptyInto(evenRows, histograms[0], histograms[1]);
      emptyInto(oddRows, histograms[2], histograms[3]);
      pairs = 0;
    }
  }
  emptyInto(evenRows, histograms[0], histograms[1]);
  emptyInto(oddRows, histograms[2], histograms[3]);

  int dark[4];
  double gain[4];
  double largest = 0.1;
  for (int k = 0; k < 4; ++k) {
    dark[k] = darkPoint(histograms[k], darkCount);
    const int span = brightPoint(histograms[k], brightCount) - dark[k];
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
  for (int32_t r = 0; r < height; ++r) {
    const int parity = r % 2;
    const std::size_t row = std::size_t(r) * w;
    mapRow(destination + row, source + row, width, tables[2 * parity], tables[2 * parity + 1]);
  }
  return OZIMAGE_OK;
}

}  // namespace oz::mosaic

int32_t ifn_level_stretch(uint8_t* mosaic, double brightFraction, double darkFraction, int32_t width, int32_t height) {
  return oz::mosaic::levelStretchInto(mosaic, mosaic, brightFraction, darkFraction, width, height);
}
