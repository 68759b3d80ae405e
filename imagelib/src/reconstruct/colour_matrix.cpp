// Colour correction matrix: maps the camera's red, green and blue responses (bytes 0, 1, 2
// of every pixel) to output colours with one 3 x 3 matrix per capture mode. Each output is
// the sum of the blue, green and red products, added in that order in double precision,
// clamped to 0 .. 255 and truncated; all three outputs come from the same inputs.
//
// Any matrix is safe: infinities clamp and a NaN sum becomes 0. Non-positive sizes do
// nothing; a picture whose byte count does not fit in size_t is refused with 1.
//
// Speed comes from a single-precision estimate with a proven error bound (see Estimate):
// where the bound shows which byte the double sum gives, that byte is taken, and every
// other output (near a whole number, as every grey is under a row that sums to 1) is
// computed from the double products. So the bytes are those of the double form, for every
// matrix, on every build and in every rounding mode.
//
// The pipeline takes the matrix's inputs straight from the interpolation's three planes and
// writes the pixels interleaved (interleaveThroughMatrixIn): the same bytes as the
// interleaving followed by the matrix in place, in one pass.
#include <immintrin.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "reconstruct/stage_forms.hpp"
#include "reconstruct/stages.hpp"
#include "reconstruct/vector_ops.hpp"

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

// ---- the exact form ----------------------------------------------------------------------

inline uint8_t exactOutput(const double* row, double r, double g, double b) {
  double s = 0.0;
  s += row[2] * b;
  s += row[1] * g;
  s += row[0] * r;
  return s >= 255.0 ? 255 : s > 0.0 ? uint8_t(int(s)) : 0;  // a NaN sum gives 0
}

// `out` may be `in`: all three inputs are read first.
inline void exactPixel(uint8_t* out, const uint8_t* in, const double* matrix) {
  const double r = in[0], g = in[1], b = in[2];
  const uint8_t red = exactOutput(matrix, r, g, b);
  const uint8_t green = exactOutput(matrix + 3, r, g, b);
  const uint8_t blue = exactOutput(matrix + 6, r, g, b);
  out[0] = red;
  out[1] = green;
  out[2] = blue;
}

void exactPixels(uint8_t* picture, std::size_t pixels, const double* matrix) {
  for (std::size_t i = 0; i < pixels; ++i) exactPixel(picture + 3 * i, picture + 3 * i, matrix);
}

// ---- the estimate and its bound ----------------------------------------------------------
//
// For one output row with coefficients c (doubles) and inputs v (0 .. 255), the estimating
// forms compute a = fl32(fl32(f_b v_b + f_g v_g) + f_r v_r), each product rounded to float,
// with f = fl32(c); the AVX2 forms round the blue product and then each fused multiply-add
// of green and of red, three roundings instead of five, each bounded as below. Let
// P = 255 (|c_r| + |c_g| + |c_b|) bound every |sum of products| and u = 2^-24. Rounding c
// to float is off by at most u|c| v per term; each product, at most u (1 + u) |c| v; each
// of the two additions, at most u times a partial sum below (1 + u)^3 P. The double sum s
// differs from the exact sum of c v by about 3 * 2^-53 P (three products, two additions).
// So |a - s| <= 4.01 u P, plus less than 2^-116 for any float result that underflows (also
// when the processor flushes tiny floats to zero).
//
// With E = 16 u P + 2^-100, lo = fl32(a - E) <= s <= fl32(a + E) = hi holds even after the
// rounding of E, of a - E and of a + E, in every rounding mode: a directed mode doubles
// each rounding error, and the bound with those three roundings then needs 10.1 u P. In
// the default mode, rounding to nearest, they need 5.03 u P, and E = 6 u P + 2^-100 is
// enough: a narrower band, so fewer outputs in doubt; the mode is read once per call. The
// byte that the double form stores is g(s), g = clamp to 0 .. 255 of the truncation, which
// never decreases as s grows; so where g(lo) = g(hi), that is g(s). The forms compute g
// with the truncating conversion and the saturating packs, which is why P must stay below
// 2^24: every lo and hi then converts to an int without overflow.
struct Estimate {
  float coefficient[9];  // the matrix rounded to float, same layout
  float margin[3];       // E of each output row
};

