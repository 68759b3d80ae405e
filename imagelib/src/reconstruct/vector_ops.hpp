// The vector operations the stages share, one definition each: unaligned loads and stores
// of 16 and 32 bytes, the split and join of 16 three-byte pixels in SSE2 registers and of
// 32 in AVX2 registers (used by the stages that work on channels: luma_chroma.cpp,
// adjust_image.cpp), and Sse2Ops / Avx2Ops, the same set of lane operations at both widths,
// so that a kernel written once against `Ops` is compiled in either form (the noise
// filter's lanes, the adjustment's rows). AVX2 operations carry OZ_WITH_AVX2, so that only
// code built for AVX2 (and chosen by vector_forms.hpp) calls them.
//
// Names: the lane width in bits last (add16: 16-bit lanes); u marks unsigned lanes where
// the instruction has both (maxu8, addsu8: saturating).
//
// Four rounds of one byte permutation do the split: a round maps position p of the 48 bytes
// to 2p mod 47 (47 stays), so four rounds take byte 3k + c (pixel k, channel c) to 16c + k.
// The join is four rounds of the inverse permutation. The AVX2 forms have byte shuffles,
// which pick each channel's bytes directly.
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

// The split and join of 32 pixels, each 128-bit half splitting and joining its own 16 (bytes
// 0 .. 47 in the low halves, 48 .. 95 in the high ones), by byte shuffles: in each half,
// channel c takes from input vector v the bytes 3k + c - 16v of pixels k that lie in it, and
// output vector v takes byte 16v + q from channel (16v + q) mod 3, pixel (16v + q) / 3.
// 0x80 selects zero. Each selection is given for both halves.
struct ByteSelections {
  uint8_t split[3][3][32];  // [channel][input vector]
  uint8_t join[3][3][32];   // [output vector][channel]
};

constexpr ByteSelections makeByteSelections() {
  ByteSelections m{};
  for (int c = 0; c < 3; ++c)
    for (int v = 0; v < 3; ++v)
      for (int i = 0; i < 32; ++i) {
        const int k = i % 16;
        const int from = 3 * k + c - 16 * v;
        m.split[c][v][i] = uint8_t(from >= 0 && from < 16 ? from : 0x80);
        const int at = 16 * v + k;
        m.join[v][c][i] = uint8_t(at % 3 == c ? at / 3 : 0x80);
      }
  return m;
}

inline constexpr ByteSelections kByteSelections = makeByteSelections();

OZ_WITH_AVX2 inline __m256i loadHalves(const uint8_t* p) {
  return _mm256_inserti128_si256(_mm256_castsi128_si256(sse2::loadBytes(p)), sse2::loadBytes(p + 48), 1);
}
OZ_WITH_AVX2 inline void storeHalves(uint8_t* p, __m256i v) {
  sse2::storeBytes(p, _mm256_castsi256_si128(v));
  sse2::storeBytes(p + 48, _mm256_extracti128_si256(v, 1));
}

OZ_WITH_AVX2 inline __m256i selectBytes(__m256i v, const uint8_t* selection) {
  return _mm256_shuffle_epi8(v, loadBytes(selection));
}

OZ_WITH_AVX2 inline __m256i gather3(const __m256i (&in)[3], const uint8_t (&selections)[3][32]) {
  return _mm256_or_si256(_mm256_or_si256(selectBytes(in[0], selections[0]), selectBytes(in[1], selections[1])),
                         selectBytes(in[2], selections[2]));
}

// Channels 0, 1, 2 of 32 pixels from 96 interleaved bytes.
OZ_WITH_AVX2 inline void split3(const uint8_t* in, __m256i& c0, __m256i& c1, __m256i& c2) {
  const __m256i v[3] = {loadHalves(in), loadHalves(in + 16), loadHalves(in + 32)};
  c0 = gather3(v, kByteSelections.split[0]);
  c1 = gather3(v, kByteSelections.split[1]);
  c2 = gather3(v, kByteSelections.split[2]);
}

