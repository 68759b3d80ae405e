// Colour and tone adjustment (ifn_adjust_image): optional per-channel gains, sharpening of
// the studio-range luma, a chroma gain and a contrast/brightness change of the luma, in one
// pass from a source picture (byte 0 blue, 1 green, 2 red) into a destination picture.
//
// Exactness: every converted value is the double-precision formula evaluated in the order
// written, limited to 0..255 and truncated. The per-pixel work uses tables, built per call
// from those very products, of each input byte's contribution to all three outputs as 2^21
// fixed-point integers (truncated, so each is within one unit of the real product): a pixel
// is then three table loads and two integer additions. The fixed sum is within 3 units (plus
// far less than one for the roundings of the double sum) of the double result, so its
// integer part is the truncated result unless its fraction lies within 4 units of a whole
// number between 1 and 255; such pixels (grey ones, whose colour differences are whole
// numbers, from a table; others, about one in 10^5, directly) are evaluated in double
// precision instead. The
// luma and chroma mappings (256 entries each) are folded into the back-conversion tables.
//
// Sharpening: for pixels at least 2 away from every edge, x = 8 Y - (sum of the 8
// neighbours), limited to -255..255, and the luma becomes Y + coring[x + 255], limited to
// 0..255; the two outermost rows and columns keep Y, so pictures of 4 x 4 or less are not
// sharpened. Rows stream through a ring of three converted rows, so the destination may be
// the source itself.
//
// Parameters are never trusted: gains, contrast, brightness and saturation go through the
// same limiting (a NaN becomes 0; a negative gain product becomes 0 instead of wrapping),
// and coring entries are limited to +-256 (see adjust_parts.hpp). With a non-zero gain the
// gained source is written back into the source buffer, as the callers expect.
//
// Work memory: 11 bytes per picture column, allocated before anything is written (result 1,
// nothing written, when it cannot be). Non-positive sizes: nothing to do, result 0.
#include <emmintrin.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <new>

#include "ozimage.h"
#include "reconstruct/adjust_parts.hpp"
#include "reconstruct/stages.hpp"

namespace oz::adjust {
namespace {

constexpr double kYR = 0.256789063, kYG = 0.504128906, kYB = 0.09790625;
constexpr double kCbR = 0.148222656, kCbG = 0.290992188, kCbB = 0.439214844;
constexpr double kCrR = 0.439214844, kCrG = 0.367789063, kCrB = 0.071425781;
constexpr double kLumaScale = 1.164382813, kRedV = 1.596027344, kGreenU = 0.391761719, kGreenV = 0.81296875,
                 kBlueU = 2.017230469;

constexpr int kFractionBits = 21;
constexpr double kFixedScale = double(1 << kFractionBits);

// One byte value's contribution to three outputs (lane 3 unused), 2^21 fixed point.
struct Contribution {
  int32_t lane[4];
};

int32_t fixedOf(double product) { return int32_t(product * kFixedScale); }

// The three limited, truncated results of fixed sums, or false when one of them may lie on
// the other side of a whole number. With z = sum + 3 the real result lies within (z - 6, z]
// units, so only a whole number m with z - m 2^21 in 0..6 can be crossed; crossing it
// matters only for m in 1..255 (below 1 and above 255 the limits give the same byte on both
// sides). Lane 3 (always 0) never counts.
inline bool fixedToBytes(__m128i sum, uint32_t* bytes) {
  const __m128i z = _mm_add_epi32(sum, _mm_set1_epi32(3));
  const __m128i fraction = _mm_and_si128(z, _mm_set1_epi32((1 << kFractionBits) - 1));
  const __m128i boundaryLess1 = _mm_sub_epi32(_mm_srai_epi32(z, kFractionBits), _mm_set1_epi32(1));
  const __m128i near = _mm_cmpgt_epi32(_mm_set1_epi32(7), fraction);
  const __m128i matters = _mm_and_si128(_mm_cmpgt_epi32(boundaryLess1, _mm_set1_epi32(-1)),
                                        _mm_cmpgt_epi32(_mm_set1_epi32(255), boundaryLess1));
  if (_mm_movemask_epi8(_mm_and_si128(near, matters)) != 0) return false;
  const __m128i whole = _mm_srai_epi32(sum, kFractionBits);
  const __m128i words = _mm_packs_epi32(whole, whole);
  *bytes = uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(words, words)));
  return true;
}

