// Edge strength maps (ifn_edge_map) and the combined map of three planes used by the chroma
// noise reduction.
//
// For rows 2..h-3 and columns 2..w-3 the map holds (|gx| + |gy|) / 26 of the two 5 x 5 kernels
// (horizontal: columns weighted 1,1,1,1,1 / 1,2,2,2,1 / 0 / -(1,2,2,2,1) / -(1,1,1,1,1);
// vertical: the same on rows), limited to 255. The two outermost rows and columns copy the
// source plane instead (the two-site border copy); on planes with fewer than 5 rows or
// columns every site is such a border site, so the map is a copy of the plane.
//
// The kernels are separable into sums of integers, so they are evaluated from column sums
// of five rows and from row differences (any regrouping of integer sums is exact), eight
// columns at a time in 16-bit lanes (|gx| and |gy| stay below 3316; sixteen in the AVX2
// form, one column at a time in the plain form), in tiles of a fixed size so that no
// allocation is needed.
#include <cstddef>
#include <cstring>
#include <initializer_list>

#include "reconstruct/chroma_parts.hpp"
#include "reconstruct/stages.hpp"
#include "reconstruct/vector_ops.hpp"

namespace oz::chroma {
namespace {

constexpr int kTile = 256;
constexpr int kSpan = kTile + 32;  // column values of a tile, with room for vector overrun

using oz::sse2::loadBytes;
using oz::sse2::storeBytes;

// Per-column partial sums of the five rows around r, for the columns of a tile.
struct Columns {
  int16_t five[kSpan];      // rows r-2..r+2
  int16_t weighted[kSpan];  // weights 1, 2, 2, 2, 1
  int16_t outer[kSpan];     // (row r+2 - row r-2) + (row r+1 - row r-1)
  int16_t both[kSpan];      // outer + (row r+1 - row r-1)
};

// Column sums of `plane` around row r for the columns c0-2 .. c0+count+1 (local k is
// column c0 - 2 + k), from local column `from` on, one column at a time. Needs
// 2 <= r <= h-3 and 2 <= c0, c0 + count <= w - 2, count <= kTile.
void columnSumsFrom(Columns& col, const uint8_t* plane, std::size_t w, int32_t r, int32_t c0, int count, int from) {
  const uint8_t* p0 = plane + std::size_t(r - 2) * w + std::size_t(c0 - 2);
  for (int k = from; k < count + 4; ++k) {
    const uint8_t* p = p0 + k;
    const int a = p[0], b = p[w], m = p[2 * w], d = p[3 * w], e = p[4 * w];
    const int middle = b + m + d;
    col.five[k] = int16_t(a + middle + e);
    col.weighted[k] = int16_t(a + 2 * middle + e);
    col.outer[k] = int16_t(e - a + d - b);
    col.both[k] = int16_t(e - a + 2 * (d - b));
  }
}

void columnSumsPlain(Columns& col, const uint8_t* plane, std::size_t w, int32_t r, int32_t c0, int count) {
  columnSumsFrom(col, plane, w, r, c0, count, 0);
}

// The same, eight columns at a time as far as whole vectors go.
void columnSums(Columns& col, const uint8_t* plane, std::size_t w, int32_t r, int32_t c0, int count) {
  const uint8_t* p0 = plane + std::size_t(r - 2) * w + std::size_t(c0 - 2);
  const uint8_t* p1 = p0 + w;
  const uint8_t* p2 = p1 + w;
  const uint8_t* p3 = p2 + w;
  const uint8_t* p4 = p3 + w;
  const int columns = count + 4;
  const __m128i zero = _mm_setzero_si128();
  int k = 0;
  auto widen = [&](const uint8_t* p) {
    return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + k)), zero);
  };
  for (; k + 8 <= columns; k += 8) {
    const __m128i a = widen(p0), b = widen(p1), m = widen(p2), d = widen(p3), e = widen(p4);
    const __m128i middle = _mm_add_epi16(_mm_add_epi16(b, m), d);
    const __m128i five = _mm_add_epi16(_mm_add_epi16(middle, a), e);
    const __m128i inner = _mm_sub_epi16(d, b);
    const __m128i outer = _mm_add_epi16(_mm_sub_epi16(e, a), inner);
    storeBytes(col.five + k, five);
    storeBytes(col.weighted + k, _mm_add_epi16(five, middle));
    storeBytes(col.outer + k, outer);
    storeBytes(col.both + k, _mm_add_epi16(outer, inner));
  }
  columnSumsFrom(col, plane, w, r, c0, count, k);
}

