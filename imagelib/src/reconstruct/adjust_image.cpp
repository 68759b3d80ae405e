// Colour and tone adjustment (ifn_adjust_image): optional per-channel gains, sharpening of
// the studio-range luma, a chroma gain and a contrast/brightness change of the luma, in one
// pass from a source picture (byte 0 blue, 1 green, 2 red) into a destination picture.
//
// Exactness: every converted value is the double-precision formula evaluated in the order
// written, limited to 0..255 and truncated, as the plain form does it one pixel at a time.
// Sixteen pixels at a time (32 in the AVX2 form; every form gives the same bytes), the
// conversions run in integers instead: each coefficient, scaled by 2^22 (forward; 2^20 back,
// where coefficients reach 2.02) and rounded, is one pmaddwd operand for the input pair
// (x, 128 x), so that each term is formed exactly in one multiply-add. The fixed sum then
// lies within bounds of the double result that the rounded coefficients give (ErrorBounds:
// at most 257 units of 2^-22 forward, 175 of 2^-20 back), and its integer part is the
// truncated result unless its fraction lies within those bounds of a whole number. Such
// pixels (rare on a photo-like scene, but every pure grey, whose colour differences are whole
// numbers in decimal terms, and every result that is exactly 0) and the last pixels of a row
// are evaluated in double precision, greys from a table of their results (greys are
// written in vectors instead where that can be done, see greysOutOfDoubt). The luma term is
// formed once for the three back conversions. The luma and chroma mappings are 256-entry
// tables; the chroma one runs in integers when integer parameters reproduce all its entries
// (checked entry by entry when the table is built), on the forward conversion's fixed
// values as it converts each group, so that the ring holds the mapped colour differences.
//
// Sharpening: for pixels at least 2 away from every edge, x = 8 Y - (sum of the 8
// neighbours), limited to -255..255, and the luma becomes Y + coring[x + 255], limited to
// 0..255; the two outermost rows and columns keep Y, so pictures of 4 x 4 or less are not
// sharpened. The coring entries are computed from the responses (the table is piecewise
// linear) when that gives every entry of the table, checked on all of them when it is built;
// otherwise groups whose responses all lie where the table is 0 skip the lookups. Rows
// stream through a ring of three converted rows, so the destination may be the source.
//
// With the driver's tone curve, every finished row goes through it as well: in the AVX2 form
// as the back conversion writes the row (byte shuffles over the curve's 256 entries), in the
// others through the curve's pair table while the row is still in the cache.
//
// Parameters are never trusted: gains, contrast, brightness and saturation go through the
// same limiting (a NaN becomes 0; a negative gain product becomes 0 instead of wrapping),
// and coring entries are limited to +-256 (see adjust_parts.hpp). With a non-zero gain the
// gained source is written back into the source buffer, as the callers expect.
//
// Work memory: 13 bytes per picture column and about 4 KiB of tables, allocated before anything
// is written (result 1, nothing written, when it cannot be). Non-positive sizes: nothing to
// do, result 0.
#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>

#include "ozimage.h"
#include "reconstruct/adjust_parts.hpp"
#include "reconstruct/raster_size.hpp"
#include "reconstruct/stages.hpp"
#include "reconstruct/tone_curve.hpp"
#include "reconstruct/vector_ops.hpp"