// Unaligned loads: the 32-bit Windows heap aligns to 8 bytes only, whatever alignas asks.
inline __m128i sumOf(const Contribution& a, const Contribution& b, const Contribution& c) {
  const __m128i ab = _mm_add_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a.lane)),
                                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(b.lane)));
  return _mm_add_epi32(ab, _mm_loadu_si128(reinterpret_cast<const __m128i*>(c.lane)));
}

struct Settings {
  bool gains;
  uint8_t gain[3][256];  // per byte position
  int16_t coring[kCoringEntries];
  bool sharpen;
  uint8_t luma[256];
  uint8_t chroma[256];
};

// Forward tables: red (byte 2) carries the constants 16, 128, 128. Grey pixels have
// colour differences of exactly 128 in decimal terms, which only the double evaluation
// settles; their results are kept in `grey`.
struct Forward {
  Contribution red[256], green[256], blue[256];
  uint8_t grey[256][3];
  Forward() {
    for (int v = 0; v < 256; ++v) {
      const double x = v;
      red[v] = {{(16 << kFractionBits) + fixedOf(kYR * x), (128 << kFractionBits) - fixedOf(kCbR * x),
                 (128 << kFractionBits) + fixedOf(kCrR * x), 0}};
      green[v] = {{fixedOf(kYG * x), -fixedOf(kCbG * x), -fixedOf(kCrG * x), 0}};
      blue[v] = {{fixedOf(kYB * x), fixedOf(kCbB * x), -fixedOf(kCrB * x), 0}};
      const uint8_t pixel[3] = {uint8_t(v), uint8_t(v), uint8_t(v)};
      toLumaChroma(pixel, &grey[v][0], &grey[v][1], &grey[v][2]);
    }
  }
};

// Back tables, lanes (blue, green, red), indexed by the sharpened luma and the raw chroma
// bytes: the luma and chroma mappings are applied while building them.
struct Back {
  Contribution luma[256], cb[256], cr[256];
  explicit Back(const Settings& s) {
    for (int v = 0; v < 256; ++v) {
      const int y = fixedOf(kLumaScale * double(s.luma[v] - 16));
      luma[v] = {{y, y, y, 0}};
      const double u = double(s.chroma[v] - 128);
      cb[v] = {{fixedOf(kBlueU * u), -fixedOf(kGreenU * u), 0, 0}};
      cr[v] = {{0, -fixedOf(kGreenV * u), fixedOf(kRedV * u), 0}};
    }
  }
};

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
  double chromaGain = saturation * 0.01 + 1.0;
  if (chromaGain < 0.0) chromaGain = 0.0;
  double lumaGain = contrast * (1.0 / 300) + 1.0;
  if (lumaGain < 0.0) lumaGain = 0.0;
  for (int v = 0; v < 256; ++v) {
    s.luma[v] = toByte((double(v - 80) * lumaGain + 80.0) + brightness);
    s.chroma[v] = toByte(double(v - 128) * chromaGain + 128.0);
  }
  return s;
}

// One source row (w pixels) to Y, Cb, Cr rows; with gains, the row is gained in place first.
void convertRow(uint8_t* src, std::size_t w, const Settings& s, const Forward& f, uint8_t* y, uint8_t* cb,
                uint8_t* cr) {
  if (s.gains) {
    for (std::size_t i = 0; i < 3 * w; i += 3)
      for (int c = 0; c < 3; ++c) src[i + c] = s.gain[c][src[i + c]];
  }
  for (std::size_t x = 0; x < w; ++x) {
    const uint8_t* p = src + 3 * x;
    uint32_t bytes;
    if (fixedToBytes(sumOf(f.red[p[2]], f.green[p[1]], f.blue[p[0]]), &bytes)) {
      y[x] = uint8_t(bytes);
      cb[x] = uint8_t(bytes >> 8);
      cr[x] = uint8_t(bytes >> 16);
    } else if (p[0] == p[1] && p[1] == p[2]) {
      y[x] = f.grey[p[0]][0];
      cb[x] = f.grey[p[0]][1];
      cr[x] = f.grey[p[0]][2];
    } else {
      toLumaChroma(p, y + x, cb + x, cr + x);
    }
  }
}

