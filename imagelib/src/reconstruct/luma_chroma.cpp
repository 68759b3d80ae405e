// Brightness/colour-difference transforms of the chroma noise reduction
// (ifn_to_luma_chroma, ifn_from_luma_chroma) and their planar forms.
//
// Forward: L = 0.25 R + 0.5 G + 0.25 B, D1 = 128 - 0.25 R + 0.5 G - 0.25 B, D2 = 128 + 0.5 R
// - 0.5 B, limited and truncated. The products are exact quarters, so these are the integer
// floors (see chroma_parts.hpp), and with the rounded-up byte average avg(a, b) =
// (a + b + 1) >> 1 they are exactly L = ~avg(avg(~R, ~B), ~G), D1 = avg(~avg(R, B), G),
// D2 = avg(R, ~B) (~ is 255 - x; checked for every pixel value by the tests). Inverse:
// R = L - d1 + d2, G = L + d1, B = L - d1 - d2 with d = D - 128, limited, in 16-bit lanes.
//
// Sixteen pixels at a time (split into and joined from channels by vector_ops.hpp) in the SSE2
// form, 32 in the AVX2 form; the plain form and the last pixels of a run use the per-pixel
// forms.

#include <cstddef>

#include "reconstruct/chroma_parts.hpp"
#include "reconstruct/raster_size.hpp"
#include "reconstruct/stages.hpp"
#include "reconstruct/vector_ops.hpp"

namespace oz::chroma {
namespace {

using oz::sse2::join3;
using oz::sse2::loadBytes;
using oz::sse2::split3;
using oz::sse2::storeBytes;

inline void forward16(__m128i r, __m128i g, __m128i b, __m128i& l, __m128i& d1, __m128i& d2) {
  const __m128i ones = _mm_set1_epi8(char(0xFF));
  l = _mm_xor_si128(_mm_avg_epu8(_mm_avg_epu8(_mm_xor_si128(r, ones), _mm_xor_si128(b, ones)), _mm_xor_si128(g, ones)),
                    ones);
  d1 = _mm_avg_epu8(_mm_xor_si128(_mm_avg_epu8(r, b), ones), g);
  d2 = _mm_avg_epu8(r, _mm_xor_si128(b, ones));
}

// R, G, B of 8 pixels in 16-bit lanes, limited to bytes by the caller's pack.
inline void inverse8(__m128i l, __m128i d1, __m128i d2, __m128i& r, __m128i& g, __m128i& b) {
  const __m128i diff = _mm_sub_epi16(d2, d1);  // d2 - d1
  r = _mm_add_epi16(l, diff);
  g = _mm_sub_epi16(_mm_add_epi16(l, d1), _mm_set1_epi16(128));
  b = _mm_sub_epi16(_mm_add_epi16(l, _mm_set1_epi16(256)), _mm_add_epi16(d1, d2));
}

inline void inverse16(__m128i l, __m128i d1, __m128i d2, __m128i& r, __m128i& g, __m128i& b) {
  const __m128i zero = _mm_setzero_si128();
  __m128i r0, g0, b0, r1, g1, b1;
  inverse8(_mm_unpacklo_epi8(l, zero), _mm_unpacklo_epi8(d1, zero), _mm_unpacklo_epi8(d2, zero), r0, g0, b0);
  inverse8(_mm_unpackhi_epi8(l, zero), _mm_unpackhi_epi8(d1, zero), _mm_unpackhi_epi8(d2, zero), r1, g1, b1);
  r = _mm_packus_epi16(r0, r1);
  g = _mm_packus_epi16(g0, g1);
  b = _mm_packus_epi16(b0, b1);
}

#if OZ_HAS_AVX2_FORM
// The AVX2 form: 32 pixels at a time, each 128-bit half splitting and joining its own 16
// pixels (vector_ops.hpp).
using oz::avx2::join3;
using oz::avx2::split3;

OZ_WITH_AVX2 inline void forwardWide(__m256i r, __m256i g, __m256i b, __m256i& l, __m256i& d1, __m256i& d2) {
  const __m256i ones = _mm256_set1_epi8(char(0xFF));
  l = _mm256_xor_si256(
      _mm256_avg_epu8(_mm256_avg_epu8(_mm256_xor_si256(r, ones), _mm256_xor_si256(b, ones)), _mm256_xor_si256(g, ones)),
      ones);
  d1 = _mm256_avg_epu8(_mm256_xor_si256(_mm256_avg_epu8(r, b), ones), g);
  d2 = _mm256_avg_epu8(r, _mm256_xor_si256(b, ones));
}

OZ_WITH_AVX2 inline void inverseHalf(__m256i l, __m256i d1, __m256i d2, __m256i& r, __m256i& g, __m256i& b) {
  const __m256i diff = _mm256_sub_epi16(d2, d1);
  r = _mm256_add_epi16(l, diff);
  g = _mm256_sub_epi16(_mm256_add_epi16(l, d1), _mm256_set1_epi16(128));
  b = _mm256_sub_epi16(_mm256_add_epi16(l, _mm256_set1_epi16(256)), _mm256_add_epi16(d1, d2));
}

OZ_WITH_AVX2 inline void inverseWide(__m256i l, __m256i d1, __m256i d2, __m256i& r, __m256i& g, __m256i& b) {
  const __m256i zero = _mm256_setzero_si256();
  __m256i r0, g0, b0, r1, g1, b1;
  inverseHalf(_mm256_unpacklo_epi8(l, zero), _mm256_unpacklo_epi8(d1, zero), _mm256_unpacklo_epi8(d2, zero), r0, g0,
              b0);
  inverseHalf(_mm256_unpackhi_epi8(l, zero), _mm256_unpackhi_epi8(d1, zero), _mm256_unpackhi_epi8(d2, zero), r1, g1,
              b1);
  r = _mm256_packus_epi16(r0, r1);
  g = _mm256_packus_epi16(g0, g1);
  b = _mm256_packus_epi16(b0, b1);
}

// Returns the number of pixels done (a multiple of 32), as pictureFromWide.
OZ_WITH_AVX2 std::size_t lumaChromaPlanesWide(uint8_t* l, uint8_t* d1, uint8_t* d2, const uint8_t* rgb,
                                              std::size_t pixels) {
  std::size_t k = 0;
  for (; k + 32 <= pixels; k += 32) {
    __m256i r, g, b, vl, v1, v2;
    split3(rgb + 3 * k, r, g, b);
    forwardWide(r, g, b, vl, v1, v2);
    oz::avx2::storeBytes(l + k, vl);
    oz::avx2::storeBytes(d1 + k, v1);
    oz::avx2::storeBytes(d2 + k, v2);
  }
  return k;
}

#endif

#if OZ_HAS_AVX2_FORM
OZ_WITH_AVX2 std::size_t pictureFromWide(uint8_t* rgb, const uint8_t* l, const uint8_t* d1, const uint8_t* d2,
                                         std::size_t pixels) {
  std::size_t k = 0;
  for (; k + 32 <= pixels; k += 32) {
    __m256i r, g, b;
    inverseWide(oz::avx2::loadBytes(l + k), oz::avx2::loadBytes(d1 + k), oz::avx2::loadBytes(d2 + k), r, g, b);
    join3(rgb + 3 * k, r, g, b);
  }
  return k;
}
#endif

}  // namespace

void lumaChromaPlanes(Form form, uint8_t* l, uint8_t* d1, uint8_t* d2, const uint8_t* rgb, std::size_t pixels) {
  std::size_t k = 0;
#if OZ_HAS_AVX2_FORM
  if (form == Form::kAvx2) k = lumaChromaPlanesWide(l, d1, d2, rgb, pixels);
#else
  (void)form;
#endif
  for (; form != Form::kPlain && k + 16 <= pixels; k += 16) {
    __m128i r, g, b, vl, v1, v2;
    split3(rgb + 3 * k, r, g, b);
    forward16(r, g, b, vl, v1, v2);
    storeBytes(l + k, vl);
    storeBytes(d1 + k, v1);
    storeBytes(d2 + k, v2);
  }
  for (; k < pixels; ++k) {
    const uint8_t* p = rgb + 3 * k;
    l[k] = lumaOf(p[0], p[1], p[2]);
    d1[k] = diff1Of(p[0], p[1], p[2]);
    d2[k] = diff2Of(p[0], p[2]);
  }
}

void pictureFromPlanes(Form form, uint8_t* rgb, const uint8_t* l, const uint8_t* d1, const uint8_t* d2,
                       std::size_t pixels) {
  std::size_t k = 0;
#if OZ_HAS_AVX2_FORM
  if (form == Form::kAvx2) k = pictureFromWide(rgb, l, d1, d2, pixels);
#endif
  for (; form != Form::kPlain && k + 16 <= pixels; k += 16) {
    __m128i r, g, b;
    inverse16(loadBytes(l + k), loadBytes(d1 + k), loadBytes(d2 + k), r, g, b);
    join3(rgb + 3 * k, r, g, b);
  }
  for (; k < pixels; ++k) pixelFromLumaChroma(rgb + 3 * k, l[k], d1[k], d2[k]);
}

}  // namespace oz::chroma