namespace oz::adjust {
namespace {

constexpr double kYR = 0.256789063, kYG = 0.504128906, kYB = 0.09790625;
constexpr double kCbR = 0.148222656, kCbG = 0.290992188, kCbB = 0.439214844;
constexpr double kCrR = 0.439214844, kCrG = 0.367789063, kCrB = 0.071425781;
constexpr double kLumaScale = 1.164382813, kRedV = 1.596027344, kGreenU = 0.391761719, kGreenV = 0.81296875,
                 kBlueU = 2.017230469;

// One coefficient c as a pmaddwd operand for input pairs (x, 128 x): words (low, high) with
// low + 128 high = c 2^scale rounded to the nearest whole number and 0 <= low < 128, so that
// the pair's madd is that number times x, exactly, as long as 128 x fits in 16 bits. A plain
// array, loaded unaligned: the 32-bit Windows heap aligns to 8 bytes only, whatever alignas
// asks.
struct Coef {
  int16_t words[16];  // 8 pairs: one 256-bit operand for AVX2, its first half for SSE2
};

Coef coefOf(double c, int scale) {
  const int32_t whole = int32_t(std::lround(c * double(1 << scale)));
  Coef k;
  for (int pair = 0; pair < 8; ++pair) {
    k.words[2 * pair] = int16_t(whole & 127);
    k.words[2 * pair + 1] = int16_t(whole >> 7);  // arithmetic: floor
  }
  return k;
}

// The whole number a Coef stands for.
int64_t wholeOf(const Coef& k) { return k.words[0] + 128 * int64_t(k.words[1]); }

// The fixed values: the forward sums at 2^-22 (inputs 0..255), the back sums at 2^-20
// (inputs y - 16 within -16..239, u - 128 and v - 128 within -128..127; coefficients reach
// 2.02, and 128 high must stay within 16 bits).
constexpr int kForwardBits = 22, kBackBits = 20;

// Where a fixed sum F lies against the double-precision result D of the same sum, in units
// of the fixed value: rounding coefficient c to c' puts (c' - c 2^bits) x into F for input
// x, so F - D 2^bits lies within [low, high], widened by one unit for the roundings of the
// doubles (below 10^-6 units). The fixed value carries `raise` = 1 - floor(low): D 2^bits
// then lies within (F + raise - width, F + raise), and the integer part of F + raise is that
// of D unless its fraction is below `width` (see nearWhole in adjust_rows.inc).
struct ErrorBounds {
  double low = 0, high = 0;
  void add(double c, int bits, int xLow, int xHigh) {
    const double scaled = c * double(1 << bits), delta = double(std::lround(scaled)) - scaled;  // both exact
    low += std::min(delta * xLow, delta * xHigh);
    high += std::max(delta * xLow, delta * xHigh);
  }
  int32_t raise() const { return 1 - int32_t(std::floor(low)); }
  int32_t width() const { return int32_t(std::ceil(high)) - int32_t(std::floor(low)) + 2; }
};

struct Forward {
  Coef r[3], g[3], b[3];  // for Y, Cb, Cr
  int32_t constant[3];    // 16 or 128, and the raise
  int32_t width[3];
  int32_t widthOfAll;  // the largest of them
  uint8_t grey[256][3];
  // A grey's Cb and Cr are 128 in exact terms, and the doubles give 128 or 127 (a hair
  // below): bit v % 8 of byte v / 8 of greyBelow[0] (Cb) and [1] (Cr) is set where grey v
  // gives 127. Forms with byte shuffles write greys' colour differences from these bits
  // instead of sending every grey to the doubles. greysHold says that the grey table has
  // only these two values there and that the fixed sums give every grey's luma (checked on
  // all 256 when the table is built), so that a grey whose colour differences are written
  // so is not in doubt.
  uint8_t greyBelow[2][32];
  bool greysHold;
  Forward() {
    const double red[3] = {kYR, -kCbR, kCrR}, green[3] = {kYG, -kCbG, -kCrG}, blue[3] = {kYB, kCbB, -kCrB};
    for (int o = 0; o < 3; ++o) {
      r[o] = coefOf(red[o], kForwardBits), g[o] = coefOf(green[o], kForwardBits), b[o] = coefOf(blue[o], kForwardBits);
      ErrorBounds e;
      e.add(red[o], kForwardBits, 0, 255), e.add(green[o], kForwardBits, 0, 255), e.add(blue[o], kForwardBits, 0, 255);
      constant[o] = ((o == 0 ? 16 : 128) << kForwardBits) + e.raise();
      width[o] = e.width();
    }
    widthOfAll = std::max({width[0], width[1], width[2]});
    greysHold = true;
    std::memset(greyBelow, 0, sizeof greyBelow);
    const int64_t lumaOfGrey = wholeOf(r[0]) + wholeOf(g[0]) + wholeOf(b[0]);
    for (int v = 0; v < 256; ++v) {
      const uint8_t pixel[3] = {uint8_t(v), uint8_t(v), uint8_t(v)};
      toLumaChroma(pixel, &grey[v][0], &grey[v][1], &grey[v][2]);
      greysHold &= (v * lumaOfGrey + constant[0]) >> kForwardBits == grey[v][0];
      for (int c = 0; c < 2; ++c) {
        greysHold &= grey[v][1 + c] == 127 || grey[v][1 + c] == 128;
        if (grey[v][1 + c] == 127) greyBelow[c][v / 8] = uint8_t(greyBelow[c][v / 8] | 1 << (v % 8));
      }
    }
  }
};

// The luma term is the same in all three outputs and is formed once, with one raise and
// width that hold for all three.
struct Back {
  Coef luma, blueU, greenU, greenV, redV;
  int32_t raise, width;
  Back()
      : luma(coefOf(kLumaScale, kBackBits)),
        blueU(coefOf(kBlueU, kBackBits)),
        greenU(coefOf(-kGreenU, kBackBits)),
        greenV(coefOf(-kGreenV, kBackBits)),
        redV(coefOf(kRedV, kBackBits)) {
    ErrorBounds blue, green, red;
    for (ErrorBounds* e : {&blue, &green, &red}) e->add(kLumaScale, kBackBits, -16, 239);
    blue.add(kBlueU, kBackBits, -128, 127);
    green.add(-kGreenU, kBackBits, -128, 127), green.add(-kGreenV, kBackBits, -128, 127);
    red.add(kRedV, kBackBits, -128, 127);
    ErrorBounds all;
    all.low = std::min({blue.low, green.low, red.low});
    all.high = std::max({blue.high, green.high, red.high});
    raise = all.raise(), width = all.width();
  }
};

struct Settings {
  bool gains;
  uint8_t gain[3][256];  // per byte position
  int16_t coring[kCoringEntries];
  bool sharpen;
  int16_t flatLow, flatHigh;  // coring indexes around 255 (x = 0) whose entries are all 0
  // When coringOf with these parameters reproduces every entry of `coring` (checked on all
  // responses when the table is built), the sharpening runs without lookups.
  bool coringLinear;
  uint16_t coringScale;
  int16_t coringFlip;  // -1: the strength is negative
  bool lumaIdentity, chromaIdentity;
  uint8_t luma[256];
  uint8_t chroma[256];
  // When every entry of `chroma` is limit(((n - 128) chromaScale + chromaOffset) >> 14),
  // checked on all 256 entries, the chroma mapping runs in integers.
  bool chromaLinear;
  int16_t chromaScale;
  int32_t chromaOffset;
  int32_t chromaMaddOffset;  // chromaOffset - 128 chromaScale
};

// Integer parameters reproducing the chroma table exactly. For each scale near the gain,
// every entry bounds the offset to an interval; any offset in all of them will do.
void findLinearChroma(Settings& s, double chromaGain) {
  s.chromaLinear = false;
  if (!(chromaGain >= 0.0 && chromaGain < 1.9)) return;
  const int32_t nearest = int32_t(chromaGain * 16384.0);
  for (int32_t m = nearest - 16; m <= nearest + 16 && !s.chromaLinear; ++m) {
    if (m < 0 || m > 32767) continue;
    int64_t low = INT32_MIN, high = INT32_MAX;  // offsets allowed so far, inclusive
    for (int n = 0; n < 256 && low <= high; ++n) {
      const int64_t product = int64_t(n - 128) * m, t = s.chroma[n];
      // ((n - 128) m + c) >> 14 must be t, or at most 0 for t = 0, at least 255 for t = 255.
      const int64_t from = t == 0 ? INT32_MIN : (t << 14) - product;
      const int64_t to = t == 255 ? INT32_MAX : ((t + 1) << 14) - 1 - product;
      low = from > low ? from : low;
      high = to < high ? to : high;
    }
    // Keep the 32-bit sums clear of overflow: |(n - 128) m| < 2^22, offsets near 2^21.
    if (low <= high && high >= -(1 << 24) && low <= (1 << 24)) {
      const int64_t c = low > -(1 << 24) ? low : -(1 << 24);
      s.chromaLinear = true, s.chromaScale = int16_t(m), s.chromaOffset = int32_t(c);
      s.chromaMaddOffset = s.chromaOffset - 128 * m;
    }
  }
}

void forwardPixel(const uint8_t* p, uint8_t* y, uint8_t* cb, uint8_t* cr, const Forward& f) {
  if (p[0] == p[1] && p[1] == p[2]) {
    *y = f.grey[p[0]][0];
    *cb = f.grey[p[0]][1];
    *cr = f.grey[p[0]][2];
  } else {
    toLumaChroma(p, y, cb, cr);
  }
}

inline int response(const uint8_t* above, const uint8_t* here, const uint8_t* below, std::size_t c) {
  int x = 8 * here[c];
  x -= above[c - 1] + above[c] + above[c + 1] + below[c - 1] + below[c] + below[c + 1] + here[c - 1] + here[c + 1];
  return x < -255 ? -255 : x > 255 ? 255 : x;
}

// Work rows: rows r % 3 of the ring (three Y rows, and three rows each of the mapped Cb and
// Cr), the mapped luma of the row being written, its sharpened luma and its coring indexes
// (or, when the coring is computed, its column sums); and the driver's tone curve, if any.
struct Work {
  uint8_t *ys, *cbs, *crs, *mappedLuma, *sharpLuma;
  int16_t* index;                  // coring indexes, or column sums
  const uint16_t* toneCurvePairs;  // applied to each finished row when given
  uint8_t curve[256];              // the same curve, one byte per entry
};

// ---- vector operations of the forms ------------------------------------------------------

// The adjustment's own operations on top of the shared ones.
struct Sse2Ops : oz::Sse2Ops {
  static constexpr std::size_t kPixels = 16;
  static V loadWords(const int16_t* p) { return oz::sse2::loadBytes(p); }
  static void storeWords(int16_t* p, V v) { oz::sse2::storeBytes(p, v); }
  static V coef(const int16_t* p) { return loadWords(p); }
  static V packs16(V a, V b) { return _mm_packs_epi16(a, b); }
  // kPixels / 2 bytes to words, and two such vectors of words back to bytes.
  static V widen(const uint8_t* p) {
    return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), zero());
  }
  static V packWords(V a, V b) { return _mm_packus_epi16(a, b); }
  static void split3(const uint8_t* in, V& a, V& b, V& c) { oz::sse2::split3(in, a, b, c); }
  static void join3(uint8_t* out, V a, V b, V c) { oz::sse2::join3(out, a, b, c); }
  // (|a| scale) >> 16 with the sign of a, negated where flip is -1.
  static V scaledWithSign(V a, uint16_t scale, int16_t flip) {
    const V sign = _mm_srai_epi16(a, 15);
    const V magnitude = _mm_sub_epi16(_mm_xor_si128(a, sign), sign);
    const V scaled = _mm_mulhi_epu16(magnitude, _mm_set1_epi16(short(scale)));
    const V negative = _mm_xor_si128(sign, _mm_set1_epi16(flip));
    return _mm_sub_epi16(_mm_xor_si128(scaled, negative), negative);
  }
  static constexpr uint32_t kAllPixels = 0xFFFF;
  static constexpr bool kByteShuffles = false;
  static constexpr bool kMinU32 = false;
};

