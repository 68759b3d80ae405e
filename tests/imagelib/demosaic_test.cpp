// Colour filter array interpolation: the vector sweep against a site-by-site form with a
// direction map of the whole picture, the border fill's rules on worked numbers, the edge
// behaviour the estimates are chosen for, and the sizes that are refused.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "reconstruct/stage_forms.hpp"
#include "reconstruct/stages.hpp"

namespace {

using Bytes = std::vector<uint8_t>;

int clampByte(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }
int absolute(int v) { return v < 0 ? -v : v; }

// The interpolation as plainly as it can be written: the mosaic copied into the green plane,
// then site by site, with a direction map of the whole picture, on top of the library's own
// border fill (checked on its own below). A blue or red site whose window would pass the last column
// (odd widths) is left to the border fill.
int demosaicSiteBySite(Bytes& planes, const Bytes& s, int threshold, int w, int h) {
  if ((w & 1) && (h & 1)) return 1;
  const auto S = [&](int r, int c) { return int(s[r * w + c]); };
  uint8_t* p0 = planes.data();
  uint8_t* p1 = p0 + w * h;
  uint8_t* p2 = p1 + w * h;
  const auto P1 = [&](int r, int c) { return int(p1[r * w + c]); };
  Bytes map(std::size_t(w) * h, 0);
  for (int k = 0; k < w * h; ++k) p1[k] = s[k];
  if (ifn_demosaic_border(planes.data(), s.data(), w, h) != 0) return 1;

  for (int r = 2; r <= h - 3; ++r) {
    for (int j = 2; j < w - 2; j += 2) {
      const int c = (r % 2 == 0) ? j + 1 : j;
      if (c + 2 >= w) continue;
      const int x = S(r, c);
      const int dv = 2 * x - S(r - 2, c) - S(r + 2, c);
      const int V = 2 * absolute(S(r - 1, c) - S(r + 1, c)) + absolute(dv);
      const int dh = 2 * x - S(r, c - 2) - S(r, c + 2);
      const int H = 2 * absolute(S(r, c - 1) - S(r, c + 1)) + absolute(dh);
      int estimate;
      if (H < threshold && V < threshold) {
        map[r * w + c] = 0;
        ++map[(r - 1) * w + c];
        ++map[(r + 1) * w + c];
        ++map[r * w + c - 1];
        ++map[r * w + c + 1];
        estimate = (3 * (dv + dh) + 8 * (S(r - 1, c) + S(r + 1, c) + S(r, c - 1) + S(r, c + 1)) + 16) / 32;
      } else if (V < H) {
        map[r * w + c] = 2;
        estimate = (8 * (S(r - 1, c) + S(r + 1, c)) + 3 * dv + 8) / 16;
      } else {
        map[r * w + c] = 1;
        estimate = (8 * (S(r, c - 1) + S(r, c + 1)) + 3 * dh + 8) / 16;
      }
      p1[r * w + c] = uint8_t(clampByte(estimate));
    }
  }
  for (int r = 1; r <= h - 3; ++r) {
    for (int j = 1; j < w - 2; j += 2) {
      const int c = (r % 2 == 0) ? j + 1 : j;
      if (map[r * w + c] >= 2) p1[r * w + c] = uint8_t((P1(r, c - 1) + P1(r - 1, c) + P1(r, c + 1) + P1(r + 1, c)) / 4);
    }
  }
  const auto dB = [&](int r, int c) { return S(r, c) - P1(r, c); };
  const auto dR = dB;
  for (int i = 2; i < h - 2; i += 2) {
    for (int j = 2; j < w - 2; j += 2) {
      const auto put = [&](uint8_t* plane, int r, int c, int v) { plane[r * w + c] = uint8_t(clampByte(v)); };
      put(p0, i, j, P1(i, j) + (dB(i, j - 1) + dB(i, j + 1)) / 2);
      put(p2, i, j, P1(i, j) + (dR(i - 1, j) + dR(i + 1, j)) / 2);
      put(p0, i, j + 1, S(i, j + 1));
      put(p2, i, j + 1, P1(i, j + 1) + (dR(i - 1, j) + dR(i - 1, j + 2) + dR(i + 1, j) + dR(i + 1, j + 2)) / 4);
      put(p0, i + 1, j, P1(i + 1, j) + (dB(i, j - 1) + dB(i, j + 1) + dB(i + 2, j - 1) + dB(i + 2, j + 1)) / 4);
      put(p2, i + 1, j, S(i + 1, j));
      put(p0, i + 1, j + 1, P1(i + 1, j + 1) + (dB(i, j + 1) + dB(i + 2, j + 1)) / 2);
      put(p2, i + 1, j + 1, P1(i + 1, j + 1) + (dR(i + 1, j) + dR(i + 1, j + 2)) / 2);
    }
  }
  return 0;
}

enum class Texture { Noise, Smooth, Extremes, Stripes };

// Noise drives the directional estimates, smooth shading the four-way one and the smoothing,
// extremes the clamps and negative quotients, stripes the vertical choice.
Bytes mosaicOf(Texture texture, int w, int h, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes m(std::size_t(w) * h);
  for (int r = 0; r < h; ++r) {
    for (int c = 0; c < w; ++c) {
      int v = 0;
      switch (texture) {
        case Texture::Noise: v = int(rng() >> 24); break;
        case Texture::Smooth: v = 60 + (r * 3 + c * 2) % 120 + int(rng() % 9); break;
        case Texture::Extremes: v = (rng() & 1) ? 255 : int(rng() % 4); break;
        case Texture::Stripes: v = ((c / 3) % 2) ? 230 : 20 + int(rng() % 5); break;
      }
      m[std::size_t(r) * w + c] = uint8_t(v);
    }
  }
  return m;
}

TEST(Demosaic, SweepMatchesSiteBySiteForm) {
  std::vector<std::pair<int, int>> sizes;
  for (int w = 4; w <= 41; ++w)
    for (int h : {4, 5, 6, 7, 10}) sizes.push_back({w, h});
  for (int w : {47, 48, 49, 50, 51, 64, 65, 66, 67, 83, 100})
    for (int h : {6, 9}) sizes.push_back({w, h});
  uint32_t seed = 1;
  for (auto [w, h] : sizes) {
    if ((w & 1) && (h & 1)) continue;
    for (Texture texture : {Texture::Noise, Texture::Smooth, Texture::Extremes, Texture::Stripes}) {
      for (int threshold : {80, 0, 5000, -3}) {
        const Bytes mosaic = mosaicOf(texture, w, h, ++seed);
        Bytes expected(std::size_t(w) * h * 3, 0xA5);
        Bytes actual(expected);
        ASSERT_EQ(demosaicSiteBySite(expected, mosaic, threshold, w, h), 0);
        ASSERT_EQ(ifn_demosaic(actual.data(), mosaic.data(), threshold, w, h), 0);
        ASSERT_EQ(actual, expected) << w << " x " << h << ", texture " << int(texture) << ", threshold " << threshold;
      }
    }
  }
}

// The pipeline's interpolation, one sweep through a ring of plane rows into an interleaved
// picture, against the whole mosaic in one go interleaved afterwards: in every form, for
// heights around the ring and the border rows, odd sides, with and without the colour
// matrix on each row (against the matrix on the whole picture afterwards). Refused sizes
// leave the picture untouched.
TEST(Demosaic, IntoThePictureGivesTheWholeMosaicInterleaved) {
  uint32_t seed = 7;
  const double* const matrix = ifn_colour_matrix_for_mode(0);
  for (oz::VectorForm form : oz::formsThisProcessorRuns()) {
    for (int h = 1; h <= 40; ++h) {
      for (int w : {1, 3, 4, 5, 6, 7, 9, 16, 17, 33, 70}) {
        ++seed;
        const Bytes mosaic = mosaicOf(Texture(seed % 4), w, h, seed);
        const std::size_t pixels = std::size_t(w) * h;
        Bytes planes(3 * pixels);
        Bytes whole(3 * pixels, 0xA5);
        const int32_t wholeResult = oz::mosaic::demosaicIn(form, planes.data(), mosaic.data(), 80, w, h);
        if (wholeResult == 0)
          oz::raster::interleaveIn(form, whole.data(), planes.data() + 2 * pixels, planes.data() + pixels,
                                   planes.data(), w, h);
        Bytes wholeMatrix = whole;
        if (wholeResult == 0) oz::colour::colourMatrixIn(form, wholeMatrix.data(), matrix, h, w);
        for (const double* onRows : {static_cast<const double*>(nullptr), matrix}) {
          Bytes picture(3 * pixels, 0xA5);
          const int32_t result = oz::mosaic::demosaicIntoPicture(form, picture.data(), mosaic.data(), 80, onRows, w, h);
          const std::string where =
              std::to_string(w) + " x " + std::to_string(h) + (onRows ? ", matrix " : " ") + oz::vectorFormName(form);
          ASSERT_EQ(result, wholeResult) << where;
          ASSERT_EQ(picture, onRows ? wholeMatrix : whole) << where;
        }
      }
    }
  }
}

TEST(Demosaic, ConstantMosaicGivesConstantPlanes) {
  for (auto [w, h] : {std::pair{4, 4}, {9, 6}, {6, 9}, {40, 31}}) {
    for (int v : {0, 1, 128, 255}) {
      const Bytes mosaic(std::size_t(w) * h, uint8_t(v));
      Bytes planes(mosaic.size() * 3, 7);
      ASSERT_EQ(ifn_demosaic(planes.data(), mosaic.data(), 80, w, h), 0);
      EXPECT_EQ(planes, Bytes(planes.size(), uint8_t(v))) << w << " x " << h << " of " << v;
    }
  }
}

TEST(Demosaic, VerticalEdgeStaysSharpInGreen) {
  const int w = 24, h = 10;
  Bytes mosaic(w * h);
  for (int k = 0; k < w * h; ++k) mosaic[k] = (k % w) < 11 ? 50 : 200;
  const auto interiorGreen = [&](int threshold) {
    Bytes planes(mosaic.size() * 3);
    EXPECT_EQ(ifn_demosaic(planes.data(), mosaic.data(), threshold, w, h), 0);
    Bytes green;
    for (int r = 2; r <= h - 3; ++r)
      for (int c = 2; c <= w - 3; ++c) green.push_back(planes[w * h + r * w + c]);
    return green;
  };
  Bytes measured;
  for (int r = 2; r <= h - 3; ++r)
    for (int c = 2; c <= w - 3; ++c) measured.push_back(mosaic[r * w + c]);
  // Beside the edge the horizontal gradient is far above the vertical one: the sites there
  // interpolate along the edge and green keeps the step exactly.
  EXPECT_EQ(interiorGreen(80), measured);
  // Taking the four-way estimate everywhere blurs it.
  EXPECT_NE(interiorGreen(5000), measured);
}

TEST(Demosaic, ThresholdZeroSmoothsNoGreenSite) {
  const int w = 30, h = 20;
  const Bytes mosaic = mosaicOf(Texture::Smooth, w, h, 99);
  const auto greensChanged = [&](int threshold) {
    Bytes planes(mosaic.size() * 3);
    EXPECT_EQ(ifn_demosaic(planes.data(), mosaic.data(), threshold, w, h), 0);
    int changed = 0;
    for (int r = 2; r <= h - 3; ++r)
      for (int c = 2; c <= w - 3; ++c)
        if ((r + c) % 2 == 0) changed += planes[w * h + r * w + c] != mosaic[r * w + c];
    return changed;
  };
  EXPECT_EQ(greensChanged(0), 0);
  EXPECT_GT(greensChanged(80), 0);
}

TEST(Demosaic, GreenEstimatesAreClamped) {
  // Blue and red sites alternate between two values, so that each has the other value at the
  // same-colour sites two away in both directions. A site of 0 with far sites of 255 between
  // greens of 10 estimates (160 - 1530 + 8) / 16 < 0; a site of 255 with far sites of 0
  // between greens of 250 estimates (4000 + 1530 + 8) / 16 > 255.
  const int w = 20, h = 12;
  for (auto [green, site, far, expected] : {std::tuple{10, 0, 255, 0}, std::tuple{250, 255, 0, 255}}) {
    Bytes mosaic(w * h);
    for (int r = 0; r < h; ++r)
      for (int c = 0; c < w; ++c)
        mosaic[r * w + c] = uint8_t((r + c) % 2 == 0 ? green : (((r / 2) + (c / 2)) % 2 ? far : site));
    Bytes planes(mosaic.size() * 3);
    ASSERT_EQ(ifn_demosaic(planes.data(), mosaic.data(), 80, w, h), 0);
    int checked = 0;
    for (int r = 2; r <= h - 3; ++r)
      for (int c = 2; c <= w - 3; ++c)
        if ((r + c) % 2 == 1 && mosaic[r * w + c] == site) {
          EXPECT_EQ(planes[w * h + r * w + c], expected) << r << ", " << c;
          ++checked;
        }
    EXPECT_GT(checked, 0);
  }
}

TEST(Demosaic, RefusedSizesLeaveThePlanesUntouched) {
  struct Case {
    int w, h, result;
  };
  for (const Case& k :
       {Case{5, 5, 1}, Case{9, 7, 1}, Case{641, 481, 1}, Case{3, 8, 1}, Case{8, 2, 1}, Case{0, 8, 0}, Case{8, -4, 0}}) {
    const std::size_t n = std::size_t(k.w > 0 ? k.w : 1) * std::size_t(k.h > 0 ? k.h : 1);
    const Bytes mosaic(n, 100);
    Bytes planes(n * 3, 0xA5);
    EXPECT_EQ(ifn_demosaic(planes.data(), mosaic.data(), 80, k.w, k.h), k.result) << k.w << " x " << k.h;
    EXPECT_EQ(ifn_demosaic_border(planes.data(), mosaic.data(), k.w, k.h), k.result) << k.w << " x " << k.h;
    EXPECT_EQ(planes, Bytes(n * 3, 0xA5)) << k.w << " x " << k.h;
  }
}

TEST(Demosaic, BorderFillFollowsItsRules) {
  const int w = 8, h = 6;
  const Bytes mosaic = {165, 77, 202, 24,  37, 48,  187, 29,  109, 19,  44,  222, 214, 35,  123, 46,
                        217, 30, 63,  114, 31, 203, 25,  113, 23,  68,  148, 214, 73,  60,  157, 92,
                        52,  96, 190, 49,  32, 30,  105, 254, 218, 160, 238, 232, 185, 153, 127, 92};
  Bytes planes(w * h * 3, 0);
  ASSERT_EQ(ifn_demosaic_border(planes.data(), mosaic.data(), w, h), 0);
  struct Site {
    int r, c, blue, green, red;
  };
  const Site sites[] = {// Row band: blue, green on a blue row, green on a red row, red; rows 0 and 1 look down,
                        // the last two rows look up.
                        {0, 3, 24, 119, 129},
                        {0, 2, 50, 202, 122},
                        {1, 3, 115, 222, 129},
                        {1, 2, 72, 101, 44},
                        {4, 5, 30, 68, 115},
                        {5, 4, 39, 139, 185},
                        // Column band: the first two columns look right, the last two look left.
                        {2, 1, 30, 43, 96},
                        {2, 0, 67, 217, 66},
                        {3, 1, 63, 68, 143},
                        {3, 0, 63, 134, 23},
                        {2, 7, 113, 69, 140},
                        {3, 6, 116, 65, 157},
                        // Corner blocks: one sample each of their own cell, in all four pixels.
                        {0, 0, 77, 165, 109},
                        {1, 1, 77, 165, 109},
                        {0, 7, 29, 187, 123},
                        {5, 0, 96, 52, 218},
                        {5, 7, 254, 105, 127},
                        {4, 6, 254, 105, 127}};
  for (const Site& s : sites) {
    const int at = s.r * w + s.c;
    EXPECT_EQ(planes[at], s.blue) << s.r << ", " << s.c;
    EXPECT_EQ(planes[w * h + at], s.green) << s.r << ", " << s.c;
    EXPECT_EQ(planes[2 * w * h + at], s.red) << s.r << ", " << s.c;
  }
  // The interior is the sweep's and stays as it was.
  for (int r = 2; r <= h - 3; ++r)
    for (int c = 2; c <= w - 3; ++c) EXPECT_EQ(planes[w * h + r * w + c], 0);
}

}  // namespace