// False when the bound does not hold for the matrix: a coefficient that is not finite, or
// products that could reach 2^24.
bool estimateFor(const double* matrix, Estimate& estimate) {
  const bool toNearest = (_mm_getcsr() & _MM_ROUND_MASK) == _MM_ROUND_NEAREST;
  const double marginPerReach = toNearest ? 6 * 0x1p-24 : 16 * 0x1p-24;
  for (int row = 0; row < 3; ++row) {
    double magnitude = 0.0;
    for (int input = 0; input < 3; ++input) {
      const double c = matrix[3 * row + input];
      if (!std::isfinite(c)) return false;
      magnitude += std::fabs(c);
      estimate.coefficient[3 * row + input] = float(c);
    }
    const double reach = 255.0 * magnitude;
    if (!(reach < 0x1p24)) return false;
    estimate.margin[row] = float(reach * marginPerReach + 0x1p-100);
  }
  return true;
}

// Outputs the estimate left in doubt: pixels (bit i for pixel i of a block) whose bytes in
// `block` are recomputed from their inputs in `original`.
void recomputePixels(uint8_t* block, const uint8_t* original, unsigned pixels, const double* matrix) {
  for (int i = 0; pixels != 0; ++i, pixels >>= 1)
    if (pixels & 1u) exactPixel(block + 3 * i, original + 3 * i, matrix);
}

// A block of an estimating form covers `pixelsPerBlock` pixels in place and reads (and
// rewrites unchanged) the 4 bytes after them, so it never runs into the next block's
// results. runBlocks does `blocks` consecutive blocks.
struct EstimatingForm {
  void (*runBlocks)(uint8_t* picture, std::size_t blocks, const Estimate& estimate, const double* matrix);
  std::size_t pixelsPerBlock;
};
constexpr std::size_t kLargestBlock = 8;

void runEstimating(const EstimatingForm& form, uint8_t* picture, std::size_t pixels, const Estimate& estimate,
                   const double* matrix) {
  const std::size_t perBlock = form.pixelsPerBlock;
  // Block k ends 3 (k + 1) perBlock + 4 bytes in: inside the picture while (k + 1) perBlock
  // <= pixels - 2. The rest, at most perBlock + 1 pixels, goes through a copy long enough
  // for two whole blocks and their 4 bytes.
  const std::size_t inPlace = pixels >= 2 ? (pixels - 2) / perBlock : 0;
  form.runBlocks(picture, inPlace, estimate, matrix);
  const std::size_t done = inPlace * perBlock, rest = pixels - done;
  uint8_t copy[3 * 2 * kLargestBlock + 4] = {};
  std::memcpy(copy, picture + 3 * done, 3 * rest);
  form.runBlocks(copy, (rest + perBlock - 1) / perBlock, estimate, matrix);
  std::memcpy(picture + 3 * done, copy, 3 * rest);
}

// ---- four pixels at a time with SSE2 -----------------------------------------------------
//
// The 12 bytes of four pixels stay in their order, as three vectors of four floats; lane l
// of vector k is output (4k + l) mod 3 of pixel (4k + l) / 3. Shuffles bring each lane its
// own pixel's red, green and blue, and per-lane coefficients and margins do the rest, so
// the results pack straight back into the pixels' order.

// lanes (a[i], a[j], b[k], b[l])
#define OZ_PICK(a, b, i, j, k, l) _mm_shuffle_ps(a, b, _MM_SHUFFLE(l, k, j, i))