#if OZ_HAS_AVX2_FORM
// Byte selections of Avx2Ops::channelPairs: channel c's byte of each of the 4 pixels in a
// 16-byte load, to bytes 0 and 2 of the pixel's 32-bit lane (0x80: zero), for loads that
// hold the pixels from their byte `start`; `first` for the group's first quad, whose low
// half starts at the group, `rest` for the others.
struct PairSelections {
  uint8_t first[3][32], rest[3][32];
};

constexpr PairSelections makePairSelections() {
  PairSelections m{};
  for (int c = 0; c < 3; ++c)
    for (int i = 0; i < 32; ++i) {
      const int pixel = i % 16 / 4, start = i < 16 ? 0 : 4;
      const bool low = i % 2 == 0;
      m.first[c][i] = uint8_t(low ? start + 3 * pixel + c : 0x80);
      m.rest[c][i] = uint8_t(low ? 4 + 3 * pixel + c : 0x80);
    }
  return m;
}

constexpr PairSelections kPairSelections = makePairSelections();

// 32 pixels a group: lane 0 holds pixels 0..15, lane 1 pixels 16..31, and every operation
// but widen and packWords stays within its lane.
struct Avx2Ops : oz::Avx2Ops {
  static constexpr std::size_t kPixels = 32;
  OZ_WITH_AVX2 static V loadWords(const int16_t* p) { return oz::avx2::loadBytes(p); }
  OZ_WITH_AVX2 static void storeWords(int16_t* p, V v) { oz::avx2::storeBytes(p, v); }
  OZ_WITH_AVX2 static V coef(const int16_t* p) { return oz::avx2::loadBytes(p); }
  OZ_WITH_AVX2 static V packs16(V a, V b) { return _mm256_packs_epi16(a, b); }
  OZ_WITH_AVX2 static V widen(const uint8_t* p) {
    return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
  }
  OZ_WITH_AVX2 static V packWords(V a, V b) { return _mm256_permute4x64_epi64(_mm256_packus_epi16(a, b), 0xD8); }
  // Lane 0 takes pixels 0..15 (bytes 0..47), lane 1 pixels 16..31 (bytes 48..95).
  OZ_WITH_AVX2 static void split3(const uint8_t* in, V& a, V& b, V& c) { oz::avx2::split3(in, a, b, c); }
  OZ_WITH_AVX2 static void join3(uint8_t* out, V x, V y, V z) { oz::avx2::join3(out, x, y, z); }
  // The same as Sse2Ops::scaledWithSign. With flip -1, a ^ flip = -a - 1 has the opposite
  // sign of a, or is negative where a is 0 and the product is 0 anyway.
  OZ_WITH_AVX2 static V scaledWithSign(V a, uint16_t scale, int16_t flip) {
    const V scaled = _mm256_mulhi_epu16(_mm256_abs_epi16(a), _mm256_set1_epi16(short(scale)));
    return _mm256_sign_epi16(scaled, _mm256_xor_si256(a, _mm256_set1_epi16(flip)));
  }
  static constexpr uint32_t kAllPixels = 0xFFFFFFFF;
  static constexpr bool kByteShuffles = true;
  static constexpr bool kMinU32 = true;
  OZ_WITH_AVX2 static V minu32(V a, V b) { return _mm256_min_epu32(a, b); }
  // The input pairs (x, 128 x) of a group's three channels straight from its interleaved
  // bytes, in the order of pairsOf (adjust_rows.inc; quad q: pixels 4q .. 4q + 3 of each
  // half): each half of a quad is one 16-byte load holding its 4 pixels (from byte 4 of the
  // load, but for the group's first 4 pixels, which start the load so that nothing before
  // the group is read), whose channel bytes a shuffle puts in both words of each 32-bit
  // lane, the high word then multiplied by 128.
  OZ_WITH_AVX2 static void channelPairs(const uint8_t* p, V* c0, V* c1, V* c2) {
    const V scale = _mm256_set1_epi32(128 << 16 | 1);
    V* const out[3] = {c0, c1, c2};
    for (int q = 0; q < 4; ++q) {
      const uint8_t* const low = q == 0 ? p : p + 12 * q - 4;
      const V bytes = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(p + 48 + 12 * q - 4),
                                          reinterpret_cast<const __m128i*>(low));
      for (int c = 0; c < 3; ++c) {
        const uint8_t* const selection = q == 0 ? kPairSelections.first[c] : kPairSelections.rest[c];
        out[c][q] = _mm256_mullo_epi16(_mm256_shuffle_epi8(bytes, load(selection)), scale);
      }
    }
  }
  // table[n] at each byte n (0..31) of `index`: the two halves of the table looked up
  // apart, and bit 4 of the index (moved to bit 7) choosing between them.
  OZ_WITH_AVX2 static V bothLanes(const uint8_t* p) {
    return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
  }
  OZ_WITH_AVX2 static V lookup32(const uint8_t* table, V index) {
    const V low = _mm256_shuffle_epi8(bothLanes(table), index);
    const V high = _mm256_shuffle_epi8(bothLanes(table + 16), index);
    return _mm256_blendv_epi8(low, high, _mm256_slli_epi16(index, 3));
  }
  OZ_WITH_AVX2 static V shuffle8(V table, V index) { return _mm256_shuffle_epi8(table, index); }
  OZ_WITH_AVX2 static V blend8(V a, V b, V useB) { return _mm256_blendv_epi8(a, b, useB); }
};
#endif