// Coring indexes (x + 255) of one row for columns 2..w-3 from three luma rows.
void sharpenRow(int16_t* index, const uint8_t* above, const uint8_t* here, const uint8_t* below, std::size_t w) {
  const __m128i zero = _mm_setzero_si128();
  auto widen = [&](const uint8_t* p) {
    return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), zero);
  };
  std::size_t c = 2;
  for (; c + 8 + 3 <= w; c += 8) {
    const __m128i left = _mm_add_epi16(_mm_add_epi16(widen(above + c - 1), widen(here + c - 1)), widen(below + c - 1));
    const __m128i mid = _mm_add_epi16(_mm_add_epi16(widen(above + c), widen(here + c)), widen(below + c));
    const __m128i right = _mm_add_epi16(_mm_add_epi16(widen(above + c + 1), widen(here + c + 1)), widen(below + c + 1));
    const __m128i box = _mm_add_epi16(_mm_add_epi16(left, mid), right);
    const __m128i centre = widen(here + c);
    __m128i x = _mm_sub_epi16(_mm_add_epi16(_mm_slli_epi16(centre, 3), centre), box);
    x = _mm_max_epi16(_mm_min_epi16(x, _mm_set1_epi16(255)), _mm_set1_epi16(-255));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(index + c), _mm_add_epi16(x, _mm_set1_epi16(255)));
  }
  for (; c + 2 < w; ++c) {
    int x = 8 * here[c];
    for (int d = -1; d <= 1; ++d) x -= above[c + d] + below[c + d] + (d != 0 ? here[c + d] : 0);
    index[c] = int16_t((x < -255 ? -255 : x > 255 ? 255 : x) + 255);
  }
}

void backRow(uint8_t* dst, const uint8_t* y, const uint8_t* cb, const uint8_t* cr, const int16_t* index,
             std::size_t w, const Settings& s, const Back& b) {
  for (std::size_t x = 0; x < w; ++x) {
    int luma = y[x] + s.coring[index[x]];
    luma = luma < 0 ? 0 : luma > 255 ? 255 : luma;
    uint8_t* out = dst + 3 * x;
    uint32_t bytes;
    if (fixedToBytes(sumOf(b.luma[luma], b.cb[cb[x]], b.cr[cr[x]]), &bytes)) {
      if (x + 1 < w) {
        std::memcpy(out, &bytes, 4);  // the fourth byte is the next pixel's, written next
      } else {
        out[0] = uint8_t(bytes);
        out[1] = uint8_t(bytes >> 8);
        out[2] = uint8_t(bytes >> 16);
      }
    } else {
      fromLumaChroma(out, s.luma[luma], s.chroma[cb[x]], s.chroma[cr[x]]);
    }
  }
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
  if (width <= 0 || height <= 0) return 0;
  const uint64_t rowBytes = 3 * uint64_t(width);
  const uint64_t workBytes = 9 * uint64_t(width);
  if (workBytes > uint64_t(PTRDIFF_MAX) || rowBytes * uint64_t(height) > uint64_t(PTRDIFF_MAX)) return 1;
  const std::size_t w = std::size_t(width);
  std::unique_ptr<uint8_t[]> work(new (std::nothrow) uint8_t[std::size_t(workBytes)]);
  std::unique_ptr<int16_t[]> coringIndex(new (std::nothrow) int16_t[w]);
  std::unique_ptr<Settings> settings(new (std::nothrow) Settings);
  std::unique_ptr<Forward> forward(new (std::nothrow) Forward);
  if (!work || !coringIndex || !settings || !forward) return 1;
  *settings = settingsFor(redGain, greenGain, blueGain, sharpening, saturation, brightness, contrast);
  std::unique_ptr<Back> back(new (std::nothrow) Back(*settings));
  if (!back) return 1;

  // Rows r % 3 of the ring: three Y rows, three Cb rows, three Cr rows; and the coring
  // indexes of the row being written.
  int16_t* index = coringIndex.get();
  uint8_t* ys = work.get();
  uint8_t* cbs = ys + 3 * w;
  uint8_t* crs = cbs + 3 * w;
  auto slot = [&](uint8_t* base, int32_t r) { return base + std::size_t(r % 3) * w; };
  const std::size_t rb = std::size_t(rowBytes);

  int32_t converted = -1;
  for (int32_t r = 0; r < height; ++r) {
    const int32_t need = r + 1 < height ? r + 1 : r;
    while (converted < need) {
      ++converted;
      convertRow(source + std::size_t(converted) * rb, w, *settings, *forward, slot(ys, converted),
                 slot(cbs, converted), slot(crs, converted));
    }
    for (std::size_t c = 0; c < w; ++c) index[c] = 255;  // x = 0: no change
    if (settings->sharpen && r >= 2 && r + 2 < height && width >= 5)
      sharpenRow(index, slot(ys, r - 1), slot(ys, r), slot(ys, r + 1), w);
    backRow(destination + std::size_t(r) * rb, slot(ys, r), slot(cbs, r), slot(crs, r), index, w, *settings, *back);
  }
  return 0;
}
