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
// The plain form goes site by site. The lane kernel (noise_filter_lanes.inc), written
// against the shared lane operations of vector_ops.hpp, is compiled twice: sixteen sites at
// once with SSE2, which every build target has, and thirty-two with AVX2. A row's last
// sites, fewer than one vector, and the rows of narrow pictures are filtered in a small
// padded copy of their five source rows, so the same code serves every size. All forms give
// the same bytes (see stage_forms.hpp); vector_forms.hpp chooses one.
#include <immintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "reconstruct/stage_forms.hpp"
#include "reconstruct/stages.hpp"
#include "reconstruct/vector_ops.hpp"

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
const NoiseRuns kNoise4 = {{7, 4}, {39, 5}, {68, 6}, {96, 7}, {124, 8}, {153, 9}, {186, 10}, {231, 11}, {255, 12}};
const NoiseRuns kNoise5 = {{14, 1},  {33, 2},  {57, 3},  {88, 4},  {128, 5},
                           {168, 6}, {199, 7}, {223, 8}, {242, 9}, {255, 10}};
const NoiseRuns kNoise6 = {{20, 2}, {47, 3}, {81, 4}, {123, 5}, {165, 6}, {200, 7}, {228, 8}, {251, 9}, {255, 10}};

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

// A table's values less one (0 stays 0), as the kernel compares them (see
// noise_filter_lanes.inc): its first value and where it changes, levels[i] by changes[i]
// (mod 256).
struct RunSteps {
  uint8_t base;
  int steps;
  uint8_t level[255];
  uint8_t change[255];
};

inline uint8_t lessOne(uint8_t t) { return t == 0 ? 0 : uint8_t(t - 1); }

// Entries past `steps` are zero: a colour with fewer steps than the other in its row pads
// with them.
void stepsOfLessOne(const uint8_t* table, RunSteps& s) {
  s = RunSteps{};
  s.base = lessOne(table[0]);
  for (int v = 1; v < 256; ++v) {
    const uint8_t now = lessOne(table[v]), before = lessOne(table[v - 1]);
    if (now == before) continue;
    s.level[s.steps] = uint8_t(v);
    s.change[s.steps] = uint8_t(now - before);
    ++s.steps;
  }
}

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

// The same floor as the high half of a 16 x 16-bit product, (2 sum) * ceil(2^15 / count)
// / 2^16: the excess of the rounded-up reciprocal adds less than 1/count to the quotient,
// never enough to reach the next integer.
constexpr uint16_t kReciprocals[16] = {0,    32768, 16384, 10923, 8192, 6554, 5462, 4682,
                                       4096, 3641,  3277,  2979,  2731, 2521, 0,    0};
constexpr bool reciprocalMeanIsExact() {
  for (int count = 1; count <= 13; ++count) {
    if (kReciprocals[count] != (32768 + count - 1) / count) return false;
    for (int sum = 0; sum <= 255 * count; ++sum) {
      if ((uint32_t(2 * sum) * kReciprocals[count]) >> 16 != uint32_t(sum / count)) return false;
    }
  }
  return true;
}
static_assert(reciprocalMeanIsExact(), "the reciprocal product must give the integer mean");

// The reciprocals' low and high bytes, for a byte lookup by count in each 16-byte half.
struct ReciprocalBytes {
  uint8_t low[32], high[32];
};
constexpr ReciprocalBytes reciprocalBytes() {
  ReciprocalBytes bytes{};
  for (int i = 0; i < 32; ++i) {
    bytes.low[i] = uint8_t(kReciprocals[i % 16] & 0xFF);
    bytes.high[i] = uint8_t(kReciprocals[i % 16] >> 8);
  }
  return bytes;
}
constexpr ReciprocalBytes kReciprocalBytes = reciprocalBytes();

// ---- SSE2: sixteen sites at a time ---------------------------------------------------------

namespace sse2 {

using Ops = oz::Sse2Ops;
using Vec = Ops::V;
constexpr int32_t kLanes = 16;

// Eight 16-bit sums by their counts, as 16-bit quotients.
inline Vec wordMeans(Vec sums, Vec counts) {
  const Vec z = Ops::zero();
  const auto quarter = [](Vec s, Vec c) {
    return _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(s), _mm_cvtepi32_ps(c)));
  };
  return _mm_packs_epi32(quarter(_mm_unpacklo_epi16(sums, z), _mm_unpacklo_epi16(counts, z)),
                         quarter(_mm_unpackhi_epi16(sums, z), _mm_unpackhi_epi16(counts, z)));
}

// The bytes floor(sum / count), from the even and odd lanes' 16-bit sums and byte counts.
inline Vec meanBytes(Vec evenSums, Vec oddSums, Vec counts) {
  const Vec evenCounts = Ops::and_(counts, Ops::set16(0xFF));
  return Ops::or_(wordMeans(evenSums, evenCounts), Ops::slli16(wordMeans(oddSums, Ops::srli16(counts, 8)), 8));
}

#include "reconstruct/noise_filter_lanes.inc"

}  // namespace sse2

