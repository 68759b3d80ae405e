// The colour matrix and the tone curves: the per-mode matrices on greys and a saturated
// colour, the fast matrix against a plain per-pixel form, the BT.709 table against the
// formula, and the curve selectors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "reconstruct/stages.hpp"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes randomBytes(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& v : b) v = uint8_t(rng());
  return b;
}

// Per pixel, exactly as stated: from 0.0 add the blue, green and red products.
Bytes plainMatrix(Bytes p, const double* m) {
  for (std::size_t i = 0; i + 2 < p.size(); i += 3) {
    const double r = p[i], g = p[i + 1], b = p[i + 2];
    for (int out = 0; out < 3; ++out) {
      double s = 0.0;
      s += m[3 * out + 2] * b;
      s += m[3 * out + 1] * g;
      s += m[3 * out + 0] * r;
      if (!(s >= 0.0)) s = 0.0;  // NaN included
      if (s > 255.0) s = 255.0;
      p[i + out] = uint8_t(int(s));
    }
  }
  return p;
}

Bytes matrixed(Bytes p, const double* m, int rows, int columns) {
  EXPECT_EQ(ifn_colour_matrix(p.data(), m, rows, columns), 0);
  return p;
}

TEST(ColourMatrix, ModesAndTheirRowSums) {
  for (int mode : {1, 2, 5, 255, -1}) EXPECT_EQ(ifn_colour_matrix_for_mode(mode), ifn_colour_matrix_for_mode(0));
  // Every row keeps greys neutral except the red row of mode 4.
  for (int mode : {0, 3, 4}) {
    const double* m = ifn_colour_matrix_for_mode(mode);
    for (int row = 0; row < 3; ++row) {
      const double expected = mode == 4 && row == 0 ? 1.07984 : 1.0;
      EXPECT_NEAR(m[3 * row] + m[3 * row + 1] + m[3 * row + 2], expected, 1e-12) << "mode " << mode << " row " << row;
    }
  }
}

TEST(ColourMatrix, GreysAndSaturatedRed) {
  const struct {
    int mode;
    uint8_t in[3], out[3];
  } cases[] = {
      {0, {100, 100, 100}, {100, 100, 100}},  //
      {0, {128, 128, 128}, {128, 128, 127}},  // row sums a hair below 1, then truncation
      {0, {255, 255, 255}, {255, 255, 254}},  //
      {0, {255, 0, 0}, {255, 0, 0}},          // 434.5 and two negatives, clamped
      {4, {100, 100, 100}, {107, 99, 99}},    // mode 4 lifts red by 8 %
      {4, {240, 240, 240}, {255, 239, 239}},  //
  };
  for (const auto& k : cases) {
    const Bytes out = matrixed(Bytes(k.in, k.in + 3), ifn_colour_matrix_for_mode(k.mode), 1, 1);
    EXPECT_EQ(out, Bytes(k.out, k.out + 3)) << "mode " << k.mode << " grey " << int(k.in[0]);
  }
}

TEST(ColourMatrix, MatchesThePlainForm) {
  const int sizes[][2] = {{1, 1}, {1, 7}, {5, 3}, {3, 5}, {31, 17}, {480, 640}};
  unsigned seed = 1;
  for (const auto& size : sizes) {
    for (int mode : {0, 3, 4}) {
      const double* m = ifn_colour_matrix_for_mode(mode);
      const Bytes p = randomBytes(std::size_t(size[0]) * size[1] * 3, seed++);
      ASSERT_EQ(matrixed(p, m, size[0], size[1]), plainMatrix(p, m)) << size[0] << "x" << size[1] << " mode " << mode;
    }
  }
  // Caller-supplied coefficients that are not finite still give defined bytes.
  const double inf = std::numeric_limits<double>::infinity();
  const double odd[9] = {inf, 0, 0, -inf, 1e300, 0, std::nan(""), 0, 1};
  const Bytes p = randomBytes(3 * 64, 99);
  EXPECT_EQ(matrixed(p, odd, 8, 8), plainMatrix(p, odd));
}

Bytes everyByte() {
  Bytes b(256 * 3);
  for (std::size_t i = 0; i < b.size(); ++i) b[i] = uint8_t(i / 3);
  return b;
}

Bytes toned(Bytes p, int selector, int w, int h, int expectedResult = 0) {
  EXPECT_EQ(ifn_tone_curve(p.data(), selector, w, h), expectedResult);
  return p;
}