void runSse2Blocks(uint8_t* picture, std::size_t blocks, const Estimate& estimate, const double* matrix) {
  __m128 coefficient[3][3], margin[3];  // [vector][input: red, green, blue]
  for (int k = 0; k < 3; ++k) {
    const int c0 = (4 * k) % 3, c1 = (4 * k + 1) % 3, c2 = (4 * k + 2) % 3, c3 = (4 * k + 3) % 3;
    for (int input = 0; input < 3; ++input) {
      const float* c = estimate.coefficient + input;
      coefficient[k][input] = _mm_setr_ps(c[3 * c0], c[3 * c1], c[3 * c2], c[3 * c3]);
    }
    const float* e = estimate.margin;
    margin[k] = _mm_setr_ps(e[c0], e[c1], e[c2], e[c3]);
  }
  const __m128i zero = _mm_setzero_si128();
  if (blocks == 0) return;
  __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(picture));
  for (; blocks != 0; --blocks, picture += 12) {
    // Each block's load overlaps the previous block's store; loading it first keeps the
    // processor from waiting for that store (the last block reloads its own bytes).
    const __m128i bytes = next;
    next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(picture + (blocks > 1 ? 12 : 0)));
    const __m128i words0 = _mm_unpacklo_epi8(bytes, zero), words1 = _mm_unpackhi_epi8(bytes, zero);
    const __m128 v0 = _mm_cvtepi32_ps(_mm_unpacklo_epi16(words0, zero));  // R0 G0 B0 R1
    const __m128 v1 = _mm_cvtepi32_ps(_mm_unpackhi_epi16(words0, zero));  // G1 B1 R2 G2
    const __m128 v2 = _mm_cvtepi32_ps(_mm_unpacklo_epi16(words1, zero));  // B2 R3 G3 B3
    const __m128i following = _mm_unpackhi_epi16(words1, zero);           // the next block's 4 bytes

    __m128 in[3][3];  // [vector][input]
    const __m128 g01 = OZ_PICK(v0, v1, 1, 1, 0, 0), b01 = OZ_PICK(v0, v1, 2, 2, 1, 1);
    in[0][0] = OZ_PICK(v0, v0, 0, 0, 0, 3);
    in[0][1] = OZ_PICK(g01, g01, 0, 0, 0, 2);
    in[0][2] = OZ_PICK(b01, b01, 0, 0, 0, 2);
    in[1][0] = OZ_PICK(v0, v1, 3, 3, 2, 2);
    in[1][1] = OZ_PICK(v1, v1, 0, 0, 3, 3);
    in[1][2] = OZ_PICK(v1, v2, 1, 1, 0, 0);
    const __m128 r23 = OZ_PICK(v1, v2, 2, 2, 1, 1), g23 = OZ_PICK(v1, v2, 3, 3, 2, 2);
    in[2][0] = OZ_PICK(r23, r23, 0, 2, 2, 2);
    in[2][1] = OZ_PICK(g23, g23, 0, 2, 2, 2);
    in[2][2] = OZ_PICK(v2, v2, 0, 3, 3, 3);

    __m128i low[3], high[3];
    for (int k = 0; k < 3; ++k) {
      const __m128 sum =
          _mm_add_ps(_mm_add_ps(_mm_mul_ps(in[k][2], coefficient[k][2]), _mm_mul_ps(in[k][1], coefficient[k][1])),
                     _mm_mul_ps(in[k][0], coefficient[k][0]));
      low[k] = _mm_cvttps_epi32(_mm_sub_ps(sum, margin[k]));
      high[k] = _mm_cvttps_epi32(_mm_add_ps(sum, margin[k]));
    }
    const __m128i lowBytes = _mm_packus_epi16(_mm_packs_epi32(low[0], low[1]), _mm_packs_epi32(low[2], following));
    const __m128i highBytes = _mm_packus_epi16(_mm_packs_epi32(high[0], high[1]), _mm_packs_epi32(high[2], following));
    const unsigned doubt = ~unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(lowBytes, highBytes))) & 0xFFFu;
    if (doubt == 0) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(picture), lowBytes);
    } else {
      uint8_t original[12];
      std::memcpy(original, picture, 12);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(picture), lowBytes);
      const unsigned pixels =
          (doubt & 07u ? 1u : 0u) | (doubt & 070u ? 2u : 0u) | (doubt & 0700u ? 4u : 0u) | (doubt & 07000u ? 8u : 0u);
      recomputePixels(picture, original, pixels, matrix);
    }
  }
}

#undef OZ_PICK

// ---- eight pixels at a time with AVX2 ----------------------------------------------------
//
// Each 128-bit half takes four pixels (and the 4 bytes after them): byte shuffles spread
// the reds, greens and blues into 32-bit lanes, every output is computed as in the SSE2
// form, and the packs and one more shuffle put the bytes back in the pixels' order.
#if OZ_HAS_AVX2_FORM

