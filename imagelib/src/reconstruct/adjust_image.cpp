// Colour and tone adjustment (ifn_adjust_image): optional per-channel gains, sharpening of
// the studio-range luma, a chroma gain and a contrast/brightness change of the luma, in one
// pass from a source picture (byte 0 blue, 1 green, 2 red) into a destination picture.
//
// Exactness: every converted value is the double-precision formula evaluated in the order
// written, limited to 0..255 and truncated. Sixteen pixels at a time, the conversions run
// in integers instead: each coefficient c, scaled by 2^30 (forward; 2^28 back, where
// coefficients reach 2.02), is truncated and split into two 15-bit halves, so that pmaddwd
// forms c x exactly for both halves and the whole sum's floor at 2^-15 (2^-13 back) is
// exact. That fixed value is then within 0.03 units of the real sum, so its integer part is
// the truncated result unless its fraction lies within one unit of a whole number between 1
// and 255 (crossing 0 or 256 changes nothing after the limits). Groups with such a value
// (on a photo-like scene about one in a hundred, and every group with a pure grey, whose
// colour differences are whole numbers in decimal terms) and the last pixels of a row are
// evaluated per pixel in double precision, greys from a table of their results. The luma
// and chroma mappings are 256-entry tables; the chroma one runs in integers when integer
// parameters reproduce all its entries (checked entry by entry when the table is built).
//
// Sharpening: for pixels at least 2 away from every edge, x = 8 Y - (sum of the 8
// neighbours), limited to -255..255, and the luma becomes Y + coring[x + 255], limited to
// 0..255; the two outermost rows and columns keep Y, so pictures of 4 x 4 or less are not
// sharpened. Groups whose responses all lie where the table is 0 skip the lookups. Rows
// stream through a ring of three converted rows, so the destination may be the source.
//
// Parameters are never trusted: gains, contrast, brightness and saturation go through the
// same limiting (a NaN becomes 0; a negative gain product becomes 0 instead of wrapping),
// and coring entries are limited to +-256 (see adjust_parts.hpp). With a non-zero gain the
// gained source is written back into the source buffer, as the callers expect.
//
// Work memory: 15 bytes per picture column and about 4 KiB of tables, allocated before anything
// is written (result 1, nothing written, when it cannot be). Non-positive sizes: nothing to
// do, result 0.
#include <emmintrin.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <new>

#include "ozimage.h"
#include "reconstruct/adjust_parts.hpp"
#include "reconstruct/interleave_sse2.hpp"
#include "reconstruct/raster_size.hpp"
#include "reconstruct/stages.hpp"

namespace oz::adjust {
namespace {

constexpr double kYR = 0.256789063, kYG = 0.504128906, kYB = 0.09790625;
constexpr double kCbR = 0.148222656, kCbG = 0.290992188, kCbB = 0.439214844;
constexpr double kCrR = 0.439214844, kCrG = 0.367789063, kCrB = 0.071425781;
constexpr double kLumaScale = 1.164382813, kRedV = 1.596027344, kGreenU = 0.391761719, kGreenV = 0.81296875,
                 kBlueU = 2.017230469;

constexpr int kGroup = 16;

// Coefficients of one pair of 16-bit inputs for pmaddwd, as high and low 15-bit halves of
// c x 2^scale (truncated): c x 2^scale = high x 2^15 + low, 0 <= low < 2^15. Plain arrays,
// loaded unaligned: the 32-bit Windows heap aligns to 8 bytes only, whatever alignas asks.
struct Pair {
  int16_t high[8], low[8];
};

Pair pairOf(double a, double b, int scale) {
  const int32_t f[2] = {int32_t(a * double(1 << scale)), int32_t(b * double(1 << scale))};
  Pair p;
  for (int lane = 0; lane < 8; ++lane) {
    p.high[lane] = int16_t(f[lane & 1] >> 15);  // arithmetic: floor
    p.low[lane] = int16_t(f[lane & 1] & 0x7FFF);
  }
  return p;
}

inline __m128i lanes(const int16_t* v) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(v)); }