TEST(ToneCurve, Bt709TableFollowsTheFormula) {
  const Bytes out = toned(everyByte(), 0, 16, 16);
  for (int v = 0; v < 256; ++v) {
    const double x = v / 255.0;
    const double f = x < 0.018 ? 4.5 * x : 1.099 * std::pow(x, 0.45) - 0.099;
    const int expected = int(std::floor(255.0 * f + 0.5));
    for (int c = 0; c < 3; ++c) ASSERT_EQ(out[3 * v + c], expected) << v;
  }
  const int firstSix[] = {0, 5, 9, 14, 18, 23};
  for (int v = 0; v < 6; ++v) EXPECT_EQ(out[3 * v], firstSix[v]);
  EXPECT_EQ(out[3 * 128], 180);
}

TEST(ToneCurve, Selectors) {
  const Bytes ramp = everyByte();
  const Bytes two = toned(ramp, 2, 16, 16);
  EXPECT_EQ(two[0], 0);
  EXPECT_EQ(two[3 * 255], 255);
  EXPECT_EQ(two[3 * 128], 197);  // BT.709 at 152
  const Bytes one = toned(ramp, 1, 16, 16);
  EXPECT_EQ(one[3 * 1], 0);      // BT.709 at 0
  EXPECT_EQ(one[3 * 128], 212);  // BT.709 at 176
  EXPECT_EQ(toned(ramp, 3, 16, 16), ramp);
  for (int selector : {4, -1, 100}) EXPECT_EQ(toned(ramp, selector, 16, 16, 10), ramp);
}

TEST(ToneCurve, WalksExactlyTheWholePicture) {
  for (int selector : {0, 1, 2}) {
    const Bytes curve = toned(everyByte(), selector, 16, 16);
    for (const auto& size : {std::pair{1, 1}, std::pair{7, 3}, std::pair{640, 480}}) {
      const std::size_t n = std::size_t(size.first) * size.second * 3;
      Bytes p = randomBytes(n + 16, unsigned(n));
      const Bytes out = toned(p, selector, size.first, size.second);
      for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(out[i], curve[3 * p[i]]) << i;
      EXPECT_TRUE(std::equal(out.begin() + n, out.end(), p.begin() + n));  // nothing past the end
    }
  }
}

TEST(ColourStages, NonPositiveSizesTouchNothing) {
  for (const auto& size : {std::pair{0, 4}, std::pair{4, 0}, std::pair{-1, 4}, std::pair{4, -7}}) {
    const Bytes p = randomBytes(48, 5);
    EXPECT_EQ(matrixed(p, ifn_colour_matrix_for_mode(0), size.first, size.second), p);
    EXPECT_EQ(toned(p, 2, size.first, size.second), p);
  }
}

// Every build must give the same bytes: the digests below were taken on the native build
// and hold for the Windows one. Inputs come from the raw generator, whose output the
// standard fixes.
uint64_t digest(const Bytes& b) {
  uint64_t h = 14695981039346656037ull;
  for (uint8_t v : b) h = (h ^ v) * 1099511628211ull;
  return h;
}

TEST(ColourStages, GiveTheSameBytesOnEveryBuild) {
  const int w = 67, h = 45;
  std::mt19937 rng(2024);
  Bytes mosaic(w * h), picture(w * h * 3);
  for (int i = 0; i < w * h; ++i) mosaic[i] = uint8_t(40 + (i % w) * 2 + (i / w) + int(rng() % 13));
  for (auto& v : picture) v = uint8_t(rng());
  const auto noise = [&](int mode) {
    uint8_t t[kNoiseTableBytes];
    ifn_noise_tables(t, mode);
    Bytes d(mosaic.size());
    ifn_mosaic_noise_filter(d.data(), mosaic.data(), t, w, h);
    return d;
  };
  const auto stretch = [&] {
    Bytes m = mosaic;
    ifn_level_stretch(m.data(), 0.005, 0.02, w, h);
    return m;
  };
  const auto matrix = [&](int mode) { return matrixed(picture, ifn_colour_matrix_for_mode(mode), h, w); };
  const struct {
    const char* stage;
    Bytes out;
    uint64_t expected;
  } cases[] = {
      {"noise filter, mode 0", noise(0), 0xc5c1deb18ca7686b},
      {"noise filter, mode 3", noise(3), 0x5a116f575b0d15ba},
      {"level stretch", stretch(), 0xaa759c35519c8d5f},
      {"colour matrix, mode 0", matrix(0), 0x5a547c6286ea9c71},
      {"colour matrix, mode 3", matrix(3), 0xed1e778b8f7ae877},
      {"colour matrix, mode 4", matrix(4), 0x2cfb8657fd996160},
      {"tone curve 0", toned(picture, 0, w, h), 0xbc4764859d50dbeb},
      {"tone curve 1", toned(picture, 1, w, h), 0x7631bac78d949b49},
      {"tone curve 2", toned(picture, 2, w, h), 0x20cfab6ef13806b7},
  };
  for (const auto& k : cases) EXPECT_EQ(digest(k.out), k.expected) << k.stage << ": 0x" << std::hex << digest(k.out);
}

}  // namespace