// line[0 .. count-1] = limit(sum over the planes' edge strengths (|gx| + |gy|) / 26), one
// column at a time.
void edgeStrengthsPlain(uint8_t* line, const Columns* cols, int planeCount, int count) {
  for (int x = 0; x < count; ++x) {
    int total = 0;
    for (int p = 0; p < planeCount; ++p) {
      const Columns& col = cols[p];
      const int gx = col.five[x] + col.weighted[x + 1] - col.weighted[x + 3] - col.five[x + 4];
      const int gy = col.outer[x] + col.both[x + 1] + col.both[x + 2] + col.both[x + 3] + col.outer[x + 4];
      total += ((gx < 0 ? -gx : gx) + (gy < 0 ? -gy : gy)) / 26;
    }
    line[x] = uint8_t(total > 255 ? 255 : total);
  }
}

// line[0 .. count-1] = limit(sum over the planes' column sums of their edge strengths).
// gx = five(-2) + weighted(-1) - weighted(+1) - five(+2);
// gy = outer(-2) + both(-1) + both(0) + both(+1) + outer(+2); then (|gx| + |gy|) / 26 as
// (s x 40330) >> 20, exact for s < 2^18 (the sums stay below 6631, so a plane adds at most
// 255 and three planes' total fits a 16-bit lane). Writes whole vectors: line has room.
void edgeStrengths(uint8_t* line, const Columns* cols, int planeCount, int count) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i divisor = _mm_set1_epi16(short(40330));
  for (int x = 0; x < count; x += 16) {
    __m128i total[2] = {zero, zero};
    for (int p = 0; p < planeCount; ++p) {
      const Columns& col = cols[p];
      for (int h = 0; h < 2; ++h) {
        const int at = x + 8 * h;
        const __m128i gx = _mm_sub_epi16(_mm_add_epi16(loadBytes(col.five + at), loadBytes(col.weighted + at + 1)),
                                         _mm_add_epi16(loadBytes(col.weighted + at + 3), loadBytes(col.five + at + 4)));
        const __m128i gy =
            _mm_add_epi16(_mm_add_epi16(_mm_add_epi16(loadBytes(col.outer + at), loadBytes(col.both + at + 1)),
                                        _mm_add_epi16(loadBytes(col.both + at + 2), loadBytes(col.both + at + 3))),
                          loadBytes(col.outer + at + 4));
        const __m128i ax = _mm_max_epi16(gx, _mm_sub_epi16(zero, gx));
        const __m128i ay = _mm_max_epi16(gy, _mm_sub_epi16(zero, gy));
        total[h] = _mm_add_epi16(total[h], _mm_srli_epi16(_mm_mulhi_epu16(_mm_add_epi16(ax, ay), divisor), 4));
      }
    }
    storeBytes(line + x, _mm_packus_epi16(total[0], total[1]));
  }
}

#if OZ_HAS_AVX2_FORM
OZ_WITH_AVX2 inline __m256i widen(const uint8_t* p) {
  return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

// The same sums sixteen columns at a time.
OZ_WITH_AVX2 void columnSumsAvx2(Columns& col, const uint8_t* plane, std::size_t w, int32_t r, int32_t c0, int count) {
  const uint8_t* p0 = plane + std::size_t(r - 2) * w + (c0 - 2);
  const std::size_t w1 = w, w2 = 2 * w, w3 = 3 * w, w4 = 4 * w;
  const int columns = count + 4;
  int k = 0;
  for (; k + 16 <= columns; k += 16) {
    const uint8_t* p = p0 + k;
    const __m256i a = widen(p), b = widen(p + w1), m = widen(p + w2), d = widen(p + w3), e = widen(p + w4);
    const __m256i middle = _mm256_add_epi16(_mm256_add_epi16(b, m), d);
    const __m256i five = _mm256_add_epi16(_mm256_add_epi16(middle, a), e);
    const __m256i inner = _mm256_sub_epi16(d, b);
    const __m256i outer = _mm256_add_epi16(_mm256_sub_epi16(e, a), inner);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(col.five + k), five);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(col.weighted + k), _mm256_add_epi16(five, middle));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(col.outer + k), outer);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(col.both + k), _mm256_add_epi16(outer, inner));
  }
  for (; k < columns; ++k) {
    const uint8_t* p = p0 + k;
    const int a = p[0], b = p[w1], m = p[w2], d = p[w3], e = p[w4];
    const int middle = b + m + d;
    col.five[k] = int16_t(a + middle + e);
    col.weighted[k] = int16_t(a + 2 * middle + e);
    col.outer[k] = int16_t(e - a + d - b);
    col.both[k] = int16_t(e - a + 2 * (d - b));
  }
}