// One output of four pixels: floor of the fixed sum at 2^-15 of the pair's products, plus
// `constant` (in the same units).
inline __m128i fixedSum(__m128i first, const Pair& a, __m128i constant) {
  const __m128i high = _mm_madd_epi16(first, lanes(a.high));
  const __m128i low = _mm_madd_epi16(first, lanes(a.low));
  return _mm_add_epi32(_mm_add_epi32(high, _mm_srai_epi32(low, 15)), constant);
}

// The same for two pairs.
inline __m128i fixedSum(__m128i first, const Pair& a, __m128i second, const Pair& b, __m128i constant) {
  const __m128i high = _mm_add_epi32(_mm_madd_epi16(first, lanes(a.high)), _mm_madd_epi16(second, lanes(b.high)));
  const __m128i low = _mm_add_epi32(_mm_madd_epi16(first, lanes(a.low)), _mm_madd_epi16(second, lanes(b.low)));
  return _mm_add_epi32(_mm_add_epi32(high, _mm_srai_epi32(low, 15)), constant);
}

// Lanes whose fixed value x (with `bits` fraction bits) lies within one unit of a whole
// number, on whose other side the real result may be.
template <int bits>
inline __m128i nearWhole(__m128i x) {
  const __m128i next = _mm_add_epi32(x, _mm_set1_epi32(1));
  return _mm_cmpgt_epi32(_mm_set1_epi32(2), _mm_and_si128(next, _mm_set1_epi32((1 << bits) - 1)));
}

// Those lanes of nearWhole whose whole number lies between 1 and 255 (at 0 and 256 the limits
// give the same byte on both sides; forward results never come near them).
template <int bits>
inline __m128i doubtful(__m128i x) {
  const __m128i near = nearWhole<bits>(x);
  const __m128i whole = _mm_srai_epi32(_mm_add_epi32(x, _mm_set1_epi32(1)), bits);
  const __m128i matters =
      _mm_and_si128(_mm_cmpgt_epi32(whole, _mm_setzero_si128()), _mm_cmpgt_epi32(_mm_set1_epi32(256), whole));
  return _mm_and_si128(near, matters);
}

// Bytes of 16 results, limited to 0..255, from four groups of four fixed values.
template <int bits>
inline __m128i bytesOf(const __m128i* x) {
  const __m128i lo = _mm_packs_epi32(_mm_srai_epi32(x[0], bits), _mm_srai_epi32(x[1], bits));
  const __m128i hi = _mm_packs_epi32(_mm_srai_epi32(x[2], bits), _mm_srai_epi32(x[3], bits));
  return _mm_packus_epi16(lo, hi);
}

struct Forward {
  Pair rg[3], b0[3];  // (R, G) and (B, 0) for Y, Cb, Cr
  int32_t constant[3];
  uint8_t grey[256][3];
  Forward() {
    rg[0] = pairOf(kYR, kYG, 30), b0[0] = pairOf(kYB, 0, 30);
    rg[1] = pairOf(-kCbR, -kCbG, 30), b0[1] = pairOf(kCbB, 0, 30);
    rg[2] = pairOf(kCrR, -kCrG, 30), b0[2] = pairOf(-kCrB, 0, 30);
    constant[0] = 16 << 15;
    constant[1] = constant[2] = 128 << 15;
    for (int v = 0; v < 256; ++v) {
      const uint8_t pixel[3] = {uint8_t(v), uint8_t(v), uint8_t(v)};
      toLumaChroma(pixel, &grey[v][0], &grey[v][1], &grey[v][2]);
    }
  }
};

struct Back {
  Pair blue, greenYU, greenV0, red;  // (y, u), (y, u) and (v, 0), (y, v)
  Back()
      : blue(pairOf(kLumaScale, kBlueU, 28)),
        greenYU(pairOf(kLumaScale, -kGreenU, 28)),
        greenV0(pairOf(-kGreenV, 0, 28)),
        red(pairOf(kLumaScale, kRedV, 28)) {}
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
    }
  }
}