// ---- AVX2: thirty-two sites at a time ------------------------------------------------------

#if OZ_HAS_AVX2_FORM
OZ_BEGIN_AVX2_FUNCTIONS

namespace avx2 {

using Ops = oz::Avx2Ops;
using Vec = Ops::V;
constexpr int32_t kLanes = 32;

// The bytes floor(sum / count) by reciprocal products, the reciprocals' low and high bytes
// looked up by count.
inline Vec meanBytes(Vec evenSums, Vec oddSums, Vec counts) {
  const Vec low = _mm256_shuffle_epi8(Ops::load(kReciprocalBytes.low), counts);
  const Vec high = _mm256_shuffle_epi8(Ops::load(kReciprocalBytes.high), counts);
  const Vec lowByte = Ops::set16(0xFF);
  const Vec evenReciprocals = Ops::or_(Ops::and_(low, lowByte), Ops::slli16(high, 8));
  const Vec oddReciprocals = Ops::or_(Ops::srli16(low, 8), _mm256_andnot_si256(lowByte, high));
  const Vec even = Ops::mulhiu16(Ops::add16(evenSums, evenSums), evenReciprocals);
  const Vec odd = Ops::mulhiu16(Ops::add16(oddSums, oddSums), oddReciprocals);
  return Ops::or_(even, Ops::slli16(odd, 8));
}

#include "reconstruct/noise_filter_lanes.inc"

}  // namespace avx2

OZ_END_AVX2_FUNCTIONS
#endif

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

// ---- plain: one site at a time, straight from the rule -------------------------------------

namespace {
namespace plain {

void filterRows(uint8_t* destination, const oz::mosaic::MosaicRows& source, const uint8_t* thresholds, int32_t width,
                int32_t height) {
  const std::ptrdiff_t w = width;
  for (std::ptrdiff_t r = 2; r + 2 < height; ++r) {
    for (std::ptrdiff_t c = 2; c + 2 < w; ++c) {
      const int v = source.at(r, c, width);
      const bool green = (r & 1) == (c & 1);
      const uint8_t* table = thresholds + (green ? 256 : (r & 1) ? 512 : 0);  // blue rows are even
      const int t = table[v];
      int sum = v, count = 1;
      const auto take = [&](std::ptrdiff_t dr, std::ptrdiff_t dc) {
        const int u = source.at(r + dr, c + dc, width);
        if (u - v < t && v - u < t) sum += u, ++count;
      };
      for (const std::ptrdiff_t dr : {-2, 0, 2})
        for (const std::ptrdiff_t dc : {-2, 0, 2})
          if (dr != 0 || dc != 0) take(dr, dc);
      if (green) {
        for (const std::ptrdiff_t dr : {-1, 1})
          for (const std::ptrdiff_t dc : {-1, 1}) take(dr, dc);
      }
      destination[r * w + c] = uint8_t(sum / count);
    }
  }
}

}  // namespace plain
}  // namespace

namespace oz::mosaic {

MosaicRows flippedAndShifted(const uint8_t* mosaic, int32_t width, int32_t height) {
  const std::ptrdiff_t w = width;
  return {mosaic + (std::ptrdiff_t(height) - 1) * w + 1, -w, true};
}

int32_t noiseFilterIn(VectorForm form, uint8_t* destination, const MosaicRows& source, const uint8_t* thresholds,
                      int32_t width, int32_t height, LevelCounts* counts) {
  if (width <= 0 || height <= 0) return OZIMAGE_OK;
  if (uint64_t(width) * uint64_t(height) > SIZE_MAX) return OZIMAGE_NO_MEMORY;
  copyBorder(destination, source, width, height);
  const auto filter = [&]() -> int32_t {  // the rows it counted
    if (width < 5 || height < 5) return 0;
#if OZ_HAS_AVX2_FORM
    if (form == VectorForm::kAvx2) return ::avx2::filterRows(destination, source, thresholds, width, height, counts);
#endif
    if (form == VectorForm::kPlain) {
      ::plain::filterRows(destination, source, thresholds, width, height);
      return 0;
    }
    return ::sse2::filterRows(destination, source, thresholds, width, height, counts);
  };
  const int32_t counted = filter();
  // The rows that the filter did not count as it went: all of them in the plain form and
  // in pictures too small to filter, else the last ones.
  for (int32_t r = counted; counts && r < counts->rows(); ++r)
    counts->countRow(destination + std::size_t(r) * std::size_t(width), r);
  return OZIMAGE_OK;
}

int32_t noiseFilterIn(VectorForm form, uint8_t* destination, const uint8_t* source, const uint8_t* thresholds,
                      int32_t width, int32_t height, LevelCounts* counts) {
  return noiseFilterIn(form, destination, MosaicRows{source, width, false}, thresholds, width, height, counts);
}

}  // namespace oz::mosaic

int32_t ifn_mosaic_noise_filter(uint8_t* destination, const uint8_t* source, const uint8_t* thresholds, int32_t width,
                                int32_t height) {
  return oz::mosaic::noiseFilterIn(oz::chosenVectorForm(), destination, source, thresholds, width, height);
}
