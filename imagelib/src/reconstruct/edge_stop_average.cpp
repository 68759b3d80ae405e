// Edge-stopped averaging of a byte plane along rows and columns (ifn_edge_stop_average).
//
// Each output pixel is the integer mean of its source value and of the values met on four
// walks (up, down, left, right) of at most n steps. A walk tests the edge value of the site
// it stands on against the centre's edge value b before it steps on (it stops when the
// difference exceeds the threshold t), so it always takes the first neighbour and includes
// the site where the edge value changes. A pixel closer than n to a side of the plane takes
// no walk toward that side, so no walk ever leaves the plane, whatever its size; a run
// length of 0 or less, a negative threshold, or a run at least as long as both sides leave
// the plane as it is.
//
// The plain form steps every walk with 32-bit sums, as do all forms for runs longer than
// 15 and for planes narrower than 16 columns. On planes at least 32 wide the AVX2 form is
// the running-mask form (see wideAverage below). Otherwise the SSE2 form
// (edge_stop_average_lanes.inc, 16 lanes) decides each walk of a block of lanes from the
// extremes of the edge values it would test: a lane whose values all lie within b +- t
// takes the whole walk as one box sum, the others are stepped together through every step
// of the walk (a stepped lane stops taking values at its first failed test; a fixed number
// of steps costs less than the mispredicted branches of an early end). The extremes come from windows of n-1 rows kept
// in a ring and of n-1 columns of the current row; the box sums from running column sums over n rows (a ring of n+2
// rows) and from prefix sums of the current row. Counts stay below 64; every quotient is a single-precision product
// with a reciprocal just above 1 / count (see Reciprocals), found once per block for both planes. The work memory
// (about 6n + 20 bytes per column for two planes) is allocated per call; when it cannot be had, the call runs the plain
// form instead, which gives the same bytes.

#include <cstring>
#include <memory>
#include <new>

#include "reconstruct/chroma_parts.hpp"
#include "reconstruct/raster_size.hpp"
#include "reconstruct/stages.hpp"
#include "reconstruct/vector_ops.hpp"