// Coring entries of eight responses x (-255..255) without the table: the base curve is
// max(0, min(2x - 32, x - 1, 257 - x)) above 0 and min(0, max(2x + 32, x - 1, -x - 255))
// below, and the entry is (|base| scale) >> 16 with the sign of base x strength. Exact only
// where findLinearCoring says so.
inline __m128i coringOf(__m128i x, uint16_t scale, int16_t flip) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i twice = _mm_add_epi16(x, x), less = _mm_sub_epi16(x, _mm_set1_epi16(1));
  const __m128i above = _mm_max_epi16(
      zero, _mm_min_epi16(_mm_min_epi16(_mm_sub_epi16(twice, _mm_set1_epi16(32)), less),
                          _mm_sub_epi16(_mm_set1_epi16(257), x)));
  const __m128i below = _mm_min_epi16(
      zero, _mm_max_epi16(_mm_max_epi16(_mm_add_epi16(twice, _mm_set1_epi16(32)), less),
                          _mm_sub_epi16(_mm_set1_epi16(-255), x)));
  const __m128i base = _mm_add_epi16(above, below);
  const __m128i sign = _mm_srai_epi16(base, 15);
  const __m128i magnitude = _mm_sub_epi16(_mm_xor_si128(base, sign), sign);
  const __m128i scaled = _mm_mulhi_epu16(magnitude, _mm_set1_epi16(short(scale)));
  const __m128i negative = _mm_xor_si128(sign, _mm_set1_epi16(flip));
  return _mm_sub_epi16(_mm_xor_si128(scaled, negative), negative);
}

// A scale near |strength| x 2^16 for which coringOf gives every entry of the table.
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
      _mm_storeu_si128(reinterpret_cast<__m128i*>(got), coringOf(lanes(xs), uint16_t(m), s.coringFlip));
      for (int k = 0; k < 8; ++k) all &= got[k] == s.coring[xs[k] + 255];
    }
    if (all) s.coringLinear = true, s.coringScale = uint16_t(m);
  }
}

// chroma[] of 16 bytes through the linear form of findLinearChroma.
inline __m128i linearChroma(__m128i bytes, const Settings& s) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i scale = _mm_set1_epi16(s.chromaScale), offset = _mm_set1_epi32(s.chromaOffset);
  __m128i words[2];
  for (int h = 0; h < 2; ++h) {
    const __m128i n = _mm_sub_epi16(h ? _mm_unpackhi_epi8(bytes, zero) : _mm_unpacklo_epi8(bytes, zero),
                                    _mm_set1_epi16(128));
    const __m128i lo = _mm_mullo_epi16(n, scale), hi = _mm_mulhi_epi16(n, scale);
    const __m128i a = _mm_srai_epi32(_mm_add_epi32(_mm_unpacklo_epi16(lo, hi), offset), 14);
    const __m128i b = _mm_srai_epi32(_mm_add_epi32(_mm_unpackhi_epi16(lo, hi), offset), 14);
    words[h] = _mm_packs_epi32(a, b);
  }
  return _mm_packus_epi16(words[0], words[1]);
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

// 16 pixels to Y, Cb, Cr; false (nothing written) when a result is doubtful.
bool forward16(const uint8_t* src, uint8_t* y, uint8_t* cb, uint8_t* cr, const Forward& f) {
  const __m128i zero = _mm_setzero_si128();
  __m128i b, g, r;
  oz::sse2::split3(src, b, g, r);
  __m128i rg[4], b0[4];
  for (int h = 0; h < 2; ++h) {
    const __m128i r16 = h ? _mm_unpackhi_epi8(r, zero) : _mm_unpacklo_epi8(r, zero);
    const __m128i g16 = h ? _mm_unpackhi_epi8(g, zero) : _mm_unpacklo_epi8(g, zero);
    const __m128i b16 = h ? _mm_unpackhi_epi8(b, zero) : _mm_unpacklo_epi8(b, zero);
    rg[2 * h] = _mm_unpacklo_epi16(r16, g16), rg[2 * h + 1] = _mm_unpackhi_epi16(r16, g16);
    b0[2 * h] = _mm_unpacklo_epi16(b16, zero), b0[2 * h + 1] = _mm_unpackhi_epi16(b16, zero);
  }
  __m128i out[3], doubt = zero;
  for (int o = 0; o < 3; ++o) {
    __m128i x[4];
    for (int q = 0; q < 4; ++q) {
      x[q] = fixedSum(rg[q], f.rg[o], b0[q], f.b0[o], _mm_set1_epi32(f.constant[o]));
      doubt = _mm_or_si128(doubt, nearWhole<15>(x[q]));
    }
    out[o] = bytesOf<15>(x);
  }
  if (_mm_movemask_epi8(doubt)) return false;
  oz::sse2::storeBytes(y, out[0]);
  oz::sse2::storeBytes(cb, out[1]);
  oz::sse2::storeBytes(cr, out[2]);
  return true;
}