// Byte shuffles, the same in both halves: bytes 0, 1, 2 and 12 of a half (its reds, greens,
// blues and the 4 bytes after its pixels) spread into 32-bit lanes; and the packed bytes
// (red 0..3, green 0..3, blue 0..3, the 4 bytes after) back into pixel order.
struct Avx2Shuffles {
  int8_t mask[5][32];
};
constexpr Avx2Shuffles makeAvx2Shuffles() {
  Avx2Shuffles s{};
  const int first[4] = {0, 1, 2, 12}, step[4] = {3, 3, 3, 1};
  for (int m = 0; m < 4; ++m)
    for (int i = 0; i < 32; ++i) s.mask[m][i] = int8_t(i % 4 == 0 ? first[m] + step[m] * (i % 16 / 4) : -1);
  const int8_t toPixels[16] = {0, 4, 8, 1, 5, 9, 2, 6, 10, 3, 7, 11, 12, 13, 14, 15};
  for (int i = 0; i < 32; ++i) s.mask[4][i] = toPixels[i % 16];
  return s;
}
constexpr Avx2Shuffles kAvx2Shuffles = makeAvx2Shuffles();

OZ_WITH_AVX2 inline __m256i loadHalves(const uint8_t* picture) {
  return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(picture))),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(picture + 12)), 1);
}

// The first half's last 4 bytes are the second's first 4; the second rewrites the 4 bytes
// after the block with their own values.
OZ_WITH_AVX2 inline void storeHalves(uint8_t* picture, __m256i bytes) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(picture), _mm256_castsi256_si128(bytes));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(picture + 12), _mm256_extracti128_si256(bytes, 1));
}

// The estimate's coefficients and margins, each in every lane.
struct Avx2Estimate {
  __m256 coefficient[3][3];  // [output][input: red, green, blue]
  __m256 margin[3];
};

OZ_WITH_AVX2 inline Avx2Estimate avx2Estimate(const Estimate& estimate) {
  Avx2Estimate e;
  for (int out = 0; out < 3; ++out) {
    for (int input = 0; input < 3; ++input)
      e.coefficient[out][input] = _mm256_set1_ps(estimate.coefficient[3 * out + input]);
    e.margin[out] = _mm256_set1_ps(estimate.margin[out]);
  }
  return e;
}

// The bounds lo and hi of the three outputs of eight pixels, as ints. The green and red
// products are added by fused multiply-adds, which round once where the estimate's
// definition rounds the product and the sum: two roundings fewer, inside the same bound.
OZ_WITH_AVX2_FMA inline void avx2Bounds(const Avx2Estimate& e, __m256 red, __m256 green, __m256 blue, __m256i* low,
                                        __m256i* high) {
  for (int out = 0; out < 3; ++out) {
    const __m256 blueProduct = _mm256_mul_ps(blue, e.coefficient[out][2]);
    const __m256 sum =
        _mm256_fmadd_ps(red, e.coefficient[out][0], _mm256_fmadd_ps(green, e.coefficient[out][1], blueProduct));
    low[out] = _mm256_cvttps_epi32(_mm256_sub_ps(sum, e.margin[out]));
    high[out] = _mm256_cvttps_epi32(_mm256_add_ps(sum, e.margin[out]));
  }
}

// The pixels in doubt, bit i for pixel i of eight, from the byte mask of the packed bounds
// that differ (byte j < 12 of a half is output j / 4 of pixel j mod 4).
inline unsigned avx2PixelsInDoubt(unsigned doubt) {
  const unsigned first = doubt | doubt >> 4 | doubt >> 8, second = first >> 16;
  return (first & 0xFu) | (second & 0xFu) << 4;
}

