// The vector operations the stages share, one definition each: unaligned loads and stores
// of 16 and 32 bytes, and the split and join of 16 three-byte pixels in SSE2 registers
// (used by the stages that work on channels sixteen pixels at a time: luma_chroma.cpp,
// adjust_image.cpp). AVX2 operations carry OZ_WITH_AVX2, so that only code built for AVX2
// (and chosen by vector_forms.hpp) calls them.
//
// Four rounds of one byte permutation do the split: a round maps position p of the 48 bytes
// to 2p mod 47 (47 stays), so four rounds take byte 3k + c (pixel k, channel c) to 16c + k.
// The join is four rounds of the inverse permutation.
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "reconstruct/vector_forms.hpp"

namespace oz::sse2 {

inline __m128i loadBytes(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
inline void storeBytes(void* p, __m128i v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }

// Channels 0, 1, 2 of 16 pixels from 48 interleaved bytes.
inline void split3(const uint8_t* in, __m128i& c0, __m128i& c1, __m128i& c2) {
  __m128i x = loadBytes(in), y = loadBytes(in + 16), z = loadBytes(in + 32);
  for (int round = 0; round < 4; ++round) {
    const __m128i nx = _mm_unpacklo_epi8(x, _mm_unpackhi_epi64(y, y));
    const __m128i ny = _mm_unpacklo_epi8(_mm_unpackhi_epi64(x, x), z);
    const __m128i nz = _mm_unpacklo_epi8(y, _mm_unpackhi_epi64(z, z));
    x = nx, y = ny, z = nz;
  }
  c0 = x, c1 = y, c2 = z;
}

// 48 interleaved bytes from channels 0, 1, 2 of 16 pixels.
inline void join3(uint8_t* out, __m128i x, __m128i y, __m128i z) {
  const __m128i even = _mm_set1_epi16(0x00FF);
  for (int round = 0; round < 4; ++round) {
    const __m128i nx = _mm_packus_epi16(_mm_and_si128(x, even), _mm_and_si128(y, even));
    const __m128i ny = _mm_packus_epi16(_mm_and_si128(z, even), _mm_srli_epi16(x, 8));
    const __m128i nz = _mm_packus_epi16(_mm_srli_epi16(y, 8), _mm_srli_epi16(z, 8));
    x = nx, y = ny, z = nz;
  }
  storeBytes(out, x);
  storeBytes(out + 16, y);
  storeBytes(out + 32, z);
}

}  // namespace oz::sse2

#if OZ_HAS_AVX2_FORM
namespace oz::avx2 {

OZ_WITH_AVX2 inline __m256i loadBytes(const void* p) { return _mm256_loadu_si256(static_cast<const __m256i*>(p)); }
OZ_WITH_AVX2 inline void storeBytes(void* p, __m256i v) { _mm256_storeu_si256(static_cast<__m256i*>(p), v); }

}  // namespace oz::avx2
#endif