// 16 pixels from luma, Cb, Cr (after their mappings); false (nothing written) when a result
// is doubtful.
bool back16(const uint8_t* l, const uint8_t* u, const uint8_t* v, uint8_t* dst, const Back& k) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i lv = oz::sse2::loadBytes(l), uv = oz::sse2::loadBytes(u), vv = oz::sse2::loadBytes(v);
  __m128i yu[4], yv[4], v0[4];
  for (int h = 0; h < 2; ++h) {
    auto widen = [&](__m128i bytes, int offset) {
      const __m128i w = h ? _mm_unpackhi_epi8(bytes, zero) : _mm_unpacklo_epi8(bytes, zero);
      return _mm_sub_epi16(w, _mm_set1_epi16(short(offset)));
    };
    const __m128i y16 = widen(lv, 16), u16 = widen(uv, 128), v16 = widen(vv, 128);
    yu[2 * h] = _mm_unpacklo_epi16(y16, u16), yu[2 * h + 1] = _mm_unpackhi_epi16(y16, u16);
    yv[2 * h] = _mm_unpacklo_epi16(y16, v16), yv[2 * h + 1] = _mm_unpackhi_epi16(y16, v16);
    v0[2 * h] = _mm_unpacklo_epi16(v16, zero), v0[2 * h + 1] = _mm_unpackhi_epi16(v16, zero);
  }
  __m128i blue[4], green[4], red[4], doubt = zero;
  for (int q = 0; q < 4; ++q) {
    blue[q] = fixedSum(yu[q], k.blue, zero);
    green[q] = fixedSum(yu[q], k.greenYU, v0[q], k.greenV0, zero);
    red[q] = fixedSum(yv[q], k.red, zero);
    doubt = _mm_or_si128(doubt, _mm_or_si128(doubtful<13>(blue[q]), _mm_or_si128(doubtful<13>(green[q]),
                                                                                   doubtful<13>(red[q]))));
  }
  if (_mm_movemask_epi8(doubt)) return false;
  oz::sse2::join3(dst, bytesOf<13>(blue), bytesOf<13>(green), bytesOf<13>(red));
  return true;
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

// One source row (w pixels) to Y, Cb, Cr rows; with gains, the row is gained in place first.
void convertRow(uint8_t* src, std::size_t w, const Settings& s, const Forward& f, uint8_t* y, uint8_t* cb,
                uint8_t* cr) {
  if (s.gains) {
    for (std::size_t i = 0; i < 3 * w; i += 3)
      for (int c = 0; c < 3; ++c) src[i + c] = s.gain[c][src[i + c]];
  }
  std::size_t x = 0;
  for (; x + kGroup <= w; x += kGroup) {
    if (forward16(src + 3 * x, y + x, cb + x, cr + x, f)) continue;
    for (std::size_t k = x; k < x + kGroup; ++k) forwardPixel(src + 3 * k, y + k, cb + k, cr + k, f);
  }
  for (; x < w; ++x) forwardPixel(src + 3 * x, y + x, cb + x, cr + x, f);
}

// Responses x of columns c..c+7, limited to -255..255, from three luma rows.
inline __m128i responses8(const uint8_t* above, const uint8_t* here, const uint8_t* below, std::size_t c) {
  const __m128i zero = _mm_setzero_si128();
  auto widen = [&](const uint8_t* p) {
    return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), zero);
  };
  const __m128i left = _mm_add_epi16(_mm_add_epi16(widen(above + c - 1), widen(here + c - 1)), widen(below + c - 1));
  const __m128i mid = _mm_add_epi16(_mm_add_epi16(widen(above + c), widen(here + c)), widen(below + c));
  const __m128i right = _mm_add_epi16(_mm_add_epi16(widen(above + c + 1), widen(here + c + 1)), widen(below + c + 1));
  const __m128i box = _mm_add_epi16(_mm_add_epi16(left, mid), right);
  const __m128i centre = widen(here + c);
  const __m128i x = _mm_sub_epi16(_mm_add_epi16(_mm_slli_epi16(centre, 3), centre), box);
  return _mm_max_epi16(_mm_min_epi16(x, _mm_set1_epi16(255)), _mm_set1_epi16(-255));
}