// ---- the row work of each form ------------------------------------------------------------

namespace sse2form {
using Ops = Sse2Ops;
#define OZ_ADJUST_KERNEL inline
#define OZ_ADJUST_TARGET
#include "reconstruct/adjust_rows.inc"
#undef OZ_ADJUST_KERNEL
#undef OZ_ADJUST_TARGET
}  // namespace sse2form

#if OZ_HAS_AVX2_FORM
namespace avx2form {
using Ops = Avx2Ops;
#define OZ_ADJUST_KERNEL OZ_WITH_AVX2 inline
#define OZ_ADJUST_TARGET OZ_WITH_AVX2
#include "reconstruct/adjust_rows.inc"
#undef OZ_ADJUST_KERNEL
#undef OZ_ADJUST_TARGET
}  // namespace avx2form

#endif

// ---- parameters ---------------------------------------------------------------------------

// A scale near |strength| x 2^16 for which coringOf gives every entry of the table, found by
// trying the few candidates around it on every response; coringLinear says whether one was.
// The check runs the SSE2 form only: coringOf is the same 16-bit lane operations in every
// form, so what it gives there it gives in the AVX2 form too.
void findLinearCoring(Settings& s, double strength) {
  s.coringLinear = false;
  s.coringFlip = strength < 0.0 ? -1 : 0;
  const double magnitude = strength < 0.0 ? -strength : strength;
  if (!(magnitude < 1.0)) return;  // entries beyond +-128, or NaN
  const int32_t nearest = int32_t(magnitude * 65536.0);
  for (int32_t m = nearest - 2; m <= nearest + 3 && !s.coringLinear; ++m) {
    if (m < 0 || m > 65535) continue;
    bool all = true;
    for (int x = -255; x <= 255 && all; x += 8) {
      int16_t xs[8], got[8];
      for (int k = 0; k < 8; ++k) xs[k] = int16_t(x + k > 255 ? 255 : x + k);
      sse2form::Ops::storeWords(got, sse2form::coringOf(sse2form::Ops::loadWords(xs), uint16_t(m), s.coringFlip));
      for (int k = 0; k < 8; ++k) all &= got[k] == s.coring[xs[k] + 255];
    }
    if (all) s.coringLinear = true, s.coringScale = uint16_t(m);
  }
}

