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
#include <cstring>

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

using ProductTables = Products[3][256];  // [input: red, green, blue][value]

// One pixel's three sums, in the stated order, truncated to 32-bit lanes (R', G', B', 0).
// min(255, s) bounds a sum from above and passes a NaN on; the conversion turns a NaN or a
// sum beyond the int range into INT_MIN, and the saturating packs of the caller turn every
// negative lane into 0. Together: clamp to 0 .. 255 and truncate, a NaN giving 0.
inline __m128i pixelSums(const ProductTables& products, const uint8_t* pixel) {
  const Products& red = products[0][pixel[0]];
  const Products& green = products[1][pixel[1]];
  const Products& blue = products[2][pixel[2]];
  const __m128d top = _mm_set1_pd(255.0);
  // Summing from 0.0 would only turn a zero's sign, which the clamp erases; so the blue
  // product starts the sum.
  __m128d rg = _mm_add_pd(_mm_add_pd(_mm_load_pd(blue.out), _mm_load_pd(green.out)), _mm_load_pd(red.out));
  __m128d bx = _mm_add_pd(_mm_add_pd(_mm_load_pd(blue.out + 2), _mm_load_pd(green.out + 2)), _mm_load_pd(red.out + 2));
  rg = _mm_min_pd(top, rg);
  bx = _mm_min_pd(top, bx);
  return _mm_unpacklo_epi64(_mm_cvttpd_epi32(rg), _mm_cvttpd_epi32(bx));
}

// Two pixels at once, both read before either is written; `b` may be `a`.
inline void convertPair(const ProductTables& products, uint8_t* a, uint8_t* b) {
  const __m128i words = _mm_packs_epi32(pixelSums(products, a), pixelSums(products, b));
  const __m128i bytes = _mm_packus_epi16(words, words);
  // x86 keeps lane 0 in the lowest byte, which memcpy puts first.
  const uint32_t first = uint32_t(_mm_cvtsi128_si32(bytes));
  const uint32_t second = uint32_t(_mm_cvtsi128_si32(_mm_srli_si128(bytes, 4)));
  std::memcpy(a, &first, 3);
  std::memcpy(b, &second, 3);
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

  ProductTables products;
  for (int input = 0; input < 3; ++input) {
    for (int v = 0; v < 256; ++v) {
      Products& p = products[input][v];
      for (int output = 0; output < 3; ++output) p.out[output] = matrix[3 * output + input] * double(v);
      p.out[3] = 0.0;
    }
  }

  const std::size_t n = std::size_t(pixels);
  uint8_t* pixel = picture;
  std::size_t i = 0;
  for (; i + 2 <= n; i += 2, pixel += 6) convertPair(products, pixel, pixel + 3);
  if (i < n) convertPair(products, pixel, pixel);
  return 0;
}