inline int response(const uint8_t* above, const uint8_t* here, const uint8_t* below, std::size_t c) {
  int x = 8 * here[c];
  for (int d = -1; d <= 1; ++d) x -= above[c + d] + below[c + d] + (d != 0 ? here[c + d] : 0);
  return x < -255 ? -255 : x > 255 ? 255 : x;
}

// Coring indexes (x + 255) of one row for columns 2..w-3 from three luma rows.
void sharpenRow(int16_t* index, const uint8_t* above, const uint8_t* here, const uint8_t* below, std::size_t w) {
  std::size_t c = 2;
  for (; c + 8 + 3 <= w; c += 8) {
    const __m128i x = responses8(above, here, below, c);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(index + c), _mm_add_epi16(x, _mm_set1_epi16(255)));
  }
  for (; c + 2 < w; ++c) index[c] = int16_t(response(above, here, below, c) + 255);
}

// The sharpened luma of one row (w >= 5; the two outer columns on each side keep Y) with
// the coring computed (s.coringLinear); before the luma mapping.
void sharpenLinearRow(uint8_t* luma, const uint8_t* above, const uint8_t* here, const uint8_t* below, std::size_t w,
                      const Settings& s) {
  luma[0] = here[0], luma[1] = here[1], luma[w - 2] = here[w - 2], luma[w - 1] = here[w - 1];
  const __m128i zero = _mm_setzero_si128();
  std::size_t c = 2;
  for (; c + kGroup + 2 <= w; c += kGroup) {
    const __m128i centre = oz::sse2::loadBytes(here + c);
    const __m128i lo = _mm_add_epi16(_mm_unpacklo_epi8(centre, zero),
                                     coringOf(responses8(above, here, below, c), s.coringScale, s.coringFlip));
    const __m128i hi = _mm_add_epi16(_mm_unpackhi_epi8(centre, zero),
                                     coringOf(responses8(above, here, below, c + 8), s.coringScale, s.coringFlip));
    oz::sse2::storeBytes(luma + c, _mm_packus_epi16(lo, hi));
  }
  for (; c + 2 < w; ++c) {
    const int v = here[c] + s.coring[response(above, here, below, c) + 255];
    luma[c] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
  }
}

// Mapped luma, Cb, Cr of one row (sharpening applied where `index` says), then the row of
// the destination.
void backRow(uint8_t* dst, const uint8_t* y, const uint8_t* cb, const uint8_t* cr, const int16_t* index,
             bool sharpened, std::size_t w, const Settings& s, const Back& k, uint8_t* l, uint8_t* u, uint8_t* v) {
  // Luma: the sharpening changes nothing in groups whose responses all fall in the coring
  // table's flat middle.
  const uint8_t* lumaIn = y;
  if (sharpened || !s.lumaIdentity) {
    const __m128i low = _mm_set1_epi16(short(s.flatLow - 1)), high = _mm_set1_epi16(short(s.flatHigh + 1));
    for (std::size_t x = 0; x < w; x += kGroup) {
      const std::size_t end = x + kGroup <= w ? x + kGroup : w;
      bool flat = !sharpened;
      if (sharpened && end == x + kGroup) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(index + x));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(index + x + 8));
        const __m128i inside = _mm_and_si128(_mm_and_si128(_mm_cmpgt_epi16(a, low), _mm_cmpgt_epi16(high, a)),
                                             _mm_and_si128(_mm_cmpgt_epi16(b, low), _mm_cmpgt_epi16(high, b)));
        flat = _mm_movemask_epi8(inside) == 0xFFFF;
      }
      if (flat && s.lumaIdentity && end == x + kGroup) {
        oz::sse2::storeBytes(l + x, oz::sse2::loadBytes(y + x));
      } else if (flat) {
        for (std::size_t p = x; p < end; ++p) l[p] = s.luma[y[p]];
      } else {
        for (std::size_t p = x; p < end; ++p) {
          const int luma = y[p] + s.coring[index[p]];
          l[p] = s.luma[luma < 0 ? 0 : luma > 255 ? 255 : luma];
        }
      }
    }
    lumaIn = l;
  }
  const uint8_t *cbIn = cb, *crIn = cr;
  if (!s.chromaIdentity) {
    std::size_t x = 0;
    if (s.chromaLinear) {
      for (; x + kGroup <= w; x += kGroup) {
        oz::sse2::storeBytes(u + x, linearChroma(oz::sse2::loadBytes(cb + x), s));
        oz::sse2::storeBytes(v + x, linearChroma(oz::sse2::loadBytes(cr + x), s));
      }
    }
    for (; x < w; ++x) u[x] = s.chroma[cb[x]], v[x] = s.chroma[cr[x]];
    cbIn = u, crIn = v;
  }
  std::size_t x = 0;
  for (; x + kGroup <= w; x += kGroup) {
    if (back16(lumaIn + x, cbIn + x, crIn + x, dst + 3 * x, k)) continue;
    for (std::size_t p = x; p < x + kGroup; ++p) fromLumaChroma(dst + 3 * p, lumaIn[p], cbIn[p], crIn[p]);
  }
  for (; x < w; ++x) fromLumaChroma(dst + 3 * x, lumaIn[x], cbIn[x], crIn[x]);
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

}  // namespace oz::adjust