namespace oz::chroma {
namespace {

constexpr int kFastRunLimit = 15;
constexpr int kMaxCount = 4 * kFastRunLimit + 1;
static_assert(kMaxCount * 255 < 65536, "a lane's count fits a byte and its sum 16 bits");
// Zero columns on each side of the copied rows: at least the longest walk, and a whole
// number of pairs so that the copies keep the columns' parity.
constexpr int32_t kAveragingMargin = 64;

struct AveragingJob {
  uint8_t* const* destinations;
  const uint8_t* const* sources;
  const uint8_t* edges;
  int t, n;
  int32_t width, height;
};

// Byte offsets of the work memory of one call (each a multiple of 64); bytes == 0 when it
// would not fit the address space.
struct AveragingLayout {
  std::size_t windows, upSums, rows, prefix, allowed, bytes;
  std::size_t rowBytes;       // one copied row with its margins
  std::size_t prefixEntries;  // one parity of one row's prefix sums
};

AveragingLayout averagingLayout(int lanes, int planes, int n, int32_t width) {
  const uint64_t w = uint64_t(width);
  const uint64_t positions = (w + uint64_t(lanes) - 1) / uint64_t(lanes);
  const uint64_t rowBytes = (w + 31) / 32 * 32 + 2 * kAveragingMargin + 64;
  auto round = [](uint64_t v) { return (v + 63) / 64 * 64; };
  AveragingLayout l{};
  uint64_t at = 0;
  auto take = [&](uint64_t bytes) {
    const uint64_t start = at;
    at += round(bytes);
    return start;
  };
  const uint64_t windows = take(2 * uint64_t(n + 1) * w);
  const uint64_t upSums = take(uint64_t(n + 2) * uint64_t(planes) * 2 * positions * uint64_t(lanes / 2) * 2);
  const uint64_t rows = take(uint64_t(planes + 3) * rowBytes);
  const uint64_t prefixEntries = rowBytes / 2 + uint64_t(lanes);
  const uint64_t prefix = take(uint64_t(planes) * 2 * prefixEntries * 2);
  const uint64_t allowed = take(positions * 2 * uint64_t(lanes));
  if (at > uint64_t(SIZE_MAX / 2)) return l;
  l = {std::size_t(windows), std::size_t(upSums), std::size_t(rows),     std::size_t(prefix),
       std::size_t(allowed), std::size_t(at),     std::size_t(rowBytes), std::size_t(prefixEntries)};
  return l;
}

// ---- SSE2: sixteen lanes ----------------------------------------------------------------

namespace sse2 {

using Ops = oz::Sse2Ops;
using Vec = Ops::V;
constexpr int kLanes = 16;

// Prefix sums of `bytes` bytes of a row (a multiple of kLanes): even[m] = sum of bytes
// 0 .. 2m-1, odd[m] = sum of bytes 0 .. 2m, wrapping.
inline void pairPrefix(uint16_t* even, uint16_t* odd, const uint8_t* row, int32_t bytes) {
  const Vec low = Ops::set16(0x00FF);
  Vec carry = Ops::zero();
  for (int32_t q = 0; q < bytes; q += kLanes) {
    const Vec v = Ops::load(row + q);
    const Vec first = Ops::and_(v, low);
    const Vec pair = Ops::add16(first, Ops::srli16(v, 8));
    Vec through = Ops::add16(pair, _mm_slli_si128(pair, 2));
    through = Ops::add16(through, _mm_slli_si128(through, 4));
    through = Ops::add16(through, _mm_slli_si128(through, 8));
    through = Ops::add16(through, carry);
    const Vec before = Ops::sub16(through, pair);
    Ops::store(even + q / 2, before);
    Ops::store(odd + q / 2, Ops::add16(before, first));
    carry = _mm_shufflehi_epi16(through, 0xFF);
    carry = _mm_unpackhi_epi64(carry, carry);
  }
}

// Quotients by products with a reciprocal of the count just above 1 / count:
// r = (1 + 2^-17) / c rounded lies in (1 / c, (1 + 2^-16) / c), so the rounded product x r
// is at least x / c (exact quotients are kept) and exceeds it by less than x 2^-16 / c < 1 / c
// for x < 2^16, less than the distance of a non-whole x / c from the next whole number. The
// reciprocals of a block's counts serve both planes: even lanes' low and high four, then
// the odd lanes'.
struct Reciprocals {
  __m128 of[4];
};

inline Reciprocals reciprocalsOf(Vec counts) {
  const Vec z = Ops::zero();
  const __m128 k = _mm_set1_ps(1.0f + 1.0f / 131072.0f);
  const Vec even = Ops::and_(counts, Ops::set16(0xFF)), odd = Ops::srli16(counts, 8);
  auto of = [&](Vec c) { return _mm_div_ps(k, _mm_cvtepi32_ps(c)); };
  return {{of(_mm_unpacklo_epi16(even, z)), of(_mm_unpackhi_epi16(even, z)), of(_mm_unpacklo_epi16(odd, z)),
           of(_mm_unpackhi_epi16(odd, z))}};
}

// Eight 16-bit sums by their counts' reciprocals, as 16-bit quotients.
inline Vec wordMeans(Vec sums, __m128 low, __m128 high) {
  const Vec z = Ops::zero();
  auto quarter = [](Vec s, __m128 r) { return _mm_cvttps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(s), r)); };
  return _mm_packs_epi32(quarter(_mm_unpacklo_epi16(sums, z), low), quarter(_mm_unpackhi_epi16(sums, z), high));
}

// The bytes floor(sum / count), from the even and odd lanes' 16-bit sums.
inline Vec meanBytes(Vec evenSums, Vec oddSums, const Reciprocals& r) {
  return Ops::or_(wordMeans(evenSums, r.of[0], r.of[1]), Ops::slli16(wordMeans(oddSums, r.of[2], r.of[3]), 8));
}

#include "reconstruct/edge_stop_average_lanes.inc"

}  // namespace sse2

