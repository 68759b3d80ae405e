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
// mosaic: the bytes are those of a copy followed by a stretch in place. The filter counts
// each row for the histogram as it finishes it (LevelCounts, level_counts.hpp), and the
// stretch takes those counts (levelStretchCountedIn) instead of reading the rows again.
//
// Forms: the plain form maps every site through its table; the vector forms map sixteen
// (SSE2) or thirty-two (AVX2) sites at a time by the straight line that gives the tables'
// bytes (see Line), and through the tables where no line does.
#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#include "reconstruct/stage_forms.hpp"
#include "reconstruct/stages.hpp"
#include "reconstruct/vector_ops.hpp"

namespace {

using Histogram = std::size_t[256];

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

// A position's table is nearly a rounded straight line from its dark point D: entry v is
// clamp((max(v - D, 0) A + R) >> k, 0, 255) for integers A and R (16 bits each) and a
// shift k shared by the four positions, the shift arithmetic (a floor), except at a few
// entries, those where the table's rounding of a half went the other way (a gain with an
// even denominator has exact halves, which the double arithmetic rounds either way) or
// where A is too coarse. Such an entry becomes a patch: its level and the difference
// (mod 256) that the vector forms add where a site holds that level. lineFor first tries
// the slopes A next to gain x 2^k for an R that every entry allows (for each slope, every
// entry bounds R from one or both sides), else takes the nearest slope and R = 2^(k-1)
// with every entry it misses as a patch. So the line and its patches give the table's
// bytes by construction; a table that needs more patches than a line holds (a negative
// gain, say) is mapped through the lookups.
constexpr int kMostPatches = 12;

struct Line {
  int16_t dark, slope, offset;  // D, A, R
  int patches;
  uint8_t patchLevel[kMostPatches], patchDifference[kMostPatches];
};

// The largest k up to 14 at which every gain times 2^k stays in 16 bits, with room for the
// neighbouring slopes; -1 when there is none (a gain not finite or beyond 2^15).
int lineShift(const double* gains) {
  double largest = 0.0;
  for (int k = 0; k < 4; ++k) {
    if (!std::isfinite(gains[k])) return -1;
    largest = std::max(largest, std::fabs(gains[k]));
  }
  int shift = 14;
  while (shift >= 0 && !(largest * std::ldexp(1.0, shift) < 32000.0)) --shift;
  return shift;
}

// The entry of the line (without patches) at level v, as the vector forms compute it.
int lineEntry(const Line& line, int v, int shift) {
  const int32_t sum = int32_t(std::max(v - line.dark, 0)) * line.slope + line.offset;
  return std::clamp(sum >> shift, 0, 255);
}

bool lineFor(const uint8_t* table, int dark, double gain, int shift, Line& line) {
  const int64_t unit = int64_t(1) << shift;
  const int64_t nearest = int64_t(std::floor(gain * double(unit) + 0.5));
  for (const int64_t step : {0, -1, 1, -2, 2}) {
    const int64_t slope = nearest + step;
    if (slope < INT16_MIN || slope > INT16_MAX) continue;
    int64_t lowest = INT16_MIN, highest = INT16_MAX;  // the bounds on R
    for (int v = 0; v < 256; ++v) {
      const int64_t product = int64_t(std::max(v - dark, 0)) * slope, t = table[v];
      if (t > 0) lowest = std::max(lowest, t * unit - product);
      if (t < 255) highest = std::min(highest, (t + 1) * unit - 1 - product);
    }
    if (lowest <= highest) {
      line = {int16_t(dark), int16_t(slope), int16_t(lowest), 0, {}, {}};
      return true;
    }
  }
  if (nearest < INT16_MIN || nearest > INT16_MAX) return false;
  line = {int16_t(dark), int16_t(nearest), int16_t(unit / 2), 0, {}, {}};
  for (int v = 0; v < 256; ++v) {
    const int entry = lineEntry(line, v, shift);
    if (entry == table[v]) continue;
    if (line.patches == kMostPatches) return false;
    line.patchLevel[line.patches] = uint8_t(v);
    line.patchDifference[line.patches] = uint8_t(table[v] - entry);
    ++line.patches;
  }
  return true;
}

// ---- SSE2: sixteen sites at a time -----------------------------------------------------------

namespace sse2 {

using Ops = oz::Sse2Ops;
using Vec = Ops::V;
constexpr int32_t kLanes = 16;

#include "reconstruct/level_stretch_lanes.inc"

}  // namespace sse2

// ---- AVX2: thirty-two sites at a time --------------------------------------------------------

#if OZ_HAS_AVX2_FORM
OZ_BEGIN_AVX2_FUNCTIONS

namespace avx2 {

using Ops = oz::Avx2Ops;
using Vec = Ops::V;
constexpr int32_t kLanes = 32;

#include "reconstruct/level_stretch_lanes.inc"

}  // namespace avx2

OZ_END_AVX2_FUNCTIONS
#endif

// Every row through its parity's tables, or their lines in the given form when all four
// tables have one.
void mapRows(oz::VectorForm form, uint8_t* destination, const uint8_t* source, int32_t width, int32_t height,
             const uint8_t (*tables)[256], const int* dark, const double* gain) {
  const std::size_t w = std::size_t(width);
  Line lines[4];
  const int shift = form == oz::VectorForm::kPlain ? -1 : lineShift(gain);
  bool straight = shift >= 0;
  for (int k = 0; k < 4 && straight; ++k) straight = lineFor(tables[k], dark[k], gain[k], shift, lines[k]);
  if (!straight) {
    for (int32_t r = 0; r < height; ++r) {
      const int parity = r % 2;
      mapRow(destination + std::size_t(r) * w, source + std::size_t(r) * w, width, tables[2 * parity],
             tables[2 * parity + 1]);
    }
    return;
  }
#if OZ_HAS_AVX2_FORM
  if (form == oz::VectorForm::kAvx2) {
    const avx2::LaneLines rowLines[2] = {avx2::laneLines(lines[0], lines[1], shift),
                                         avx2::laneLines(lines[2], lines[3], shift)};
    for (int32_t r = 0; r < height; ++r) {
      const int parity = r % 2;
      avx2::mapRowInLanes(destination + std::size_t(r) * w, source + std::size_t(r) * w, width, rowLines[parity],
                          tables[2 * parity], tables[2 * parity + 1]);
    }
    return;
  }
#endif
  const sse2::LaneLines rowLines[2] = {sse2::laneLines(lines[0], lines[1], shift),
                                       sse2::laneLines(lines[2], lines[3], shift)};
  for (int32_t r = 0; r < height; ++r) {
    const int parity = r % 2;
    sse2::mapRowInLanes(destination + std::size_t(r) * w, source + std::size_t(r) * w, width, rowLines[parity],
                        tables[2 * parity], tables[2 * parity + 1]);
  }
}

}  // namespace

