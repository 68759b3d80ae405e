// The black and white level stretch: flat and constant mosaics, the two gain fallbacks, the
// uncounted bottom quarter, the fast stretch against a plain per-site form on random
// mosaics of many sizes (every width modulo the histogram's eight-column step, odd ones
// included), the stretch into another buffer, and the histogram that the noise filter
// counts as it writes the stretch's input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "reconstruct/stage_forms.hpp"
#include "reconstruct/stages.hpp"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr double kBright = 0.005, kDark = 0.02;  // the driver's fractions

Bytes stretched(Bytes m, int w, int h, double bright = kBright, double dark = kDark) {
  EXPECT_EQ(ifn_level_stretch(m.data(), bright, dark, w, h), 0);
  return m;
}

// One level through the mapping of a position with this dark point and gain.
int mapped(int v, int dark, double gain) {
  double y = (v / 255.0 - dark / 255.0) * gain;
  y = std::clamp(y, 0.0, 1.0);
  return int(255.0 * y + 0.5);
}

// Site by site: a site is counted when its cell's first row lies in the top three quarters,
// and every sample is mapped by the formula itself rather than through a table.
Bytes plainStretch(const Bytes& m, int w, int h, double bright, double dark) {
  const double n = double(w) * double(h);
  const double brightCount = n * bright * 0.1875, darkCount = n * dark * 0.1875;
  std::vector<std::vector<long long>> histogram(4, std::vector<long long>(256, 0));
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c)
      if (r - r % 2 < 3 * h / 4) ++histogram[2 * (r % 2) + c % 2][m[r * w + c]];
  int darkPoint[4];
  double gain[4], largest = 0.1;
  for (int k = 0; k < 4; ++k) {
    int v = 0;
    long long s = 0;
    while (double(s) < darkCount && v < 256) s += histogram[k][v++];
    darkPoint[k] = v;
    v = 255;
    s = 0;
    while (double(s) < brightCount && v > 0) s += histogram[k][v--];
    gain[k] = 245.0 / double(v - darkPoint[k]);
    largest = std::max(largest, gain[k]);
  }
  gain[0] = gain[3] = (gain[0] + gain[3]) / 2;
  if (largest > 16) std::fill(gain, gain + 4, 1.0);
  Bytes out(m.size());
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) {
      const int k = 2 * (r % 2) + c % 2;
      out[r * w + c] = uint8_t(mapped(m[r * w + c], darkPoint[k], gain[k]));
    }
  return out;
}

TEST(LevelStretch, ZerosBecome245) {
  for (const auto& size : {std::pair{8, 8}, std::pair{7, 5}, std::pair{640, 480}}) {
    const Bytes m(size_t(size.first) * size.second, 0);
    EXPECT_EQ(stretched(m, size.first, size.second), Bytes(m.size(), 245)) << size.first << "x" << size.second;
  }
}

TEST(LevelStretch, ConstantMosaicLandsJustBelowTheMidpoint) {
  // Dark point one above the value, bright point one below: gain -122.5, and 255 y comes
  // out a hair either side of 122.5 by the rounding of v / 255: below it for most values.
  const struct {
    int value, expected;
  } cases[] = {{1, 123},  {2, 123},   {32, 123},  {33, 122},  {34, 123},  {50, 123},
               {64, 122}, {100, 122}, {128, 122}, {200, 122}, {254, 122}, {255, 122}};
  for (const auto& k : cases) {
    ASSERT_EQ(mapped(k.value, k.value + 1, 245.0 / -2), k.expected) << k.value;
    const Bytes m(40 * 30, uint8_t(k.value));
    EXPECT_EQ(stretched(m, 40, 30), Bytes(m.size(), uint8_t(k.expected))) << k.value;
  }
}

// A mosaic whose position 1 (even rows, odd columns) alternates between two levels and
// whose other positions hold one constant.
Bytes twoLevelMosaic(int w, int h, int constant, int low, int high) {
  Bytes m(size_t(w) * h, uint8_t(constant));
  for (int r = 0; r < h; r += 2)
    for (int c = 1; c < w; c += 2) m[r * w + c] = uint8_t((c / 2) % 2 ? high : low);
  return m;
}