OZ_WITH_AVX2_FMA void runAvx2Blocks(uint8_t* picture, std::size_t blocks, const Estimate& estimate,
                                    const double* matrix) {
  const Avx2Estimate e = avx2Estimate(estimate);
  __m256i shuffle[5];
  for (int m = 0; m < 5; ++m) shuffle[m] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kAvx2Shuffles.mask[m]));
  const __m256i takeRed = shuffle[0], takeGreen = shuffle[1], takeBlue = shuffle[2], takeFollowing = shuffle[3];
  const __m256i toPixels = shuffle[4];
  if (blocks == 0) return;
  __m256i next = loadHalves(picture);
  for (; blocks != 0; --blocks, picture += 24) {
    const __m256i bytes = next;  // loaded ahead, as in the SSE2 form
    next = loadHalves(picture + (blocks > 1 ? 24 : 0));
    const __m256 red = _mm256_cvtepi32_ps(_mm256_shuffle_epi8(bytes, takeRed));
    const __m256 green = _mm256_cvtepi32_ps(_mm256_shuffle_epi8(bytes, takeGreen));
    const __m256 blue = _mm256_cvtepi32_ps(_mm256_shuffle_epi8(bytes, takeBlue));
    const __m256i following = _mm256_shuffle_epi8(bytes, takeFollowing);

    __m256i low[3], high[3];
    avx2Bounds(e, red, green, blue, low, high);
    const __m256i lowBytes =
        _mm256_packus_epi16(_mm256_packs_epi32(low[0], low[1]), _mm256_packs_epi32(low[2], following));
    const __m256i highBytes =
        _mm256_packus_epi16(_mm256_packs_epi32(high[0], high[1]), _mm256_packs_epi32(high[2], following));
    const unsigned doubt = ~unsigned(_mm256_movemask_epi8(_mm256_cmpeq_epi8(lowBytes, highBytes)));
    const __m256i result = _mm256_shuffle_epi8(lowBytes, toPixels);
    if (doubt == 0) {
      storeHalves(picture, result);
    } else {
      uint8_t original[24];
      std::memcpy(original, picture, 24);
      storeHalves(picture, result);
      recomputePixels(picture, original, avx2PixelsInDoubt(doubt), matrix);
    }
  }
}

#endif

constexpr EstimatingForm kSse2Form = {runSse2Blocks, 4};
#if OZ_HAS_AVX2_FORM
constexpr EstimatingForm kAvx2Form = {runAvx2Blocks, 8};
#endif

// ---- from three planes, written interleaved ------------------------------------------------
//
// The interpolation leaves each band as three planes. Taking the inputs from them spares the
// shuffles that gather each pixel's channels and a pass that interleaves the planes first;
// the estimate, its bound and the fallback are those above, so are the bytes.

struct PlaneRows {
  const uint8_t* red;  // byte 0 of each pixel
  const uint8_t* green;
  const uint8_t* blue;
};

inline void exactFromPlanes(uint8_t* out, const PlaneRows& in, std::size_t i, const double* matrix) {
  const uint8_t pixel[3] = {in.red[i], in.green[i], in.blue[i]};
  exactPixel(out, pixel, matrix);
}

inline void recomputeFromPlanes(uint8_t* out, const PlaneRows& in, std::size_t first, unsigned pixels,
                                const double* matrix) {
  for (std::size_t i = 0; pixels != 0; ++i, pixels >>= 1)
    if (pixels & 1u) exactFromPlanes(out + 3 * i, in, first + i, matrix);
}

// A block of a planar form reads `pixelsPerBlock` pixels of each plane and writes their bytes
// and `spill` bytes after them, which the next block writes again; runBlocks does `blocks`
// consecutive blocks.
struct PlanarForm {
  void (*runBlocks)(uint8_t* out, const PlaneRows& in, std::size_t blocks, const Estimate& estimate,
                    const double* matrix);
  std::size_t pixelsPerBlock;
  std::size_t spill;
};
constexpr std::size_t kLargestPlanarBlock = 16;