// The plain form: every allowed walk is stepped, one pixel at a time.
void steppedAverage(uint8_t* const* destinations, const uint8_t* const* sources, int planes, const uint8_t* edges,
                    int t, int32_t n, int32_t width, int32_t height) {
  const std::size_t w = std::size_t(width);
  const std::ptrdiff_t stride = std::ptrdiff_t(width);
  for (int32_t i = 0; i < height; ++i) {
    const bool up = i >= n, down = int64_t(i) + n <= int64_t(height) - 1;
    for (int32_t j = 0; j < width; ++j) {
      const std::size_t at = std::size_t(i) * w + std::size_t(j);
      const int b = edges[at];
      uint32_t sum[2] = {sources[0][at], planes > 1 ? sources[1][at] : 0u};
      uint32_t count = 1;
      auto walk = [&](std::ptrdiff_t dir) {
        const uint8_t* e = edges + at;
        std::ptrdiff_t offset = 0;
        for (int32_t s = 0; s < n; ++s, offset += dir) {
          const int d = b - e[offset];
          if (d > t || -d > t) return;
          for (int k = 0; k < planes; ++k) sum[k] += sources[k][std::ptrdiff_t(at) + offset + dir];
          ++count;
        }
      };
      if (up) walk(-stride);
      if (down) walk(stride);
      if (j >= n) walk(-1);
      if (int64_t(j) + n <= int64_t(width) - 1) walk(1);
      for (int k = 0; k < planes; ++k) destinations[k][at] = uint8_t(sum[k] / count);
    }
  }
}

#if OZ_HAS_AVX2_FORM
// AVX2 form, 32 lanes (columns j0 .. j0+31) at a time, reading the planes in place: every
// walk is stepped with a running mask (once a lane fails a test it takes nothing more), so
// there are no window extremes and no prefix sums. The 16-bit sums wrap: `all` adds the
// masked bytes as words (even lane + 256 x odd lane) and `odd` adds the odd lanes alone, so
// the even lanes' sum is all - 256 x odd, exact because every true sum is below 2^16. Blocks
// whose row walks could reach outside the plane read a zero-padded copy of their columns
// instead, with the lanes that may not walk that way masked off from the start. Needs
// width >= 32 and n <= kFastRunLimit.
constexpr int kWideMargin = 16;  // columns copied each side of a block near a side, >= n

template <int Planes>
struct WideLanes {
  __m256i all[std::size_t(Planes)], odd[std::size_t(Planes)];
  __m256i count;     // u8
  __m256i lo, span;  // lane passes a test when (e - lo) mod 256 <= span
};

// One step of a walk: the edge value at e decides, the source values at p[k] are taken.
template <int Planes>
OZ_WITH_AVX2 inline void wideStep(WideLanes<Planes>& L, __m256i& bad, const uint8_t* e, const uint8_t* const* p,
                                  std::ptrdiff_t offset) {
  bad = _mm256_or_si256(bad, _mm256_subs_epu8(_mm256_sub_epi8(oz::avx2::loadBytes(e), L.lo), L.span));
  const __m256i take = _mm256_cmpeq_epi8(bad, _mm256_setzero_si256());
  L.count = _mm256_sub_epi8(L.count, take);
  __asm__("" : "+x"(L.count));
  for (int k = 0; k < Planes; ++k) {
    const __m256i v = _mm256_and_si256(oz::avx2::loadBytes(p[k] + offset), take);
    L.all[k] = _mm256_add_epi16(L.all[k], v);
    L.odd[k] = _mm256_add_epi16(L.odd[k], _mm256_srli_epi16(v, 8));
    // Keeps the sums a chain of adds: regrouped, they spill every step's terms to memory.
    __asm__("" : "+x"(L.all[k]), "+x"(L.odd[k]));
  }
}

// A walk from the edge row e (lane 0 at column j0) in steps of `stride`; `bad` starts with
// the lanes that may not take it.
template <int Planes, int Run>
OZ_WITH_AVX2 inline void wideWalk(WideLanes<Planes>& L, __m256i bad, const uint8_t* e, const uint8_t* const* p,
                                  std::ptrdiff_t stride, int runtimeRun) {
  const int n = Run ? Run : runtimeRun;
  for (int s = 0; s < n; ++s) wideStep(L, bad, e + s * stride, p, (s + 1) * stride);
}

