// Mosaic noise filter: each site of the raw mosaic becomes the floor of the mean of itself
// and those same-colour neighbours that lie strictly within its threshold, the threshold
// being looked up by the site's own value in its colour's table.
//
// Layout as the driver leaves it: green at (even, even) and (odd, odd), blue at
// (even row, odd column), red at (odd row, even column). Blue and red sites look at the
// eight sites two steps away; green sites also at their four diagonal neighbours.
//
// Size rule: the destination receives every site. Rows 0, 1, h-2, h-1 and columns 0, 1,
// w-2, w-1 are copies of the source (ifn_copy_border); the filtered sites are the rows and
// columns 2 .. size-3, so a neighbour is never further out than the border and nothing
// outside the w x h plane is read or written. Pictures smaller than 5 in either direction
// are all border. Non-positive sizes do nothing. Source and destination must not overlap.
//
// Sixteen sites are filtered at once with SSE2, which every build target has. A row's
// last sites, fewer than sixteen, and the rows of pictures narrower than 20 are filtered
// in a small padded copy of their five source rows, so the same code serves every size.
#include <emmintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "reconstruct/stages.hpp"

namespace {

// The sensor's noise grows with brightness in steps: each source table is a list of runs,
// each run giving the last sample value it covers and its noise level.
struct NoiseRun {
  uint8_t last;
  uint8_t level;
};
using NoiseRuns = NoiseRun[10];

const NoiseRuns kNoise1 = {{4, 0},   {51, 1},  {145, 2}, {181, 3}, {203, 4},
                           {219, 5}, {232, 6}, {244, 7}, {254, 8}, {255, 9}};
const NoiseRuns kNoise2 = {{51, 1},  {117, 2}, {153, 3}, {178, 4}, {197, 5},
                           {213, 6}, {226, 7}, {239, 8}, {249, 9}, {255, 10}};
const NoiseRuns kNoise3 = {{22, 1},  {77, 2},  {131, 3}, {165, 4}, {189, 5},
                           {207, 6}, {223, 7}, {236, 8}, {247, 9}, {255, 10}};
const NoiseRuns kNoise4 = {{7, 4},    {39, 5},   {68, 6},   {96, 7},  {124, 8},
                           {153, 9},  {186, 10}, {231, 11}, {255, 12}};
const NoiseRuns kNoise5 = {{14, 1},  {33, 2},  {57, 3},  {88, 4},  {128, 5},
                           {168, 6}, {199, 7}, {223, 8}, {242, 9}, {255, 10}};
const NoiseRuns kNoise6 = {{20, 2},   {47, 3},  {81, 4},  {123, 5}, {165, 6},
                           {200, 7},  {228, 8}, {251, 9}, {255, 10}};

struct ThresholdSource {
  const NoiseRuns* runs;
  double factor;
};

// Writes 256 thresholds: level * factor + 0.5, truncated. Every table ends with a run
// up to 255, which ends the walk.
void expandThresholds(uint8_t* thresholds, const ThresholdSource& source) {
  int value = 0;
  for (const NoiseRun& run : *source.runs) {
    const uint8_t threshold = uint8_t(int(double(run.level) * source.factor + 0.5));
    for (; value <= run.last; ++value) thresholds[value] = threshold;
    if (run.last == 255) break;
  }
}

constexpr int32_t kLanes = 16;
// A padded window: two columns on either side of sixteen sites.
constexpr int32_t kWindow = kLanes + 4;

// The floor of sum / count with count 1 .. 13 and sum <= 255 * count, in single precision,
// four lanes per division. It is exact: a non-integral quotient lies at least 1/13 from an
// integer, while the rounding error of one division of such small integers is below
// 3315 * 2^-24.
constexpr bool floatMeanIsExact() {
  for (int count = 1; count <= 13; ++count) {
    for (int sum = 0; sum <= 255 * count; ++sum) {
      if (int(float(sum) / float(count)) != sum / count) return false;
    }
  }
  return true;
}
static_assert(floatMeanIsExact(), "single precision must give the integer mean");

// The thresholds of a row's sites in sixteen lanes whose even and odd lanes belong to the
// row's two colours (the first lane is an even column). A table is evaluated as a step
// function: its first entry plus, for each level where it changes, the change wherever the
// sample has reached that level. Byte arithmetic wraps, so this gives any table exactly; the
// sensor tables have at most nine steps.
struct RowThresholds {
  __m128i base;
  __m128i nearMask;  // 0xFF in green lanes: only green sites take the diagonal neighbours
  int steps;
  __m128i level[255];
  __m128i change[255];
};

// Lists where a 256-entry table changes: levels[i], by changes[i] (mod 256).
int tableSteps(const uint8_t* table, uint8_t* levels, uint8_t* changes) {
  int steps = 0;
  for (int v = 1; v < 256; ++v) {
    if (table[v] == table[v - 1]) continue;
    levels[steps] = uint8_t(v);
    changes[steps] = uint8_t(table[v] - table[v - 1]);
    ++steps;
  }
  return steps;
}

inline __m128i alternate(uint8_t even, uint8_t odd) { return _mm_set1_epi16(int16_t(uint16_t(even | odd << 8))); }

void prepareRow(RowThresholds& row, const uint8_t* evenTable, const uint8_t* oddTable, bool evenIsGreen) {
  uint8_t evenLevels[255] = {}, evenChanges[255] = {}, oddLevels[255] = {}, oddChanges[255] = {};
  const int evenSteps = tableSteps(evenTable, evenLevels, evenChanges);
  const int oddSteps = tableSteps(oddTable, oddLevels, oddChanges);
  row.base = alternate(evenTable[0], oddTable[0]);
  row.nearMask = evenIsGreen ? alternate(0xFF, 0) : alternate(0, 0xFF);
  // A colour with fewer steps pads with level 0 and change 0, which adds nothing.
  row.steps = std::max(evenSteps, oddSteps);
  for (int i = 0; i < row.steps; ++i) {
    row.level[i] = alternate(evenLevels[i], oddLevels[i]);
    row.change[i] = alternate(evenChanges[i], oddChanges[i]);
  }
}

inline __m128i load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

struct Gathered {
  __m128i sumLow, sumHigh;  // 16-bit sums of lanes 0-7 and 8-15
  __m128i skipped;          // neighbours left out, per lane
};

// Takes u into the mean where |u - v| < t, without a branch.
inline void gather(Gathered& g, __m128i u, __m128i v, __m128i t) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i difference = _mm_or_si128(_mm_subs_epu8(u, v), _mm_subs_epu8(v, u));
  const __m128i skip = _mm_cmpeq_epi8(_mm_subs_epu8(t, difference), zero);  // t <= |u - v|
  const __m128i kept = _mm_andnot_si128(skip, u);
  g.sumLow = _mm_add_epi16(g.sumLow, _mm_unpacklo_epi8(kept, zero));
  g.sumHigh = _mm_add_epi16(g.sumHigh, _mm_unpackhi_epi8(kept, zero));
  g.skipped = _mm_sub_epi8(g.skipped, skip);
}