void ifn_to_luma_chroma(uint8_t* destination, const uint8_t* source, int32_t width, int32_t height) {
  using namespace oz::chroma;
  std::size_t bytes;
  if (!oz::rasterBytes(width, height, 3, &bytes)) return;  // no such picture can exist
  const std::size_t pixels = bytes / 3;
  std::size_t k = 0;
  const bool vectors = oz::chosenVectorForm() != oz::VectorForm::kPlain;
  for (; vectors && k + 16 <= pixels; k += 16) {
    __m128i r, g, b, l, d1, d2;
    split3(source + 3 * k, r, g, b);
    forward16(r, g, b, l, d1, d2);
    join3(destination + 3 * k, l, d1, d2);
  }
  for (; k < pixels; ++k) {
    const uint8_t* p = source + 3 * k;
    uint8_t* out = destination + 3 * k;
    const uint8_t r = p[0], g = p[1], b = p[2];
    out[0] = lumaOf(r, g, b);
    out[1] = diff1Of(r, g, b);
    out[2] = diff2Of(r, b);
  }
}

void ifn_from_luma_chroma(uint8_t* destination, const uint8_t* source, int32_t width, int32_t height) {
  using namespace oz::chroma;
  std::size_t bytes;
  if (!oz::rasterBytes(width, height, 3, &bytes)) return;  // no such picture can exist
  const std::size_t pixels = bytes / 3;
  std::size_t k = 0;
  const bool vectors = oz::chosenVectorForm() != oz::VectorForm::kPlain;
  for (; vectors && k + 16 <= pixels; k += 16) {
    __m128i l, d1, d2, r, g, b;
    split3(source + 3 * k, l, d1, d2);
    inverse16(l, d1, d2, r, g, b);
    join3(destination + 3 * k, r, g, b);
  }
  for (; k < pixels; ++k) {
    const uint8_t* p = source + 3 * k;
    pixelFromLumaChroma(destination + 3 * k, p[0], p[1], p[2]);
  }
}