void runPlanar(const PlanarForm& form, uint8_t* picture, const PlaneRows& in, std::size_t pixels,
               const Estimate& estimate, const double* matrix) {
  const std::size_t perBlock = form.pixelsPerBlock;
  // Blocks whose bytes and spill end inside the picture run in place; the rest, fewer than
  // perBlock + spill / 3 + 1 pixels, through copies that hold two whole blocks.
  const std::size_t inPlace = 3 * pixels >= form.spill ? (3 * pixels - form.spill) / (3 * perBlock) : 0;
  form.runBlocks(picture, in, inPlace, estimate, matrix);
  const std::size_t done = inPlace * perBlock, rest = pixels - done;
  uint8_t planes[3][2 * kLargestPlanarBlock] = {};
  std::memcpy(planes[0], in.red + done, rest);
  std::memcpy(planes[1], in.green + done, rest);
  std::memcpy(planes[2], in.blue + done, rest);
  uint8_t out[3 * 2 * kLargestPlanarBlock + 4];
  form.runBlocks(out, {planes[0], planes[1], planes[2]}, (rest + perBlock - 1) / perBlock, estimate, matrix);
  std::memcpy(picture + 3 * done, out, 3 * rest);
}

// Sixteen pixels at a time with SSE2: four groups of four lanes per input, one output at a
// time for all sixteen, packed into a vector per output and interleaved (oz::sse2::join3).
void runSse2PlanarBlocks(uint8_t* out, const PlaneRows& in, std::size_t blocks, const Estimate& estimate,
                         const double* matrix) {
  __m128 coefficient[3][3], margin[3];  // [output][input: red, green, blue]
  for (int o = 0; o < 3; ++o) {
    for (int input = 0; input < 3; ++input) coefficient[o][input] = _mm_set1_ps(estimate.coefficient[3 * o + input]);
    margin[o] = _mm_set1_ps(estimate.margin[o]);
  }
  const __m128i zero = _mm_setzero_si128();
  const uint8_t* const planes[3] = {in.red, in.green, in.blue};
  for (std::size_t first = 0; blocks != 0; --blocks, first += 16, out += 48) {
    __m128 v[3][4];  // [input][group of four pixels]
    for (int input = 0; input < 3; ++input) {
      const __m128i bytes = oz::sse2::loadBytes(planes[input] + first);
      const __m128i words[2] = {_mm_unpacklo_epi8(bytes, zero), _mm_unpackhi_epi8(bytes, zero)};
      for (int g = 0; g < 4; ++g) {
        const __m128i w = words[g / 2];
        v[input][g] = _mm_cvtepi32_ps(g % 2 ? _mm_unpackhi_epi16(w, zero) : _mm_unpacklo_epi16(w, zero));
      }
    }
    __m128i lowBytes[3], same = _mm_set1_epi8(-1);
    for (int o = 0; o < 3; ++o) {
      __m128i low[4], high[4];
      for (int g = 0; g < 4; ++g) {
        const __m128 sum =
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(v[2][g], coefficient[o][2]), _mm_mul_ps(v[1][g], coefficient[o][1])),
                       _mm_mul_ps(v[0][g], coefficient[o][0]));
        low[g] = _mm_cvttps_epi32(_mm_sub_ps(sum, margin[o]));
        high[g] = _mm_cvttps_epi32(_mm_add_ps(sum, margin[o]));
      }
      lowBytes[o] = _mm_packus_epi16(_mm_packs_epi32(low[0], low[1]), _mm_packs_epi32(low[2], low[3]));
      const __m128i highBytes = _mm_packus_epi16(_mm_packs_epi32(high[0], high[1]), _mm_packs_epi32(high[2], high[3]));
      same = _mm_and_si128(same, _mm_cmpeq_epi8(lowBytes[o], highBytes));
    }
    oz::sse2::join3(out, lowBytes[0], lowBytes[1], lowBytes[2]);
    const unsigned doubt = ~unsigned(_mm_movemask_epi8(same)) & 0xFFFFu;
    if (doubt != 0) recomputeFromPlanes(out, in, first, doubt, matrix);
  }
}

constexpr PlanarForm kSse2PlanarForm = {runSse2PlanarBlocks, 16, 0};

#if OZ_HAS_AVX2_FORM

OZ_WITH_AVX2 inline __m256 eightFloats(const uint8_t* bytes) {
  return _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(bytes))));
}