inline __m128i quarterMean(__m128i sum16, __m128i count16, bool high) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i sum = high ? _mm_unpackhi_epi16(sum16, zero) : _mm_unpacklo_epi16(sum16, zero);
  const __m128i count = high ? _mm_unpackhi_epi16(count16, zero) : _mm_unpacklo_epi16(count16, zero);
  return _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(sum), _mm_cvtepi32_ps(count)));
}

// Filters the sixteen sites mid[0 .. 15]; the five row pointers are the site's row and the
// rows one and two above and below, each readable from two columns before to two after.
inline void filterSixteen(uint8_t* out, const uint8_t* up2, const uint8_t* up1, const uint8_t* mid,
                          const uint8_t* down1, const uint8_t* down2, const RowThresholds& row) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i v = load(mid);
  __m128i far = row.base;
  for (int i = 0; i < row.steps; ++i) {
    const __m128i reached = _mm_cmpeq_epi8(_mm_max_epu8(v, row.level[i]), v);
    far = _mm_add_epi8(far, _mm_and_si128(reached, row.change[i]));
  }
  const __m128i near = _mm_and_si128(far, row.nearMask);

  Gathered g{_mm_unpacklo_epi8(v, zero), _mm_unpackhi_epi8(v, zero), zero};
  gather(g, load(up2 - 2), v, far);
  gather(g, load(up2), v, far);
  gather(g, load(up2 + 2), v, far);
  gather(g, load(mid - 2), v, far);
  gather(g, load(mid + 2), v, far);
  gather(g, load(down2 - 2), v, far);
  gather(g, load(down2), v, far);
  gather(g, load(down2 + 2), v, far);
  gather(g, load(up1 - 1), v, near);
  gather(g, load(up1 + 1), v, near);
  gather(g, load(down1 - 1), v, near);
  gather(g, load(down1 + 1), v, near);

  const __m128i count = _mm_sub_epi8(_mm_set1_epi8(13), g.skipped);
  const __m128i countLow = _mm_unpacklo_epi8(count, zero);
  const __m128i countHigh = _mm_unpackhi_epi8(count, zero);
  const __m128i low = _mm_packs_epi32(quarterMean(g.sumLow, countLow, false), quarterMean(g.sumLow, countLow, true));
  const __m128i high =
      _mm_packs_epi32(quarterMean(g.sumHigh, countHigh, false), quarterMean(g.sumHigh, countHigh, true));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(low, high));
}