// 96 interleaved bytes from channels 0, 1, 2 of 32 pixels.
OZ_WITH_AVX2 inline void join3(uint8_t* out, __m256i x, __m256i y, __m256i z) {
  const __m256i c[3] = {x, y, z};
  storeHalves(out, gather3(c, kByteSelections.join[0]));
  storeHalves(out + 16, gather3(c, kByteSelections.join[1]));
  storeHalves(out + 32, gather3(c, kByteSelections.join[2]));
}

}  // namespace oz::avx2
#endif

namespace oz {

struct Sse2Ops {
  using V = __m128i;
  static V zero() { return _mm_setzero_si128(); }
  static V set8(int v) { return _mm_set1_epi8(char(v)); }
  static V set16(short v) { return _mm_set1_epi16(v); }
  static V set32(int32_t v) { return _mm_set1_epi32(v); }
  static V load(const void* p) { return sse2::loadBytes(p); }
  static void store(void* p, V v) { sse2::storeBytes(p, v); }
  // Of memory aligned to the vector's size: the compiler may then fold the load into the
  // instruction that uses it.
  static V loadAligned(const void* p) { return _mm_load_si128(static_cast<const __m128i*>(p)); }
  static void storeAligned(void* p, V v) { _mm_store_si128(static_cast<__m128i*>(p), v); }
  static V and_(V a, V b) { return _mm_and_si128(a, b); }
  static V andnot(V a, V b) { return _mm_andnot_si128(a, b); }  // b without the bits of a
  static V or_(V a, V b) { return _mm_or_si128(a, b); }
  static V xor_(V a, V b) { return _mm_xor_si128(a, b); }
  static V add8(V a, V b) { return _mm_add_epi8(a, b); }
  static V sub8(V a, V b) { return _mm_sub_epi8(a, b); }
  static V addsu8(V a, V b) { return _mm_adds_epu8(a, b); }
  static V subsu8(V a, V b) { return _mm_subs_epu8(a, b); }
  static V maxu8(V a, V b) { return _mm_max_epu8(a, b); }
  static V minu8(V a, V b) { return _mm_min_epu8(a, b); }
  static V cmpeq8(V a, V b) { return _mm_cmpeq_epi8(a, b); }
  static V cmpgt8(V a, V b) { return _mm_cmpgt_epi8(a, b); }
  static V add16(V a, V b) { return _mm_add_epi16(a, b); }
  static V sub16(V a, V b) { return _mm_sub_epi16(a, b); }
  static V min16(V a, V b) { return _mm_min_epi16(a, b); }
  static V max16(V a, V b) { return _mm_max_epi16(a, b); }
  static V abs16(V a) { return _mm_max_epi16(a, _mm_sub_epi16(_mm_setzero_si128(), a)); }
  static V cmpgt16(V a, V b) { return _mm_cmpgt_epi16(a, b); }
  static V mullo16(V a, V b) { return _mm_mullo_epi16(a, b); }
  static V mulhi16(V a, V b) { return _mm_mulhi_epi16(a, b); }
  static V mulhiu16(V a, V b) { return _mm_mulhi_epu16(a, b); }
  static V srli16(V a, int n) { return _mm_srli_epi16(a, n); }
  static V slli16(V a, int n) { return _mm_slli_epi16(a, n); }
  static V srai16(V a, int n) { return _mm_srai_epi16(a, n); }
  static V add32(V a, V b) { return _mm_add_epi32(a, b); }
  static V sub32(V a, V b) { return _mm_sub_epi32(a, b); }
  static V cmpgt32(V a, V b) { return _mm_cmpgt_epi32(a, b); }
  static V srai32(V a, int n) { return _mm_srai_epi32(a, n); }
  static V madd(V a, V b) { return _mm_madd_epi16(a, b); }
  static V unpacklo8(V a, V b) { return _mm_unpacklo_epi8(a, b); }
  // A point that the compiler's regrouping of additions does not cross for `v`: a running
  // sum kept as one chain instead of being regrouped into a tree, whose many partial sums
  // would not fit in the registers and go through memory. It emits no instruction.
  static void keepChain(V& v) { asm("" : "+x"(v)); }
  static V unpackhi8(V a, V b) { return _mm_unpackhi_epi8(a, b); }
  static V unpacklo16(V a, V b) { return _mm_unpacklo_epi16(a, b); }
  static V unpackhi16(V a, V b) { return _mm_unpackhi_epi16(a, b); }
  static V unpacklo32(V a, V b) { return _mm_unpacklo_epi32(a, b); }
  static V packs32(V a, V b) { return _mm_packs_epi32(a, b); }
  static V packus16(V a, V b) { return _mm_packus_epi16(a, b); }
  // Single-precision lanes, four 32-bit lanes to a vector.
  using F = __m128;
  static F setf(float v) { return _mm_set1_ps(v); }
  static F toFloat(V a) { return _mm_cvtepi32_ps(a); }
  static V truncToInt(F a) { return _mm_cvttps_epi32(a); }
  static F mulf(F a, F b) { return _mm_mul_ps(a, b); }
  static F divf(F a, F b) { return _mm_div_ps(a, b); }
  static uint32_t mask(V a) { return uint32_t(_mm_movemask_epi8(a)); }
  static bool any(V a) { return _mm_movemask_epi8(a) != 0; }
  // The vector that starts kBytes (1 .. 15) bytes into `first` followed by `second`.
  template <int kBytes>
  static V following(V first, V second) {
    return _mm_or_si128(_mm_srli_si128(first, kBytes), _mm_slli_si128(second, 16 - kBytes));
  }
};

#if OZ_HAS_AVX2_FORM
// Every operation but `following` works within each 128-bit half, as the AVX2 instructions do.
struct Avx2Ops {
  using V = __m256i;
  OZ_WITH_AVX2 static V zero() { return _mm256_setzero_si256(); }
  OZ_WITH_AVX2 static V set8(int v) { return _mm256_set1_epi8(char(v)); }
  OZ_WITH_AVX2 static V set16(short v) { return _mm256_set1_epi16(v); }
  OZ_WITH_AVX2 static V set32(int32_t v) { return _mm256_set1_epi32(v); }
  OZ_WITH_AVX2 static V load(const void* p) { return avx2::loadBytes(p); }
  OZ_WITH_AVX2 static void store(void* p, V v) { avx2::storeBytes(p, v); }
  OZ_WITH_AVX2 static V loadAligned(const void* p) { return _mm256_load_si256(static_cast<const __m256i*>(p)); }
  OZ_WITH_AVX2 static void storeAligned(void* p, V v) { _mm256_store_si256(static_cast<__m256i*>(p), v); }
  OZ_WITH_AVX2 static V and_(V a, V b) { return _mm256_and_si256(a, b); }
  OZ_WITH_AVX2 static V andnot(V a, V b) { return _mm256_andnot_si256(a, b); }
  OZ_WITH_AVX2 static V or_(V a, V b) { return _mm256_or_si256(a, b); }
  OZ_WITH_AVX2 static V xor_(V a, V b) { return _mm256_xor_si256(a, b); }
  OZ_WITH_AVX2 static V add8(V a, V b) { return _mm256_add_epi8(a, b); }
  OZ_WITH_AVX2 static V sub8(V a, V b) { return _mm256_sub_epi8(a, b); }
  OZ_WITH_AVX2 static V addsu8(V a, V b) { return _mm256_adds_epu8(a, b); }
  OZ_WITH_AVX2 static V subsu8(V a, V b) { return _mm256_subs_epu8(a, b); }
  OZ_WITH_AVX2 static V maxu8(V a, V b) { return _mm256_max_epu8(a, b); }
  OZ_WITH_AVX2 static V minu8(V a, V b) { return _mm256_min_epu8(a, b); }
  OZ_WITH_AVX2 static V cmpeq8(V a, V b) { return _mm256_cmpeq_epi8(a, b); }
  OZ_WITH_AVX2 static V cmpgt8(V a, V b) { return _mm256_cmpgt_epi8(a, b); }
  OZ_WITH_AVX2 static V add16(V a, V b) { return _mm256_add_epi16(a, b); }
  OZ_WITH_AVX2 static V sub16(V a, V b) { return _mm256_sub_epi16(a, b); }
  OZ_WITH_AVX2 static V min16(V a, V b) { return _mm256_min_epi16(a, b); }
  OZ_WITH_AVX2 static V max16(V a, V b) { return _mm256_max_epi16(a, b); }
  OZ_WITH_AVX2 static V abs16(V a) { return _mm256_abs_epi16(a); }
  OZ_WITH_AVX2 static V cmpgt16(V a, V b) { return _mm256_cmpgt_epi16(a, b); }
  OZ_WITH_AVX2 static V mullo16(V a, V b) { return _mm256_mullo_epi16(a, b); }
  OZ_WITH_AVX2 static V mulhi16(V a, V b) { return _mm256_mulhi_epi16(a, b); }
  OZ_WITH_AVX2 static V mulhiu16(V a, V b) { return _mm256_mulhi_epu16(a, b); }
  OZ_WITH_AVX2 static V srli16(V a, int n) { return _mm256_srli_epi16(a, n); }
  OZ_WITH_AVX2 static V slli16(V a, int n) { return _mm256_slli_epi16(a, n); }
  OZ_WITH_AVX2 static V srai16(V a, int n) { return _mm256_srai_epi16(a, n); }
  OZ_WITH_AVX2 static V add32(V a, V b) { return _mm256_add_epi32(a, b); }
  OZ_WITH_AVX2 static V sub32(V a, V b) { return _mm256_sub_epi32(a, b); }
  OZ_WITH_AVX2 static V cmpgt32(V a, V b) { return _mm256_cmpgt_epi32(a, b); }
  OZ_WITH_AVX2 static V srai32(V a, int n) { return _mm256_srai_epi32(a, n); }
  OZ_WITH_AVX2 static V madd(V a, V b) { return _mm256_madd_epi16(a, b); }
  OZ_WITH_AVX2 static V unpacklo8(V a, V b) { return _mm256_unpacklo_epi8(a, b); }
  OZ_WITH_AVX2 static void keepChain(V& v) { asm("" : "+x"(v)); }
  OZ_WITH_AVX2 static V unpackhi8(V a, V b) { return _mm256_unpackhi_epi8(a, b); }
  OZ_WITH_AVX2 static V unpacklo16(V a, V b) { return _mm256_unpacklo_epi16(a, b); }
  OZ_WITH_AVX2 static V unpackhi16(V a, V b) { return _mm256_unpackhi_epi16(a, b); }
  OZ_WITH_AVX2 static V unpacklo32(V a, V b) { return _mm256_unpacklo_epi32(a, b); }
  OZ_WITH_AVX2 static V packs32(V a, V b) { return _mm256_packs_epi32(a, b); }
  OZ_WITH_AVX2 static V packus16(V a, V b) { return _mm256_packus_epi16(a, b); }
  using F = __m256;
  OZ_WITH_AVX2 static F setf(float v) { return _mm256_set1_ps(v); }
  OZ_WITH_AVX2 static F toFloat(V a) { return _mm256_cvtepi32_ps(a); }
  OZ_WITH_AVX2 static V truncToInt(F a) { return _mm256_cvttps_epi32(a); }
  OZ_WITH_AVX2 static F mulf(F a, F b) { return _mm256_mul_ps(a, b); }
  OZ_WITH_AVX2 static F divf(F a, F b) { return _mm256_div_ps(a, b); }
  OZ_WITH_AVX2 static uint32_t mask(V a) { return uint32_t(_mm256_movemask_epi8(a)); }
  OZ_WITH_AVX2 static bool any(V a) { return _mm256_movemask_epi8(a) != 0; }
  // Across the halves, unlike the rest: the vector that starts kBytes (1 .. 15) bytes into
  // `first` followed by `second`. The middle 32 bytes are put together by 128-bit moves,
  // cheaper than a full lane permutation on some processors.
  template <int kBytes>
  OZ_WITH_AVX2 static V following(V first, V second) {
    const V middle = _mm256_inserti128_si256(_mm256_castsi128_si256(_mm256_extracti128_si256(first, 1)),
                                             _mm256_castsi256_si128(second), 1);
    return _mm256_alignr_epi8(middle, first, kBytes);
  }
};
#endif

}  // namespace oz