Settings settingsFor(double redGain, double greenGain, double blueGain, double sharpening, double saturation,
                     double brightness, double contrast) {
  Settings s;
  s.gains = redGain != 0.0 || greenGain != 0.0 || blueGain != 0.0;
  const double gains[3] = {blueGain, greenGain, redGain};  // byte 0 is blue
  for (int c = 0; c < 3; ++c) {
    const double factor = (100.0 + gains[c]) * 0.01;
    for (int v = 0; v < 256; ++v) s.gain[c][v] = toByte(double(v) * factor);
  }
  s.sharpen = sharpening != 0.0;
  coringTable(s.coring, sharpening * 0.01);
  s.flatLow = s.flatHigh = 255;
  while (s.flatLow > 0 && s.coring[s.flatLow - 1] == 0) --s.flatLow;
  while (s.flatHigh < kCoringEntries - 1 && s.coring[s.flatHigh + 1] == 0) ++s.flatHigh;
  findLinearCoring(s, sharpening * 0.01);
  double chromaGain = saturation * 0.01 + 1.0;
  if (chromaGain < 0.0) chromaGain = 0.0;
  double lumaGain = contrast * (1.0 / 300) + 1.0;
  if (lumaGain < 0.0) lumaGain = 0.0;
  s.lumaIdentity = s.chromaIdentity = true;
  for (int v = 0; v < 256; ++v) {
    s.luma[v] = toByte((double(v - 80) * lumaGain + 80.0) + brightness);
    s.chroma[v] = toByte(double(v - 128) * chromaGain + 128.0);
    s.lumaIdentity &= s.luma[v] == v;
    s.chromaIdentity &= s.chroma[v] == v;
  }
  findLinearChroma(s, chromaGain);
  return s;
}

}  // namespace