TEST(LevelStretch, SteepOrInfiniteGainOnlySubtractsTheDarkPoints) {
  const int w = 16, h = 16;
  const struct {
    int low, high;  // position 1's two levels
    int lowOut, highOut;
  } cases[] = {
      {10, 12, 0, 1},  // dark 11, bright 11: no span, infinite gain
      {0, 16, 0, 15},  // dark 1, bright 15: gain 17.5 > 16
  };
  for (const auto& k : cases) {
    const Bytes out = stretched(twoLevelMosaic(w, h, 100, k.low, k.high), w, h);
    for (int r = 0; r < h; ++r)
      for (int c = 0; c < w; ++c) {
        const bool position1 = r % 2 == 0 && c % 2 == 1;
        // The constant positions lose only their dark point (101) instead of going to 122.
        const int expected = !position1 ? 0 : (c / 2) % 2 ? k.highOut : k.lowOut;
        ASSERT_EQ(out[r * w + c], expected) << "levels " << k.low << "/" << k.high << " at " << r << "," << c;
      }
  }
}

TEST(LevelStretch, BottomQuarterIsMappedButNeverCounted) {
  // 14 rows: the cells starting at rows 0 .. 8 are counted, rows 10 .. 13 are not.
  const int w = 9, h = 14;
  std::mt19937 rng(5);
  Bytes a(w * h);
  for (auto& v : a) v = uint8_t(60 + rng() % 120);
  Bytes b = a;
  std::fill(a.begin() + 10 * w, a.end(), 255);                  // extreme levels, ignored
  std::copy(b.begin(), b.begin() + 4 * w, b.begin() + 10 * w);  // rows 0 .. 3 again
  const Bytes outA = stretched(a, w, h), outB = stretched(b, w, h);
  EXPECT_TRUE(std::equal(outA.begin(), outA.begin() + 10 * w, outB.begin()));
  EXPECT_TRUE(std::equal(outB.begin(), outB.begin() + 4 * w, outB.begin() + 10 * w));
  EXPECT_NE(outB, b);  // the stretch did something
}

TEST(LevelStretch, MatchesThePlainFormAtAnySize) {
  const int sizes[][2] = {{1, 1}, {1, 6},  {6, 1},  {2, 2},   {3, 3},    {7, 5},
                          {5, 8}, {13, 4}, {4, 13}, {64, 48}, {641, 37}, {33, 481}};
  const double fractions[][2] = {{kBright, kDark}, {0.1, 0.3}, {0.0, 0.0}};
  std::mt19937 rng(11);
  for (const auto& size : sizes) {
    const int w = size[0], h = size[1];
    for (const auto& f : fractions) {
      for (int round = 0; round < 4; ++round) {
        // A narrow range gives steep gains (the fallback), a wide one ordinary gains.
        const int lo = int(rng() % 200), span = 1 + int(rng() % (256 - lo));
        Bytes m(size_t(w) * h);
        for (int i = 0; i < w * h; ++i) m[i] = uint8_t(lo + int(rng() % span) + (i % 2) * int(rng() % 3));
        const Bytes expected = plainStretch(m, w, h, f[0], f[1]);
        for (oz::VectorForm form : oz::formsThisProcessorRuns()) {
          Bytes out(m.size());
          ASSERT_EQ(oz::mosaic::levelStretchIn(form, out.data(), m.data(), f[0], f[1], w, h), 0);
          ASSERT_EQ(out, expected) << w << "x" << h << " fractions " << f[0] << "/" << f[1] << " range " << lo << "+"
                                   << span << ", " << oz::vectorFormName(form) << " form";
        }
      }
    }
  }
}

// Every span of levels from the steepest gain down, on a mosaic whose positions spread
// evenly over it: a span with an even count gives gains whose products land on exact
// halves, which the tables round either way, so the vector forms' lines need patches there.
TEST(LevelStretch, EverySpanOfLevelsMatchesThePlainForm) {
  constexpr int w = 96, h = 64;
  std::mt19937 rng(23);
  for (int span = 15; span < 256; ++span) {
    const int lo = int(rng() % unsigned(256 - span));
    Bytes m(size_t(w) * h);
    for (int i = 0; i < w * h; ++i) m[i] = uint8_t(lo + int(rng() % unsigned(span + 1)));
    const Bytes expected = plainStretch(m, w, h, kBright, kDark);
    for (oz::VectorForm form : oz::formsThisProcessorRuns()) {
      Bytes out(m.size());
      ASSERT_EQ(oz::mosaic::levelStretchIn(form, out.data(), m.data(), kBright, kDark, w, h), 0);
      ASSERT_EQ(out, expected) << "levels " << lo << " to " << lo + span << ", " << oz::vectorFormName(form) << " form";
    }
  }
}