// Eight pixels at a time: each 128-bit half takes four, packed as the interleaved AVX2 form
// packs them (blue a second time where that form has the 4 bytes after the block) and
// shuffled into the pixels' order; each half's last 4 bytes are the next half's first.
OZ_WITH_AVX2_FMA void runAvx2PlanarBlocks(uint8_t* out, const PlaneRows& in, std::size_t blocks,
                                          const Estimate& estimate, const double* matrix) {
  const Avx2Estimate e = avx2Estimate(estimate);
  const __m256i toPixels = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kAvx2Shuffles.mask[4]));
  for (std::size_t first = 0; blocks != 0; --blocks, first += 8, out += 24) {
    __m256i low[3], high[3];
    avx2Bounds(e, eightFloats(in.red + first), eightFloats(in.green + first), eightFloats(in.blue + first), low, high);
    const __m256i lowBytes =
        _mm256_packus_epi16(_mm256_packs_epi32(low[0], low[1]), _mm256_packs_epi32(low[2], low[2]));
    const __m256i highBytes =
        _mm256_packus_epi16(_mm256_packs_epi32(high[0], high[1]), _mm256_packs_epi32(high[2], high[2]));
    const unsigned doubt = ~unsigned(_mm256_movemask_epi8(_mm256_cmpeq_epi8(lowBytes, highBytes)));
    storeHalves(out, _mm256_shuffle_epi8(lowBytes, toPixels));
    if (doubt != 0) recomputeFromPlanes(out, in, first, avx2PixelsInDoubt(doubt), matrix);
  }
}

constexpr PlanarForm kAvx2PlanarForm = {runAvx2PlanarBlocks, 8, 4};

#endif

}  // namespace

namespace oz::colour {

int32_t colourMatrixIn(VectorForm form, uint8_t* picture, const double* matrix, int32_t rows, int32_t columns) {
  if (rows <= 0 || columns <= 0) return OZIMAGE_OK;
  const uint64_t pixels = uint64_t(rows) * uint64_t(columns);
  if (pixels > SIZE_MAX / 3) return OZIMAGE_NO_MEMORY;
  const std::size_t n = std::size_t(pixels);

  Estimate estimate;
  if (form == VectorForm::kPlain || !estimateFor(matrix, estimate)) {
    exactPixels(picture, n, matrix);
    return OZIMAGE_OK;
  }
#if OZ_HAS_AVX2_FORM
  if (form == VectorForm::kAvx2) {
    runEstimating(kAvx2Form, picture, n, estimate, matrix);
    return OZIMAGE_OK;
  }
#endif
  runEstimating(kSse2Form, picture, n, estimate, matrix);
  return OZIMAGE_OK;
}

int32_t interleaveThroughMatrixIn(VectorForm form, uint8_t* picture, const uint8_t* plane0, const uint8_t* plane1,
                                  const uint8_t* plane2, const double* matrix, int32_t rows, int32_t columns) {
  if (rows <= 0 || columns <= 0) return OZIMAGE_OK;
  const uint64_t pixels = uint64_t(rows) * uint64_t(columns);
  if (pixels > SIZE_MAX / 3) return OZIMAGE_NO_MEMORY;
  const std::size_t n = std::size_t(pixels);
  const PlaneRows in{plane0, plane1, plane2};

  Estimate estimate;
  if (form == VectorForm::kPlain || !estimateFor(matrix, estimate)) {
    for (std::size_t i = 0; i < n; ++i) exactFromPlanes(picture + 3 * i, in, i, matrix);
    return OZIMAGE_OK;
  }
#if OZ_HAS_AVX2_FORM
  if (form == VectorForm::kAvx2) {
    runPlanar(kAvx2PlanarForm, picture, in, n, estimate, matrix);
    return OZIMAGE_OK;
  }
#endif
  runPlanar(kSse2PlanarForm, picture, in, n, estimate, matrix);
  return OZIMAGE_OK;
}

}  // namespace oz::colour

const double* ifn_colour_matrix_for_mode(int32_t captureMode) {
  switch (captureMode) {
    case 3: return kMatrixMode3;
    case 4: return kMatrixMode4;
    default: return kMatrixMode0;
  }
}

int32_t ifn_colour_matrix(uint8_t* picture, const double* matrix, int32_t rows, int32_t columns) {
  return oz::colour::colourMatrixIn(oz::chosenVectorForm(), picture, matrix, rows, columns);
}