void coringTable(int16_t* table, double strength) {
  constexpr int kDeadZone = 16, kRampEnd = 32, kSpan = 255;
  for (int k = 0; k < kCoringEntries; ++k) {
    const int x = k - kSpan;
    int base;
    if (x >= 0) {
      base = x < kDeadZone ? 0 : x < kRampEnd ? 2 * (x - kDeadZone) : x <= (kSpan + 1) / 2 ? x - 1 : kSpan + 2 - x;
    } else {
      base = x >= -kDeadZone ? 0 : x >= -kRampEnd ? 2 * (x + kDeadZone) : x >= -(kSpan - 1) / 2 ? x - 1 : -(x + kSpan);
    }
    const double v = double(base) * strength;
    table[k] = int16_t(v >= 256.0 ? 256 : v <= -256.0 ? -256 : v == v ? int(v) : 0);
  }
}

void toLumaChroma(const uint8_t* bgr, uint8_t* y, uint8_t* cb, uint8_t* cr) {
  const double b = bgr[0], g = bgr[1], r = bgr[2];
  *y = toByte(16 + kYR * r + kYG * g + kYB * b);
  *cb = toByte(128 - kCbR * r - kCbG * g + kCbB * b);
  *cr = toByte(128 + kCrR * r - kCrG * g - kCrB * b);
}

