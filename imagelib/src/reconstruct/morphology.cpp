// 3 x 3 closing and opening of a byte plane (ifn_close3, ifn_open3).
//
// A closing replaces the interior (rows 1..h-2, columns 1..w-2) by the 3 x 3 minimum of the
// 3 x 3 maximum, an opening by the maximum of the minimum. The first pass writes a work
// plane T whose outermost row and column on every side hold the plane's unfiltered values
// (the two-site border copy); the second pass reads only T, so the plane's outermost line on
// every side never changes. Planes with fewer than 3 rows or columns have no interior and
// are returned unchanged without any allocation.
//
// Each 3 x 3 extremum is taken as the extremum over the three rows of the column-wise
// extremum, which is exactly the nine-value extremum; the row work is done in tiles of a
// fixed size so that no allocation is needed beyond T. The chroma stage's AVX2 form does the
// same 32 sites at a time.
#include <cstring>
#include <memory>
#include <new>

#include "reconstruct/chroma_parts.hpp"
#include "reconstruct/raster_size.hpp"
#include "reconstruct/stages.hpp"
#include "reconstruct/vector_ops.hpp"

namespace oz::chroma {
namespace {

constexpr int kTile = 512;

struct Min {
  static uint8_t pick(uint8_t a, uint8_t b) { return a < b ? a : b; }
#if OZ_HAS_AVX2_FORM
  OZ_WITH_AVX2 static __m256i pick(__m256i a, __m256i b) { return _mm256_min_epu8(a, b); }
#endif
};
struct Max {
  static uint8_t pick(uint8_t a, uint8_t b) { return a > b ? a : b; }
#if OZ_HAS_AVX2_FORM
  OZ_WITH_AVX2 static __m256i pick(__m256i a, __m256i b) { return _mm256_max_epu8(a, b); }
#endif
};

// out(r, c) = Op over in's 3 x 3 neighbourhood, for the interior only.
template <class Op>
void extremum3x3(uint8_t* out, const uint8_t* in, int32_t width, int32_t height) {
  const std::size_t w = std::size_t(width);
  uint8_t column[kTile + 2];
  for (int32_t r = 1; r + 1 < height; ++r) {
    const uint8_t* above = in + std::size_t(r - 1) * w;
    const uint8_t* here = above + w;
    const uint8_t* below = here + w;
    uint8_t* dst = out + std::size_t(r) * w;
    for (int32_t c0 = 1; c0 + 1 < width; c0 += kTile) {
      const int n = width - 1 - c0 < kTile ? width - 1 - c0 : kTile;
      const uint8_t* a = above + c0 - 1;
      const uint8_t* m = here + c0 - 1;
      const uint8_t* b = below + c0 - 1;
      for (int k = 0; k < n + 2; ++k) column[k] = Op::pick(Op::pick(a[k], m[k]), b[k]);
      uint8_t* d = dst + c0;
      for (int k = 0; k < n; ++k) d[k] = Op::pick(Op::pick(column[k], column[k + 1]), column[k + 2]);
    }
  }
}

#if OZ_HAS_AVX2_FORM
using oz::avx2::loadBytes;
using oz::avx2::storeBytes;

// The same, 32 sites at a time; the last vector of a line overlaps the one before it. Tiles
// too short for one vector take the plain loop.
template <class Op>
OZ_WITH_AVX2 void extremum3x3Wide(uint8_t* out, const uint8_t* in, int32_t width, int32_t height) {
  const std::size_t w = std::size_t(width);
  uint8_t column[kTile + 2];
  for (int32_t r = 1; r + 1 < height; ++r) {
    const uint8_t* above = in + std::size_t(r - 1) * w;
    const uint8_t* here = above + w;
    const uint8_t* below = here + w;
    uint8_t* dst = out + std::size_t(r) * w;
    for (int32_t c0 = 1; c0 + 1 < width; c0 += kTile) {
      const int n = width - 1 - c0 < kTile ? width - 1 - c0 : kTile;
      const uint8_t* a = above + c0 - 1;
      const uint8_t* m = here + c0 - 1;
      const uint8_t* b = below + c0 - 1;
      uint8_t* d = dst + c0;
      if (n < 32) {
        for (int k = 0; k < n + 2; ++k) column[k] = Op::pick(Op::pick(a[k], m[k]), b[k]);
        for (int k = 0; k < n; ++k) d[k] = Op::pick(Op::pick(column[k], column[k + 1]), column[k + 2]);
        continue;
      }
      for (int k = 0; k < n + 2; k += 32) {
        if (k > n + 2 - 32) k = n + 2 - 32;
        storeBytes(column + k, Op::pick(Op::pick(loadBytes(a + k), loadBytes(m + k)), loadBytes(b + k)));
      }
      for (int k = 0; k < n; k += 32) {
        if (k > n - 32) k = n - 32;
        storeBytes(d + k,
                   Op::pick(Op::pick(loadBytes(column + k), loadBytes(column + k + 1)), loadBytes(column + k + 2)));
      }
    }
  }
}
#endif

template <class First, class Second>
void morph(uint8_t* plane, uint8_t* work, int32_t width, int32_t height, Form form) {
  if (width < 3 || height < 3) return;
  ifn_copy_border(work, plane, width, height);
#if OZ_HAS_AVX2_FORM
  if (form == Form::kAvx2) {
    extremum3x3Wide<First>(work, plane, width, height);
    extremum3x3Wide<Second>(plane, work, width, height);
    return;
  }
#else
  (void)form;
#endif
  extremum3x3<First>(work, plane, width, height);
  extremum3x3<Second>(plane, work, width, height);
}

template <class First, class Second>
int32_t morphWithOwnWork(uint8_t* plane, int32_t width, int32_t height) {
  if (width < 3 || height < 3) return OZIMAGE_OK;
  std::size_t bytes;
  if (!oz::rasterBytes(width, height, 1, &bytes)) return OZIMAGE_NO_MEMORY;
  std::unique_ptr<uint8_t[]> work(new (std::nothrow) uint8_t[bytes]);
  if (!work) return OZIMAGE_NO_MEMORY;
  morph<First, Second>(plane, work.get(), width, height, oz::chosenVectorForm());
  return OZIMAGE_OK;
}

}  // namespace

void closeThenOpen(Form form, uint8_t* plane, uint8_t* work, int32_t width, int32_t height) {
  morph<Max, Min>(plane, work, width, height, form);
  morph<Min, Max>(plane, work, width, height, form);
}

}  // namespace oz::chroma

int32_t ifn_open3(uint8_t* plane, int32_t width, int32_t height) {
  return oz::chroma::morphWithOwnWork<oz::chroma::Min, oz::chroma::Max>(plane, width, height);
}

int32_t ifn_close3(uint8_t* plane, int32_t width, int32_t height) {
  return oz::chroma::morphWithOwnWork<oz::chroma::Max, oz::chroma::Min>(plane, width, height);
}
