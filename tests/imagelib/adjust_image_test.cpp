// Colour and tone adjustment: the worked cases, and every vector form this processor offers
// against a plain form written straight from the algorithm (six planes, doubles in the order
// written), on random and photo-like pictures of tiny, odd and full sizes and with hostile
// parameters.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "ozimage.h"
#include "random_bytes.hpp"
#include "reconstruct/adjust_parts.hpp"
#include "reconstruct/stages.hpp"
#include "reconstruct/tone_curve.hpp"
#include "synthetic_photo.hpp"

namespace {

using Bytes = std::vector<uint8_t>;
using oz::test::randomBytes;

struct Params {
  double red, green, blue, sharpening, saturation, brightness, contrast;
};

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// ---- plain form ------------------------------------------------------------------------------

// Limited to 0..255 and truncated; NaN (which no comparison passes) gives 0.
uint8_t limitTrunc(double v) { return uint8_t(v > 255 ? 255 : v > 0 ? std::trunc(v) : 0); }

int plainCoringBase(int x) {
  if (x <= -128) return -(x + 255);
  if (x <= -33) return x - 1;
  if (x <= -17) return 2 * x + 32;
  if (x <= 15) return 0;
  if (x <= 31) return 2 * x - 32;
  if (x <= 128) return x - 1;
  return 257 - x;
}

// Returns the destination; `src` receives the gained picture when a gain is non-zero.
Bytes plainAdjust(Bytes& src, int w, int h, const Params& p) {
  const std::size_t n = std::size_t(w) * h;
  Bytes p0(n), p1(n), p2(n);
  for (std::size_t k = 0; k < n; ++k) {
    p0[k] = src[3 * k];
    p1[k] = src[3 * k + 1];
    p2[k] = src[3 * k + 2];
  }
  if (p.red != 0 || p.green != 0 || p.blue != 0) {
    for (std::size_t k = 0; k < n; ++k) {
      p0[k] = limitTrunc(p0[k] * ((100 + p.blue) * 0.01));
      p1[k] = limitTrunc(p1[k] * ((100 + p.green) * 0.01));
      p2[k] = limitTrunc(p2[k] * ((100 + p.red) * 0.01));
      src[3 * k] = p0[k];
      src[3 * k + 1] = p1[k];
      src[3 * k + 2] = p2[k];
    }
  }
  Bytes y(n), cb(n), cr(n);
  for (std::size_t k = 0; k < n; ++k) {
    const double r = p2[k], g = p1[k], b = p0[k];
    y[k] = limitTrunc(16 + 0.256789063 * r + 0.504128906 * g + 0.09790625 * b);
    cb[k] = limitTrunc(128 - 0.148222656 * r - 0.290992188 * g + 0.439214844 * b);
    cr[k] = limitTrunc(128 + 0.439214844 * r - 0.367789063 * g - 0.071425781 * b);
  }
  Bytes sharp = y;
  if (p.sharpening != 0) {
    const double strength = p.sharpening * 0.01;
    for (int r = 2; r < h - 2; ++r)
      for (int c = 2; c < w - 2; ++c) {
        int x = 8 * y[r * w + c];
        for (int dr = -1; dr <= 1; ++dr)
          for (int dc = -1; dc <= 1; ++dc)
            if (dr || dc) x -= y[(r + dr) * w + c + dc];
        x = std::max(-255, std::min(255, x));
        const double change = plainCoringBase(x) * strength;
        sharp[r * w + c] = limitTrunc(y[r * w + c] + (std::isnan(change) ? 0 : std::trunc(change)));
      }
  }
  double s = p.saturation * 0.01 + 1;
  if (s < 0) s = 0;
  double c = p.contrast * (1.0 / 300) + 1;
  if (c < 0) c = 0;
  uint8_t chroma[256];
  for (int v = 0; v < 256; ++v) chroma[v] = limitTrunc((v - 128) * s + 128);
  Bytes dst(3 * n);
  for (std::size_t k = 0; k < n; ++k) {
    const double l = limitTrunc((sharp[k] - 80) * c + 80 + p.brightness) - 16;
    const double u = chroma[cb[k]] - 128, v = chroma[cr[k]] - 128;
    dst[3 * k + 2] = limitTrunc(1.164382813 * l + 1.596027344 * v);
    dst[3 * k + 1] = limitTrunc(1.164382813 * l - 0.391761719 * u - 0.81296875 * v);
    dst[3 * k] = limitTrunc(1.164382813 * l + 2.017230469 * u);
  }
  return dst;
}

int32_t adjust(Bytes& dst, Bytes& src, int w, int h, const Params& p) {
  return ifn_adjust_image(dst.data(), src.data(), w, h, p.red, p.green, p.blue, p.sharpening, p.saturation,
                          p.brightness, p.contrast);
}

using AdjustForm = oz::VectorForm;

std::vector<AdjustForm> availableForms() { return oz::formsThisProcessorRuns(); }

const char* nameOf(AdjustForm f) { return oz::vectorFormName(f); }

int32_t adjustIn(AdjustForm f, Bytes& dst, Bytes& src, int w, int h, const Params& p) {
  return oz::adjust::adjustImageIn(f, dst.data(), src.data(), w, h, p.red, p.green, p.blue, p.sharpening, p.saturation,
                                   p.brightness, p.contrast);
}

std::string describe(int w, int h, const Params& p) {
  return std::to_string(w) + "x" + std::to_string(h) + " gains " + std::to_string(p.red) + "," +
         std::to_string(p.green) + "," + std::to_string(p.blue) + " sharp " + std::to_string(p.sharpening) + " sat " +
         std::to_string(p.saturation) + " bright " + std::to_string(p.brightness) + " contrast " +
         std::to_string(p.contrast);
}

// Runs of black, white, greys, saturated colours and their near neighbours: results that
// are exactly whole numbers (greys' colour differences, black's 0) or at the limits, next
// to ordinary pixels in one group.
Bytes extremes(std::size_t pixels, uint32_t seed) {
  static const uint8_t kPalette[][3] = {{0, 0, 0},       {255, 255, 255}, {128, 128, 128}, {1, 1, 1},
                                        {254, 254, 254}, {255, 0, 0},     {0, 255, 0},     {0, 0, 255},
                                        {255, 255, 0},   {0, 1, 0},       {16, 16, 16},    {235, 235, 235}};
  const Bytes choice = randomBytes(pixels, seed);
  Bytes out(3 * pixels);
  for (std::size_t k = 0; k < pixels; ++k) {
    const std::size_t run = k / 5;  // five pixels alike
    const uint8_t* p = kPalette[choice[run] % (sizeof kPalette / sizeof kPalette[0])];
    for (int c = 0; c < 3; ++c) out[3 * k + std::size_t(c)] = p[c];
  }
  return out;
}

// Picture conversion's arguments first, then the other stages' edges and hostile values.
const Params kParams[] = {
    {0, 0, 0, 12, 15, 0, 0},
    {0, 0, 0, 15, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0},
    {10, -20, 30, 50, -40, 12, 90},
    {-150, 0, 300, 100, -150, -300, -400},
    {0, 0, 0, 1e300, 1e300, 1e300, -1e300},
    {kNaN, 0, 0, kNaN, kNaN, kNaN, kNaN},
    {0, kInf, 0, kInf, -kInf, kInf, kInf},
    {0, 0, 0, -kInf, 0, -kInf, 0},
};

// Widths up to 77 cover groups of 16 and 32 with every remainder, and rows shorter than a
// group; sharpening 37 has coring entries that only the table gives. Random, photo-like and
// extreme pictures.
TEST(AdjustImage, EveryFormMatchesPlainFormOnEverySizeAndParameterSet) {
  std::vector<std::pair<int, int>> sizes;
  for (int h = 1; h <= 11; ++h)
    for (int w = 1; w <= 13; ++w) sizes.push_back({w, h});
  for (int w = 14; w <= 77; ++w) sizes.push_back({w, 6});
  sizes.push_back({37, 29});
  sizes.push_back({640, 480});
  std::vector<Params> params(std::begin(kParams), std::end(kParams));
  params.push_back({0, 0, 0, 37, 15, 0, 0});
  params.push_back({0, 0, 0, -12, 15, 0, 0});
  for (AdjustForm f : availableForms()) {
    for (auto [w, h] : sizes) {
      const std::size_t bytes = std::size_t(w) * h * 3;
      for (const Bytes& picture : {randomBytes(bytes, 51), oz::camera::syntheticPhoto(uint16_t(w), uint16_t(h), 52),
                                   extremes(bytes / 3, 54)}) {
        for (const Params& p : params) {
          if (w == 640 && &p != &params[0] && &p != &params[3]) continue;
          Bytes fastSrc = picture, plainSrc = picture, fast(bytes, 0xEE);
          ASSERT_EQ(adjustIn(f, fast, fastSrc, w, h, p), 0);
          const Bytes plain = plainAdjust(plainSrc, w, h, p);
          ASSERT_TRUE(fast == plain) << nameOf(f) << " " << describe(w, h, p);
          ASSERT_TRUE(fastSrc == plainSrc) << nameOf(f) << " gained source, " << describe(w, h, p);
        }
      }
    }
  }
}

// Every strength in steps of 0.5 % up to 100 % and some beyond, either sign: the computed
// coring is taken only where it gives the table's entries.
TEST(AdjustImage, EveryFormSharpensLikeThePlainFormAtAnyStrength) {
  const int w = 45, h = 9;
  const Bytes picture = randomBytes(std::size_t(w) * h * 3, 53);
  for (AdjustForm f : availableForms()) {
    for (int half = -240; half <= 240; ++half) {
      const Params p{0, 0, 0, half * 0.5, 0, 0, 0};
      Bytes fastSrc = picture, plainSrc = picture, fast(picture.size());
      ASSERT_EQ(adjustIn(f, fast, fastSrc, w, h, p), 0);
      ASSERT_TRUE(fast == plainAdjust(plainSrc, w, h, p)) << nameOf(f) << " " << describe(w, h, p);
    }
  }
}

// Every pixel value once, sharpening off so that each pixel converts on its own; the
// brightness and saturation shifts move the back conversion over the whole luma range and
// the chroma range out to both limits.
TEST(AdjustImage, FixedPointConversionsMatchDoublesForEveryPixelValue) {
  const int w = 4096, h = 4096;
  Bytes all(3u << 24);
  for (uint32_t v = 0; v < (1u << 24); ++v) {
    all[3 * v] = uint8_t(v);
    all[3 * v + 1] = uint8_t(v >> 8);
    all[3 * v + 2] = uint8_t(v >> 16);
  }
  for (const Params& p : {Params{0, 0, 0, 0, 0, 0, 0}, Params{0, 0, 0, 0, 60, -90, 0}, Params{0, 0, 0, 0, 60, 90, 0}}) {
    Bytes src = all;
    const Bytes plain = plainAdjust(src, w, h, p);
    for (AdjustForm f : availableForms()) {
      Bytes out(all.size());
      ASSERT_EQ(adjustIn(f, out, src, w, h, p), 0);
      ASSERT_TRUE(out == plain) << nameOf(f) << " " << describe(w, h, p);
    }
  }
}

// The driver's tone curve on the adjustment's rows: the bytes of the adjustment followed by
// ifn_tone_curve, in every form, for rows of odd and even byte counts around the group
// widths, with the destination apart from the source and the same buffer; random pictures
// take the curve's every entry.
TEST(AdjustImage, EveryFormAppliesTheToneCurveAsTheCurveStageWould) {
  const std::pair<int, int> sizes[] = {{1, 1},  {3, 5},  {5, 5},  {15, 7}, {16, 6}, {17, 6},
                                       {31, 6}, {33, 7}, {47, 5}, {64, 9}, {65, 8}, {97, 11}};
  for (int selector : {0, 1, 2}) {
    const oz::tone::CurvePairs curve = oz::tone::curvePairsFor(selector);
    ASSERT_TRUE(curve);
    for (AdjustForm f : availableForms()) {
      for (auto [w, h] : sizes) {
        for (const Params& p : {kParams[0], kParams[1], kParams[3]}) {
          for (const Bytes& picture : {oz::camera::syntheticPhoto(uint16_t(w), uint16_t(h), uint32_t(91 + w)),
                                       randomBytes(std::size_t(w) * h * 3, uint32_t(93 + w))}) {
            Bytes plainSrc = picture, toned = plainAdjust(plainSrc, w, h, p);
            ASSERT_EQ(ifn_tone_curve(toned.data(), selector, w, h), 0);
            Bytes src = picture, dst(picture.size());
            ASSERT_EQ(oz::adjust::adjustImageIn(f, dst.data(), src.data(), w, h, p.red, p.green, p.blue, p.sharpening,
                                                p.saturation, p.brightness, p.contrast, curve.get()),
                      0);
            ASSERT_TRUE(dst == toned) << nameOf(f) << " selector " << selector << " " << describe(w, h, p);
            ASSERT_TRUE(src == plainSrc) << nameOf(f) << " gained source, " << describe(w, h, p);
            Bytes inPlace = picture;
            ASSERT_EQ(oz::adjust::adjustImageIn(f, inPlace.data(), inPlace.data(), w, h, p.red, p.green, p.blue,
                                                p.sharpening, p.saturation, p.brightness, p.contrast, curve.get()),
                      0);
            ASSERT_TRUE(inPlace == toned)
                << nameOf(f) << " in place, selector " << selector << " " << describe(w, h, p);
          }
        }
      }
    }
  }
}

TEST(AdjustImage, CoringTableFollowsTheBaseCurveTimesTheStrength) {
  int16_t table[oz::adjust::kCoringEntries];
  oz::adjust::coringTable(table, 1.0);
  for (int x = -255; x <= 256; ++x) ASSERT_EQ(table[x + 255], plainCoringBase(x)) << x;
  oz::adjust::coringTable(table, 12 * 0.01);
  EXPECT_EQ(table[20 + 255], 0);    // trunc(0.12 x 8)
  EXPECT_EQ(table[100 + 255], 11);  // trunc(0.12 x 99)
  EXPECT_EQ(table[-100 + 255], -12);
  EXPECT_EQ(table[0 + 255], 0);
  oz::adjust::coringTable(table, kInf);
  EXPECT_EQ(table[255], 0);  // 0 x infinity
  EXPECT_EQ(table[100 + 255], 256);
  EXPECT_EQ(table[-100 + 255], -256);
}

TEST(AdjustImage, FlatGreyAndSmallPicturesAreNotSharpened) {
  struct Case {
    int w, h;
    bool flat;
  };
  for (Case c : {Case{20, 15, true}, Case{4, 4, false}, Case{4, 9, false}, Case{9, 3, false}}) {
    Bytes src = c.flat ? Bytes(std::size_t(c.w) * c.h * 3, 128) : randomBytes(std::size_t(c.w) * c.h * 3, 61);
    Bytes sharp(src.size()), plain(src.size());
    ASSERT_EQ(adjust(sharp, src, c.w, c.h, {0, 0, 0, 12, 0, 0, 0}), 0);
    ASSERT_EQ(adjust(plain, src, c.w, c.h, {0, 0, 0, 0, 0, 0, 0}), 0);
    EXPECT_EQ(sharp, plain) << c.w << "x" << c.h;
  }
  // 5 x 5 has one sharpened pixel: a brighter centre (response 8 x (84 - 67) = 136, base
  // 257 - 136 = 121, x 0.12 -> +14) gets brighter still.
  Bytes src(75, 60);
  for (int k = 36; k < 39; ++k) src[k] = 80;
  Bytes sharp(75), plain(75);
  ASSERT_EQ(adjust(sharp, src, 5, 5, {0, 0, 0, 12, 0, 0, 0}), 0);
  ASSERT_EQ(adjust(plain, src, 5, 5, {0, 0, 0, 0, 0, 0, 0}), 0);
  EXPECT_GT(sharp[37], plain[37]);
  sharp[36] = plain[36], sharp[37] = plain[37], sharp[38] = plain[38];
  EXPECT_EQ(sharp, plain);
}

TEST(AdjustImage, NoSaturationLeavesOnlyGreyAndNoContrastOneLuma) {
  const int w = 23, h = 17;
  Bytes src = oz::camera::syntheticPhoto(uint16_t(w), uint16_t(h), 71);
  Bytes grey100(src.size()), grey150(src.size());
  ASSERT_EQ(adjust(grey100, src, w, h, {0, 0, 0, 0, -100, 0, 0}), 0);
  ASSERT_EQ(adjust(grey150, src, w, h, {0, 0, 0, 0, -150, 0, 0}), 0);
  EXPECT_EQ(grey100, grey150);
  for (std::size_t k = 0; k < grey100.size(); k += 3) {
    ASSERT_EQ(grey100[k], grey100[k + 1]);
    ASSERT_EQ(grey100[k], grey100[k + 2]);
  }
  // Luma 80 + brightness everywhere: 1.164382813 x (80 - 16) = 74.5, and x 74 = 86.2.
  for (auto [brightness, level] : {std::pair<double, int>{0, 74}, {10, 86}}) {
    Bytes flat(src.size());
    ASSERT_EQ(adjust(flat, src, w, h, {0, 0, 0, 12, -100, brightness, -300}), 0);
    EXPECT_EQ(flat, Bytes(src.size(), uint8_t(level))) << brightness;
  }
}

TEST(AdjustImage, InPlaceGivesTheSameBytesAndGainsReachTheSource) {
  const int w = 31, h = 12;
  const Bytes picture = oz::camera::syntheticPhoto(uint16_t(w), uint16_t(h), 81);
  for (const Params& p : {kParams[0], kParams[3]}) {
    Bytes src = picture, dst(picture.size());
    ASSERT_EQ(adjust(dst, src, w, h, p), 0);
    Bytes inPlace = picture;
    ASSERT_EQ(ifn_adjust_image(inPlace.data(), inPlace.data(), w, h, p.red, p.green, p.blue, p.sharpening, p.saturation,
                               p.brightness, p.contrast),
              0);
    EXPECT_EQ(inPlace, dst);
    EXPECT_EQ(src != picture, p.red != 0);  // only the gains touch the source
  }
}

TEST(AdjustImage, EmptySizesTouchNothing) {
  uint8_t dst[3] = {1, 2, 3}, src[3] = {9, 9, 9};
  for (auto [w, h] : {std::pair<int, int>{0, 5}, {5, 0}, {-3, 4}, {4, -3}}) {
    EXPECT_EQ(ifn_adjust_image(dst, src, w, h, 10, 10, 10, 12, 15, 1, 1), 0);
    EXPECT_EQ(dst[0] + dst[1] * 10 + dst[2] * 100, 321);
    EXPECT_EQ(src[0] + src[1] + src[2], 27);
  }
}

}  // namespace