// The driver stretches the noise filter's output into the mosaic: the same bytes as a copy
// stretched in place, with the source left as it was.
TEST(LevelStretch, IntoAnotherBufferIsTheStretchInPlace) {
  std::mt19937 rng(17);
  for (const auto& size : {std::pair{4, 4}, std::pair{9, 7}, std::pair{640, 48}}) {
    const int w = size.first, h = size.second;
    Bytes source(size_t(w) * h);
    for (auto& v : source) v = uint8_t(30 + rng() % 190);
    const Bytes original = source;
    Bytes destination(source.size(), 7);
    ASSERT_EQ(
        oz::mosaic::levelStretchIn(oz::chosenVectorForm(), destination.data(), source.data(), kBright, kDark, w, h), 0);
    EXPECT_EQ(destination, stretched(original, w, h)) << w << "x" << h;
    EXPECT_EQ(source, original) << w << "x" << h;
  }
}

// The driver's noise filter counts the stretch's histogram as it writes its rows: in every
// form and at any size (heights too small to filter, widths around its vectors), the counts
// are those of the filtered rows the stretch counts, and the stretch from them is the
// stretch of the filtered mosaic.
TEST(LevelStretch, CountedByTheNoiseFilterIsTheStretchOfItsOutput) {
  const int sizes[][2] = {{1, 1},  {3, 2},   {6, 3},   {4, 4},   {5, 5},    {7, 6},    {9, 9},
                          {33, 7}, {36, 10}, {67, 11}, {64, 48}, {101, 37}, {1031, 13}};
  std::mt19937 rng(31);
  uint8_t thresholds[kNoiseTableBytes];
  ifn_noise_tables(thresholds, 0);
  for (const auto& size : sizes) {
    const int w = size[0], h = size[1];
    Bytes m(size_t(w) * h);
    for (int i = 0; i < w * h; ++i) m[i] = uint8_t(40 + int(rng() % 150) + (i % 3) * int(rng() % 40));
    for (oz::VectorForm form : oz::formsThisProcessorRuns()) {
      Bytes filtered(m.size());
      oz::mosaic::LevelCounts counts(w, h);
      ASSERT_EQ(oz::mosaic::noiseFilterIn(form, filtered.data(), m.data(), thresholds, w, h, &counts), 0);
      std::size_t histograms[4][256];
      counts.histograms(histograms);
      std::size_t expected[4][256] = {};
      for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c)
          if (r - r % 2 < 3 * h / 4) ++expected[2 * (r % 2) + c % 2][filtered[size_t(r) * w + c]];
      for (int k = 0; k < 4; ++k)
        ASSERT_TRUE(std::equal(histograms[k], histograms[k] + 256, expected[k]))
            << w << "x" << h << " position " << k << ", " << oz::vectorFormName(form) << " form";

      oz::mosaic::LevelCounts again(w, h);
      oz::mosaic::noiseFilterIn(form, filtered.data(), m.data(), thresholds, w, h, &again);
      Bytes out(m.size());
      ASSERT_EQ(oz::mosaic::levelStretchCountedIn(form, out.data(), filtered.data(), again, kBright, kDark, w, h), 0);
      ASSERT_EQ(out, plainStretch(filtered, w, h, kBright, kDark)) << w << "x" << h << ", " << oz::vectorFormName(form);
    }
  }
}

TEST(LevelStretch, NonPositiveSizesTouchNothing) {
  for (const auto& size : {std::pair{0, 4}, std::pair{4, 0}, std::pair{-2, 4}, std::pair{4, -5}}) {
    Bytes m(16, 9);
    EXPECT_EQ(ifn_level_stretch(m.data(), kBright, kDark, size.first, size.second), 0);
    EXPECT_EQ(m, Bytes(16, 9));
  }
}

}  // namespace