// Filters the sites c .. c + n - 1 (c even, n <= 16) of the row `mid` through a padded copy
// of the five rows' columns c - 2 .. c + 17, as far as they exist.
void filterThroughWindow(uint8_t* out, const uint8_t* mid, std::size_t stride, int32_t width, int32_t c, int32_t n,
                         const RowThresholds& row) {
  uint8_t window[5][kWindow] = {};
  const std::size_t available = std::size_t(std::min(kWindow, width - (c - 2)));
  for (int i = 0; i < 5; ++i) {
    const uint8_t* line = mid + (std::ptrdiff_t(i) - 2) * std::ptrdiff_t(stride);
    std::memcpy(window[i], line + c - 2, available);
  }
  uint8_t filtered[kLanes];
  filterSixteen(filtered, window[0] + 2, window[1] + 2, window[2] + 2, window[3] + 2, window[4] + 2, row);
  std::memcpy(out + c, filtered, std::size_t(n));
}

}  // namespace

void ifn_noise_tables(uint8_t* thresholds, int32_t captureMode) {
  const bool dim = captureMode == 3 || captureMode == 4;
  const ThresholdSource blue = dim ? ThresholdSource{&kNoise4, 1.0} : ThresholdSource{&kNoise1, 1.25};
  const ThresholdSource green = dim ? ThresholdSource{&kNoise5, 1.0} : ThresholdSource{&kNoise2, 1.25};
  const ThresholdSource red = dim ? ThresholdSource{&kNoise6, 1.25} : ThresholdSource{&kNoise3, 1.5};
  expandThresholds(thresholds, blue);
  expandThresholds(thresholds + 256, green);
  expandThresholds(thresholds + 512, red);
}

int32_t ifn_mosaic_noise_filter(uint8_t* destination, const uint8_t* source, const uint8_t* thresholds,
                                int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return 0;
  if (uint64_t(width) * uint64_t(height) > SIZE_MAX) return 1;
  ifn_copy_border(destination, source, width, height);
  if (width < 5 || height < 5) return 0;

  const uint8_t* blue = thresholds;
  const uint8_t* green = thresholds + 256;
  const uint8_t* red = thresholds + 512;
  // Even rows: green on even columns, blue on odd ones; odd rows: red, then green.
  RowThresholds rows[2];
  prepareRow(rows[0], green, blue, true);
  prepareRow(rows[1], red, green, false);

  const std::size_t w = std::size_t(width);
  const int32_t end = width - 2;  // one past the last filtered column
  for (int32_t r = 2; r < height - 2; ++r) {
    const uint8_t* mid = source + std::size_t(r) * w;
    uint8_t* out = destination + std::size_t(r) * w;
    const RowThresholds& row = rows[r % 2];
    int32_t c = 2;
    for (; c + kLanes <= end; c += kLanes) {
      filterSixteen(out + c, mid - 2 * w + c, mid - w + c, mid + c, mid + w + c, mid + 2 * w + c, row);
    }
    if (c < end) filterThroughWindow(out, mid, w, width, c, end - c, row);
  }
  return 0;
}