// Lanes of out = sum / count, for 16 words of sums, as the product with a reciprocal of
// the count (low and high halves) just above 1 / count: r = (1 + 2^-17) / c rounded lies in
// (1 / c, (1 + 2^-16) / c), so the rounded product x r is at least x / c (exact quotients are
// kept) and exceeds it by less than x 2^-16 / c < 1 / c for x < 2^16, less than the distance
// of a non-whole x / c from the next whole number.
OZ_WITH_AVX2 inline __m256i wideQuotient(__m256i sum, const __m256 (&reciprocal)[2]) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256 lo = _mm256_cvtepi32_ps(_mm256_unpacklo_epi16(sum, zero));
  const __m256 hi = _mm256_cvtepi32_ps(_mm256_unpackhi_epi16(sum, zero));
  return _mm256_packs_epi32(_mm256_cvttps_epi32(_mm256_mul_ps(lo, reciprocal[0])),
                            _mm256_cvttps_epi32(_mm256_mul_ps(hi, reciprocal[1])));
}

OZ_WITH_AVX2 inline __m256 wideReciprocal(__m256i count) {
  return _mm256_div_ps(_mm256_set1_ps(1.0f + 1.0f / 131072.0f), _mm256_cvtepi32_ps(count));
}

template <int Planes, int Run>
OZ_WITH_AVX2 void wideAverage(uint8_t* const* destinations, const uint8_t* const* sources, const uint8_t* edges, int t,
                              int runtimeRun, int32_t width, int32_t height) {
  const int n = Run ? Run : runtimeRun;
  const std::ptrdiff_t w = width;
  const __m256i zero = _mm256_setzero_si256();
  const __m256i all = _mm256_set1_epi8(char(0xFF));
  const __m256i words = _mm256_set1_epi16(0x00FF);
  const __m256i tv = _mm256_set1_epi8(char(uint8_t(t)));
  // Columns j0 - kWideMargin .. j0 + 32 + kWideMargin of one row, for blocks near a side.
  constexpr int kPadded = 32 + 2 * kWideMargin;
  uint8_t padded[std::size_t(Planes) + 1][kPadded];
  uint8_t allowed[2][32];
  for (int32_t i = 0; i < height; ++i) {
    const bool up = i >= n, down = int64_t(i) + n <= int64_t(height) - 1;
    for (int32_t j0 = 0; j0 < width; j0 += 32) {
      if (j0 > width - 32) j0 = width - 32;  // the last block overlaps the one before
      const std::ptrdiff_t at = std::ptrdiff_t(i) * w + j0;
      WideLanes<Planes> L;
      const __m256i b = oz::avx2::loadBytes(edges + at);
      L.lo = _mm256_subs_epu8(b, tv);
      L.span = _mm256_sub_epi8(_mm256_adds_epu8(b, tv), L.lo);
      L.count = _mm256_set1_epi8(1);
      const uint8_t* p[std::size_t(Planes)];
      for (int k = 0; k < Planes; ++k) {
        p[k] = sources[k] + at;
        const __m256i v = oz::avx2::loadBytes(p[k]);
        L.all[k] = v;
        L.odd[k] = _mm256_srli_epi16(v, 8);
      }
      if (up) wideWalk<Planes, Run>(L, zero, edges + at, p, -w, n);
      if (down) wideWalk<Planes, Run>(L, zero, edges + at, p, w, n);
      // Row walks: in place when every load stays inside the row, else from the padded copy.
      if (n < width) {
        const uint8_t* re = edges + at;
        const uint8_t* rp[std::size_t(Planes)];
        for (int k = 0; k < Planes; ++k) rp[k] = p[k];
        __m256i leftBad = zero, rightBad = zero;
        if (j0 < kWideMargin || int64_t(j0) + 32 + kWideMargin > int64_t(width)) {
          const int32_t first = j0 - kWideMargin;
          const int32_t from = first < 0 ? 0 : first;
          const int32_t to = first + kPadded < width ? first + kPadded : width;
          const std::ptrdiff_t row = std::ptrdiff_t(i) * w;
          for (int k = 0; k <= Planes; ++k) {
            const uint8_t* plane = k < Planes ? sources[k] : edges;
            std::memset(padded[k], 0, kPadded);
            std::memcpy(padded[k] + (from - first), plane + row + from, std::size_t(to - from));
          }
          for (int x = 0; x < 32; ++x) {
            const int32_t j = j0 + x;
            allowed[0][x] = uint8_t(j >= n ? 0xFF : 0);
            allowed[1][x] = uint8_t(int64_t(j) + n <= int64_t(width) - 1 ? 0xFF : 0);
          }
          leftBad = _mm256_xor_si256(oz::avx2::loadBytes(allowed[0]), all);
          rightBad = _mm256_xor_si256(oz::avx2::loadBytes(allowed[1]), all);
          re = padded[std::size_t(Planes)] + kWideMargin;
          for (int k = 0; k < Planes; ++k) rp[k] = padded[k] + kWideMargin;
        }
        wideWalk<Planes, Run>(L, leftBad, re, rp, -1, n);
        wideWalk<Planes, Run>(L, rightBad, re, rp, 1, n);
      }
      __m256 count[2][2];  // reciprocals of the even, odd lanes' counts; low, high halves
      const __m256i countEven = _mm256_and_si256(L.count, words), countOdd = _mm256_srli_epi16(L.count, 8);
      count[0][0] = wideReciprocal(_mm256_unpacklo_epi16(countEven, zero));
      count[0][1] = wideReciprocal(_mm256_unpackhi_epi16(countEven, zero));
      count[1][0] = wideReciprocal(_mm256_unpacklo_epi16(countOdd, zero));
      count[1][1] = wideReciprocal(_mm256_unpackhi_epi16(countOdd, zero));
      for (int k = 0; k < Planes; ++k) {
        const __m256i even = _mm256_sub_epi16(L.all[k], _mm256_slli_epi16(L.odd[k], 8));
        const __m256i q =
            _mm256_or_si256(wideQuotient(even, count[0]), _mm256_slli_epi16(wideQuotient(L.odd[k], count[1]), 8));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(destinations[k] + at), q);
      }
    }
  }
}
#endif
}  // namespace