OZ_WITH_AVX2 void edgeStrengthsAvx2(uint8_t* line, const Columns* cols, int planeCount, int count) {
  const __m256i divisor = _mm256_set1_epi16(short(40330));
  for (int x = 0; x < count; x += 32) {
    __m256i total[2] = {_mm256_setzero_si256(), _mm256_setzero_si256()};
    for (int p = 0; p < planeCount; ++p) {
      const Columns& col = cols[p];
      for (int h = 0; h < 2; ++h) {
        const int at = x + 16 * h;
        const __m256i gx = _mm256_sub_epi16(
            _mm256_add_epi16(oz::avx2::loadBytes(col.five + at), oz::avx2::loadBytes(col.weighted + at + 1)),
            _mm256_add_epi16(oz::avx2::loadBytes(col.weighted + at + 3), oz::avx2::loadBytes(col.five + at + 4)));
        const __m256i gy = _mm256_add_epi16(
            _mm256_add_epi16(
                _mm256_add_epi16(oz::avx2::loadBytes(col.outer + at), oz::avx2::loadBytes(col.both + at + 1)),
                _mm256_add_epi16(oz::avx2::loadBytes(col.both + at + 2), oz::avx2::loadBytes(col.both + at + 3))),
            oz::avx2::loadBytes(col.outer + at + 4));
        const __m256i s = _mm256_add_epi16(_mm256_abs_epi16(gx), _mm256_abs_epi16(gy));
        total[h] = _mm256_add_epi16(total[h], _mm256_srli_epi16(_mm256_mulhi_epu16(s, divisor), 4));
      }
    }
    // The pack works within 128-bit halves; the permute puts the columns back in order.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(line + x),
                        _mm256_permute4x64_epi64(_mm256_packus_epi16(total[0], total[1]), 0xD8));
  }
}
#endif

struct EdgeKernels {
  void (*columns)(Columns&, const uint8_t*, std::size_t, int32_t, int32_t, int);
  void (*strengths)(uint8_t*, const Columns*, int, int);
};

EdgeKernels kernelsFor(Form form) {
  if (form == Form::kPlain) return {columnSumsPlain, edgeStrengthsPlain};
#if OZ_HAS_AVX2_FORM
  if (form == Form::kAvx2) return {columnSumsAvx2, edgeStrengthsAvx2};
#endif
  return {columnSums, edgeStrengths};
}

// Interior of the map: limit(sum over the planes (at most 3) of their edge strengths).
void interiorEdges(const EdgeKernels& kernels, uint8_t* map, const uint8_t* const* planes, int planeCount,
                   int32_t width, int32_t height) {
  const std::size_t w = std::size_t(width);
  Columns cols[3] = {};
  uint8_t line[kTile + 32];
  for (int32_t r = 2; r + 2 < height; ++r) {
    for (int32_t c0 = 2; c0 + 2 < width; c0 += kTile) {
      const int count = width - 2 - c0 < kTile ? width - 2 - c0 : kTile;
      for (int p = 0; p < planeCount; ++p) kernels.columns(cols[p], planes[p], w, r, c0, count);
      kernels.strengths(line, cols, planeCount, count);
      std::memcpy(map + std::size_t(r) * w + c0, line, std::size_t(count));
    }
  }
}

}  // namespace

void combinedEdgeMap(Form form, uint8_t* edges, const uint8_t* plane0, const uint8_t* plane1, const uint8_t* plane2,
                     int32_t width, int32_t height) {
  const uint8_t* planes[3] = {plane0, plane1, plane2};
  interiorEdges(kernelsFor(form), edges, planes, 3, width, height);
  // Border sites: the three maps hold the samples themselves there.
  const std::size_t w = std::size_t(width);
  auto combine = [&](std::size_t i) {
    const int sum = plane0[i] + plane1[i] + plane2[i];
    edges[i] = uint8_t(sum > 255 ? 255 : sum);
  };
  for (int32_t r = 0; r < height; ++r) {
    const std::size_t row = std::size_t(r) * w;
    if (r < 2 || r + 2 >= height || width <= 4) {
      for (std::size_t c = 0; c < w; ++c) combine(row + c);
    } else {
      for (std::size_t c : {std::size_t(0), std::size_t(1), w - 2, w - 1}) combine(row + c);
    }
  }
}

}  // namespace oz::chroma

void ifn_edge_map(uint8_t* destination, const uint8_t* source, int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return;
  oz::chroma::interiorEdges(oz::chroma::kernelsFor(oz::chosenVectorForm()), destination, &source, 1, width, height);
  ifn_copy_border(destination, source, width, height);
}