void fromLumaChroma(uint8_t* bgr, int y, int cb, int cr) {
  const double l = y - 16, u = cb - 128, v = cr - 128;
  bgr[0] = toByte(kLumaScale * l + kBlueU * u);
  bgr[1] = toByte(kLumaScale * l - kGreenU * u - kGreenV * v);
  bgr[2] = toByte(kLumaScale * l + kRedV * v);
}

namespace {

// The plain form: every step on whole planes, one pixel at a time in double precision, as
// the steps are written. Planes Y, Cb, Cr and the sharpened luma: four bytes per pixel.
int32_t adjustPlain(uint8_t* destination, uint8_t* source, std::size_t w, std::size_t h, const Settings& s,
                    const uint16_t* toneCurvePairs) {
  const std::size_t pixels = w * h;
  std::unique_ptr<uint8_t[]> planes(new (std::nothrow) uint8_t[4 * pixels]);
  if (!planes) return OZIMAGE_NO_MEMORY;
  uint8_t* const ys = planes.get();
  uint8_t* const cbs = ys + pixels;
  uint8_t* const crs = cbs + pixels;
  uint8_t* const luma = crs + pixels;
  if (s.gains) {
    for (std::size_t i = 0; i < 3 * pixels; ++i) source[i] = s.gain[i % 3][source[i]];
  }
  for (std::size_t k = 0; k < pixels; ++k) toLumaChroma(source + 3 * k, ys + k, cbs + k, crs + k);
  std::memcpy(luma, ys, pixels);
  if (s.sharpen) {
    for (std::size_t r = 2; r + 2 < h; ++r) {
      for (std::size_t c = 2; c + 2 < w; ++c) {
        const uint8_t* y = ys + r * w + c;
        const std::ptrdiff_t up = -std::ptrdiff_t(w), down = std::ptrdiff_t(w);
        const int neighbours = y[up - 1] + y[up] + y[up + 1] + y[-1] + y[1] + y[down - 1] + y[down] + y[down + 1];
        int x = 8 * y[0] - neighbours;
        x = x < -255 ? -255 : x > 255 ? 255 : x;
        const int sharpened = y[0] + s.coring[x + 255];
        luma[r * w + c] = uint8_t(sharpened < 0 ? 0 : sharpened > 255 ? 255 : sharpened);
      }
    }
  }
  for (std::size_t k = 0; k < pixels; ++k)
    fromLumaChroma(destination + 3 * k, s.luma[luma[k]], s.chroma[cbs[k]], s.chroma[crs[k]]);
  if (toneCurvePairs) tone::applyCurvePairs(toneCurvePairs, destination, 3 * pixels);
  return OZIMAGE_OK;
}

}  // namespace