void edgeStopAverage(Form form, uint8_t* const* destinations, const uint8_t* const* sources, int planes,
                     const uint8_t* edges, int32_t threshold, int32_t runLength, int32_t width, int32_t height) {
  if (runLength <= 0 || threshold < 0 || (runLength >= width && runLength >= height)) {
    std::size_t bytes;
    if (!oz::rasterBytes(width, height, 1, &bytes)) return;
    for (int k = 0; k < planes; ++k) std::memcpy(destinations[k], sources[k], bytes);
    return;
  }
  const int t = threshold > 255 ? 255 : threshold;
  const AveragingJob job{destinations, sources, edges, t, runLength, width, height};
  bool done = false;
  if (runLength <= kFastRunLimit && form != Form::kPlain) {
#if OZ_HAS_AVX2_FORM
    if (form == Form::kAvx2 && width >= 32) {
      if (planes == 2 && runLength == 10) {  // the pipeline's run
        wideAverage<2, 10>(destinations, sources, edges, t, runLength, width, height);
      } else if (planes == 2) {
        wideAverage<2, 0>(destinations, sources, edges, t, runLength, width, height);
      } else {
        wideAverage<1, 0>(destinations, sources, edges, t, runLength, width, height);
      }
      return;
    }
#endif
    if (!done && width >= sse2::kLanes) {
      done = planes == 2 && runLength == 10 ? sse2::averageRows<2, 10>(job)
             : planes == 2                  ? sse2::averageRows<2, 0>(job)
                                            : sse2::averageRows<1, 0>(job);
    }
  }
  if (!done) steppedAverage(destinations, sources, planes, edges, t, runLength, width, height);
}

}  // namespace oz::chroma

void ifn_edge_stop_average(uint8_t* destination, const uint8_t* source, const uint8_t* edges, int32_t threshold,
                           int32_t runLength, int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return;
  oz::chroma::edgeStopAverage(oz::chosenVectorForm(), &destination, &source, 1, edges, threshold, runLength, width,
                              height);
}