int32_t ifn_adjust_image(uint8_t* destination, uint8_t* source, int32_t width, int32_t height, double redGain,
                         double greenGain, double blueGain, double sharpening, double saturation, double brightness,
                         double contrast) {
  using namespace oz::adjust;
  std::size_t pictureBytes, workBytes;
  if (!oz::rasterBytes(width, height, 3, &pictureBytes) || !oz::rasterBytes(width, 13, 1, &workBytes)) return 1;
  if (pictureBytes == 0) return 0;
  const std::size_t w = std::size_t(width);
  std::unique_ptr<uint8_t[]> work(new (std::nothrow) uint8_t[workBytes]);
  std::unique_ptr<int16_t[]> coringIndex(new (std::nothrow) int16_t[w]);
  std::unique_ptr<Settings> settings(new (std::nothrow) Settings);
  std::unique_ptr<Forward> forward(new (std::nothrow) Forward);
  std::unique_ptr<Back> back(new (std::nothrow) Back);
  if (!work || !coringIndex || !settings || !forward || !back) return 1;
  *settings = settingsFor(redGain, greenGain, blueGain, sharpening, saturation, brightness, contrast);

  // Rows r % 3 of the ring: three Y rows, three Cb rows, three Cr rows; then the mapped luma,
  // Cb and Cr of the row being written and its sharpened luma (or, apart, its coring indexes).
  uint8_t* ys = work.get();
  uint8_t* cbs = ys + 3 * w;
  uint8_t* crs = cbs + 3 * w;
  uint8_t* mapped = crs + 3 * w;
  uint8_t* sharpLuma = mapped + 3 * w;
  int16_t* index = coringIndex.get();
  auto slot = [&](uint8_t* base, int32_t r) { return base + std::size_t(r % 3) * w; };
  const std::size_t rb = 3 * w;

  int32_t converted = -1;
  for (int32_t r = 0; r < height; ++r) {
    const int32_t need = r + 1 < height ? r + 1 : r;
    while (converted < need) {
      ++converted;
      convertRow(source + std::size_t(converted) * rb, w, *settings, *forward, slot(ys, converted),
                 slot(cbs, converted), slot(crs, converted));
    }
    const bool sharpened = settings->sharpen && r >= 2 && r + 2 < height && width >= 5;
    const uint8_t* luma = slot(ys, r);
    if (sharpened && settings->coringLinear) {
      // The sharpened row takes the place of Y; nothing is left to sharpen on the way back.
      sharpenLinearRow(sharpLuma, slot(ys, r - 1), luma, slot(ys, r + 1), w, *settings);
      luma = sharpLuma;
    } else if (sharpened) {
      index[0] = index[1] = index[w - 2] = index[w - 1] = 255;  // x = 0: no change
      sharpenRow(index, slot(ys, r - 1), luma, slot(ys, r + 1), w);
    }
    backRow(destination + std::size_t(r) * rb, luma, slot(cbs, r), slot(crs, r), index,
            sharpened && !settings->coringLinear, w, *settings, *back, mapped, mapped + w, mapped + 2 * w);
  }
  return 0;
}