namespace oz::mosaic {

LevelCounts::LevelCounts(int32_t width, int32_t height)
    : width_(std::max(width, 0)),
      rows_(int32_t(std::min<int64_t>(std::max(height, 0), (int64_t(3) * height / 4 + 1) & ~int64_t(1)))) {}

void LevelCounts::emptyCopies() {
  for (int parity = 0; parity < 2; ++parity)
    for (int i = 0; i < 2 * kCopies; ++i)
      for (int v = 0; v < 256; ++v) totals_[2 * parity + i % 2][v] += copies_[parity][i][v];
  std::memset(copies_, 0, sizeof copies_);
  sinceEmptying_ = 0;
}

void LevelCounts::histograms(std::size_t (*levels)[256]) {
  emptyCopies();
  std::memcpy(levels, totals_, sizeof totals_);
}

int32_t levelStretchIn(VectorForm form, uint8_t* destination, const uint8_t* source, double brightFraction,
                       double darkFraction, int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return OZIMAGE_OK;
  if (uint64_t(width) * uint64_t(height) > SIZE_MAX) return OZIMAGE_NO_MEMORY;
  LevelCounts counts(width, height);
  for (int32_t r = 0; r < counts.rows(); ++r) counts.countRow(source + std::size_t(r) * std::size_t(width), r);
  return levelStretchCountedIn(form, destination, source, counts, brightFraction, darkFraction, width, height);
}

int32_t levelStretchCountedIn(VectorForm form, uint8_t* destination, const uint8_t* source, LevelCounts& counts,
                              double brightFraction, double darkFraction, int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return OZIMAGE_OK;
  const uint64_t sites = uint64_t(width) * uint64_t(height);
  if (sites > SIZE_MAX) return OZIMAGE_NO_MEMORY;

  // Each position holds a quarter of the sites of the three quarters of the rows counted.
  const double brightCount = double(sites) * brightFraction * 0.1875;
  const double darkCount = double(sites) * darkFraction * 0.1875;
  Histogram histograms[4];
  counts.histograms(histograms);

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
  mapRows(form, destination, source, width, height, tables, dark, gain);
  return OZIMAGE_OK;
}

}  // namespace oz::mosaic

int32_t ifn_level_stretch(uint8_t* mosaic, double brightFraction, double darkFraction, int32_t width, int32_t height) {
  return oz::mosaic::levelStretchIn(oz::chosenVectorForm(), mosaic, mosaic, brightFraction, darkFraction, width,
                                    height);
}
