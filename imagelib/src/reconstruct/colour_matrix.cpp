// Colour correction matrix: maps the camera's red, green and blue responses (bytes 0, 1, 2
// of every pixel) to output colours with one 3 x 3 matrix per capture mode. Each output is
// the sum of the blue, green and red products, added in that order in double precision,
// clamped to 0 .. 255 and truncated; all three outputs come from the same inputs.
//
// The products come from tables of coefficient x byte value built per call with the very
// multiplication a per-pixel form would do, so the bytes are the same as that form's.
// Any matrix is safe: infinities clamp and a NaN sum becomes 0. Non-positive sizes do
// nothing; a picture whose byte count does not fit in size_t is refused with 1.
#include <emmintrin.h>

#include <cstddef>
#include <cstdint>

#include "reconstruct/stages.hpp"

namespace {

// Row-major: output R', G', B' from inputs R, G, B.
const double kMatrixMode0[9] = {1.7041,   -0.40155, -0.30255,  //
                                -0.23144, 1.36373,  -0.13229,  //
                                -0.1077,  -0.25876, 1.36646};
const double kMatrixMode3[9] = {2.49422,  -0.75183, -0.74239,  //
                                -0.61351, 2.17573,  -0.56222,  //
                                -0.29175, -0.37526, 1.66701};
const double kMatrixMode4[9] = {1.6,      -0.30405, -0.21611,  //
                                -0.52959, 2.07176,  -0.54217,  //
                                -0.16178, -0.67914, 1.84092};

// The products of one input value with the three coefficients that multiply it, one per
// output channel, as two pairs: (R', G') and (B', unused).
struct alignas(16) Products {
  double out[4];
};

// Sums one pixel's products in the stated order, clamps to 0 .. 255 (a NaN to 0) and
// truncates; the result holds R', G', B' in bytes 0, 1, 2.
inline uint32_t combine(const Products& red, const Products& green, const Products& blue) {
  const __m128d zero = _mm_setzero_pd();
  const __m128d top = _mm_set1_pd(255.0);
  // Summing from 0.0 would only turn a zero's sign, which the clamp erases; so the blue
  // product starts the sum.
  __m128d rg = _mm_add_pd(_mm_add_pd(_mm_load_pd(blue.out), _mm_load_pd(green.out)), _mm_load_pd(red.out));
  __m128d bx = _mm_add_pd(_mm_add_pd(_mm_load_pd(blue.out + 2), _mm_load_pd(green.out + 2)), _mm_load_pd(red.out + 2));
  // max(s, 0) returns 0 for a NaN s; min(s, 255) then bounds it.
  rg = _mm_min_pd(_mm_max_pd(rg, zero), top);
  bx = _mm_min_pd(_mm_max_pd(bx, zero), top);
  const __m128i words = _mm_unpacklo_epi64(_mm_cvttpd_epi32(rg), _mm_cvttpd_epi32(bx));
  const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(words, words), words);
  return uint32_t(_mm_cvtsi128_si32(bytes));
}

}  // namespace

const double* ifn_colour_matrix_for_mode(int32_t captureMode) {
  switch (captureMode) {
    case 3:
      return kMatrixMode3;
    case 4:
      return kMatrixMode4;
    default:
      return kMatrixMode0;
  }
}

int32_t ifn_colour_matrix(uint8_t* picture, const double* matrix, int32_t rows, int32_t columns) {
  if (rows <= 0 || columns <= 0) return 0;
  const uint64_t pixels = uint64_t(rows) * uint64_t(columns);
  if (pixels > SIZE_MAX / 3) return 1;

  // products[input][value]: input 0 red, 1 green, 2 blue.
  Products products[3][256];
  for (int input = 0; input < 3; ++input) {
    for (int v = 0; v < 256; ++v) {
      Products& p = products[input][v];
      for (int output = 0; output < 3; ++output) p.out[output] = matrix[3 * output + input] * double(v);
      p.out[3] = 0.0;
    }
  }

  uint8_t* pixel = picture;
  for (std::size_t i = 0; i < std::size_t(pixels); ++i, pixel += 3) {
    const uint32_t out = combine(products[0][pixel[0]], products[1][pixel[1]], products[2][pixel[2]]);
    pixel[0] = uint8_t(out);
    pixel[1] = uint8_t(out >> 8);
    pixel[2] = uint8_t(out >> 16);
  }
  return 0;
}