int32_t adjustImageIn(VectorForm form, uint8_t* destination, uint8_t* source, int32_t width, int32_t height,
                      double redGain, double greenGain, double blueGain, double sharpening, double saturation,
                      double brightness, double contrast, const uint16_t* toneCurvePairs) {
  std::size_t pictureBytes, workBytes;
  if (!oz::rasterBytes(width, height, 3, &pictureBytes) || !oz::rasterBytes(width, 11, 1, &workBytes))
    return OZIMAGE_NO_MEMORY;
  if (pictureBytes == 0) return OZIMAGE_OK;
  const std::size_t w = std::size_t(width);
  std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[workBytes]);
  std::unique_ptr<int16_t[]> coringIndex(new (std::nothrow) int16_t[w]);
  std::unique_ptr<Settings> settings(new (std::nothrow) Settings);
  std::unique_ptr<Forward> forward(new (std::nothrow) Forward);
  std::unique_ptr<Back> back(new (std::nothrow) Back);
  if (!bytes || !coringIndex || !settings || !forward || !back) return OZIMAGE_NO_MEMORY;
  *settings = settingsFor(redGain, greenGain, blueGain, sharpening, saturation, brightness, contrast);
  if (form == VectorForm::kPlain)
    return adjustPlain(destination, source, w, std::size_t(height), *settings, toneCurvePairs);
  Work work;
  work.ys = bytes.get();
  work.cbs = work.ys + 3 * w;
  work.crs = work.cbs + 3 * w;
  work.mappedLuma = work.crs + 3 * w;
  work.sharpLuma = work.mappedLuma + w;
  work.index = coringIndex.get();
  work.toneCurvePairs = toneCurvePairs;
  // Entry v < 256 is the word of bytes v and 0, whose first byte is the curve at v.
  if (toneCurvePairs)
    for (int v = 0; v < 256; ++v) work.curve[v] = uint8_t(toneCurvePairs[v] & 0xFF);
#if OZ_HAS_AVX2_FORM
  if (form == VectorForm::kAvx2) {
    avx2form::adjustRows(destination, source, w, height, *settings, *forward, *back, work);
    return OZIMAGE_OK;
  }
#endif
  sse2form::adjustRows(destination, source, w, height, *settings, *forward, *back, work);
  return OZIMAGE_OK;
}

}  // namespace oz::adjust
