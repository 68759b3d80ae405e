// The mosaic noise filter: threshold tables per capture mode (worked out by hand at the
// sensor's steps, and recorded whole), the averaging rule on the worked cases, the untouched
// border, and every form this processor runs against a per-site form written from the rule,
// on noisy and photo-like mosaics of many sizes and on any threshold table, also reading a
// mosaic flipped and shifted where it lies.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "mosaic_encoder.hpp"
#include "reconstruct/stage_forms.hpp"
#include "reconstruct/stages.hpp"
#include "sha256.hpp"
#include "synthetic_photo.hpp"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes thresholdsFor(int mode) {
  Bytes t(kNoiseTableBytes);
  ifn_noise_tables(t.data(), mode);
  return t;
}

// Every site by its own colour and neighbour set, straight from the rule: the two
// outermost rows and columns are copied, the others averaged.
Bytes plainFilter(const Bytes& s, const Bytes& thresholds, int w, int h) {
  Bytes d(s.size());
  for (int r = 0; r < h; ++r) {
    for (int c = 0; c < w; ++c) {
      const int v = s[r * w + c];
      if (r < 2 || c < 2 || r >= h - 2 || c >= w - 2) {
        d[r * w + c] = uint8_t(v);
        continue;
      }
      const bool green = r % 2 == c % 2;
      const int colour = green ? 1 : (r % 2 == 0 ? 0 : 2);  // blue, green, red
      const int t = thresholds[256 * colour + v];
      int sum = v, count = 1;
      for (int dr = -2; dr <= 2; ++dr) {
        for (int dc = -2; dc <= 2; ++dc) {
          const bool far = (dr % 2 == 0) && (dc % 2 == 0) && (dr != 0 || dc != 0);
          const bool diagonal = std::abs(dr) == 1 && std::abs(dc) == 1;
          if (!far && !(green && diagonal)) continue;
          const int u = s[(r + dr) * w + c + dc];
          if (std::abs(u - v) < t) {
            sum += u;
            ++count;
          }
        }
      }
      d[r * w + c] = uint8_t(sum / count);
    }
  }
  return d;
}

// Gentle gradients with small noise, so that neighbours fall on both sides of the
// thresholds, and a few outliers.
Bytes noisyMosaic(int w, int h, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> noise(-9, 9), outlier(0, 40), any(0, 255);
  Bytes m(std::size_t(w) * std::size_t(h));
  for (int r = 0; r < h; ++r) {
    for (int c = 0; c < w; ++c) {
      const int base = (r * 3 + c * 2 + int(seed % 97)) % 256;
      m[r * w + c] = uint8_t(outlier(rng) == 0 ? any(rng) : std::clamp(base + noise(rng), 0, 255));
    }
  }
  return m;
}

using NoiseForm = oz::VectorForm;

std::vector<NoiseForm> availableForms() { return oz::formsThisProcessorRuns(); }

Bytes filteredIn(NoiseForm form, const Bytes& source, const Bytes& thresholds, int w, int h) {
  Bytes d(source.size(), 0xA5);
  EXPECT_EQ(oz::mosaic::noiseFilterIn(form, d.data(), source.data(), thresholds.data(), w, h), 0);
  return d;
}

Bytes filtered(const Bytes& source, int mode, int w, int h) {
  Bytes d(source.size(), 0xA5);
  EXPECT_EQ(ifn_mosaic_noise_filter(d.data(), source.data(), thresholdsFor(mode).data(), w, h), 0);
  return d;
}

// The thresholds themselves at the ends of the sensor's steps, worked out by hand from the
// measured levels and the modes' factors (level x factor + 0.5, truncated): blue, green,
// red at samples 0, 4, 5, 51, 52, 117, 118, 145, 146, 203, 204, 254, 255.
TEST(NoiseTables, ThresholdsAtTheStepsAreTheScaledLevels) {
  const int samples[] = {0, 4, 5, 51, 52, 117, 118, 145, 146, 203, 204, 254, 255};
  struct Case {
    int colour;
    int mode0[13];
    int mode3[13];
  };
  const Case cases[] = {
      // blue: table 1 x 1.25 and table 4 x 1
      {0, {0, 0, 1, 1, 3, 3, 3, 3, 4, 5, 6, 10, 11}, {4, 4, 4, 6, 6, 8, 8, 9, 9, 11, 11, 12, 12}},
      // green: table 2 x 1.25 and table 5 x 1
      {1, {1, 1, 1, 1, 3, 3, 4, 4, 4, 8, 8, 13, 13}, {1, 1, 1, 3, 3, 5, 5, 6, 6, 8, 8, 10, 10}},
      // red: table 3 x 1.5 and table 6 x 1.25
      {2, {2, 2, 2, 3, 3, 5, 5, 6, 6, 9, 9, 15, 15}, {3, 3, 3, 5, 5, 6, 6, 8, 8, 10, 10, 13, 13}},
  };
  for (const Case& k : cases) {
    // Modes 3 and 4 share their tables; any mode but 3 and 4 behaves as mode 0.
    for (int mode : {0, 1, 2, 5, 255, -1, 3, 4}) {
      const Bytes t = thresholdsFor(mode);
      const int* expected = (mode == 3 || mode == 4) ? k.mode3 : k.mode0;
      for (int i = 0; i < 13; ++i)
        EXPECT_EQ(t[256 * k.colour + samples[i]], expected[i])
            << "mode " << mode << " colour " << k.colour << " sample " << samples[i];
    }
  }
  EXPECT_EQ(thresholdsFor(0)[512 + 100], 5);  // red 100: 3 x 1.5 + 0.5
}

// Between the steps: the noise never falls as the sample grows, and every table of the
// two sets is recorded whole.
TEST(NoiseTables, ThresholdsNeverFallAndAreAsRecorded) {
  const std::pair<int, const char*> recorded[] = {
      {0, "4c70e2b540755854575bd9784158243f48e25a615cd6f656e66a37626ae613a4"},
      {3, "dfbe7afc904ffabacac73c9450c56e33dd1587bb25731b44120c3918fb7f8894"},
  };
  for (const auto& [mode, digest] : recorded) {
    const Bytes t = thresholdsFor(mode);
    for (int colour = 0; colour < 3; ++colour)
      for (int v = 1; v < 256; ++v)
        ASSERT_LE(t[256 * colour + v - 1], t[256 * colour + v]) << "mode " << mode << " colour " << colour;
    EXPECT_EQ(oz::test::sha256Hex(t.data(), t.size()), digest) << "mode " << mode;
  }
}

TEST(NoiseFilter, ConstantMosaicIsUnchanged) {
  for (int mode : {0, 3}) {
    for (int value : {0, 1, 100, 254, 255}) {
      const Bytes m(11 * 9, uint8_t(value));
      EXPECT_EQ(filtered(m, mode, 11, 9), m) << "mode " << mode << " value " << value;
    }
  }
}

TEST(NoiseFilter, AveragesOnlyNeighboursWithinTheCentresThreshold) {
  const int w = 11, h = 9, blue = 4 * w + 5;  // (4, 5): even row, odd column
  // A bright blue site among dim blue neighbours keeps its value.
  Bytes m(w * h, 100);
  m[blue] = 200;
  EXPECT_EQ(filtered(m, 0, w, h)[blue], 200);
  // A blue site one level below its neighbours: threshold 3, (100 + 8 x 101) / 9 = 100.
  m.assign(w * h, 101);
  m[blue] = 100;
  EXPECT_EQ(filtered(m, 0, w, h)[blue], 100);
  // The neighbour's own threshold (101) also lets the centre in: 101 + 7 x 101 + 100 = 908.
  EXPECT_EQ(filtered(m, 0, w, h)[blue + 2], 100);
}

TEST(NoiseFilter, DarkBlueSitesHaveNoThresholdInMode0) {
  const int w = 12, h = 10;
  Bytes m = noisyMosaic(w, h, 7);
  std::mt19937 rng(3);
  for (int r = 0; r < h; r += 2)
    for (int c = 1; c < w; c += 2) m[r * w + c] = uint8_t(rng() % 5);
  const Bytes d = filtered(m, 0, w, h);
  for (int r = 0; r < h; r += 2)
    for (int c = 1; c < w; c += 2) EXPECT_EQ(d[r * w + c], m[r * w + c]) << r << "," << c;
}

TEST(NoiseFilter, MatchesThePlainFormAndKeepsTheBorderAtAnySize) {
  const int sizes[][2] = {{1, 1}, {1, 7}, {7, 1},   {2, 2},   {3, 4},   {4, 4},    {5, 5},    {6, 5},
                          {5, 6}, {9, 7}, {16, 12}, {33, 31}, {640, 6}, {1031, 9}, {1100, 5}, {3, 600}};
  unsigned seed = 1;
  for (const auto& size : sizes) {
    const int w = size[0], h = size[1];
    for (int mode : {0, 3}) {
      const Bytes m = noisyMosaic(w, h, seed++);
      const Bytes d = filtered(m, mode, w, h);
      const Bytes expected = plainFilter(m, thresholdsFor(mode), w, h);
      ASSERT_EQ(d, expected) << w << "x" << h << " mode " << mode;
      for (NoiseForm form : availableForms()) {
        ASSERT_EQ(filteredIn(form, m, thresholdsFor(mode), w, h), expected)
            << w << "x" << h << " mode " << mode << " form " << int(form);
      }
      for (int r = 0; r < h; ++r) {
        for (int c = 0; c < w; ++c) {
          const bool border = r < 2 || c < 2 || r >= h - 2 || c >= w - 2;
          if (border) {
            ASSERT_EQ(d[r * w + c], m[r * w + c]) << w << "x" << h << " at " << r << "," << c;
          }
        }
      }
    }
  }
}

// The forms evaluate a threshold table as a step function over the sample value; any
// table must come out exactly, also ones with a step at every value, zeros and the largest
// thresholds. On the camera's own scene, and on bytes of any value.
TEST(NoiseFilter, EveryFormMatchesThePlainFormOnAnyTableAndScene) {
  std::mt19937 rng(11);
  std::vector<std::pair<const char*, Bytes>> tables = {{"mode 0", thresholdsFor(0)}, {"mode 3", thresholdsFor(3)}};
  Bytes any(kNoiseTableBytes), everyValue(kNoiseTableBytes), small(kNoiseTableBytes);
  for (int i = 0; i < kNoiseTableBytes; ++i) {
    any[i] = uint8_t(rng());
    everyValue[i] = uint8_t(i % 256 ^ (i / 256) * 85);
    small[i] = uint8_t(rng() % 3);
  }
  tables.push_back({"random", any});
  tables.push_back({"a step at every value", everyValue});
  tables.push_back({"thresholds 0 to 2", small});
  tables.push_back({"all 255", Bytes(kNoiseTableBytes, 255)});

  struct Scene {
    const char* name;
    int w, h;
    Bytes mosaic;
  };
  std::vector<Scene> scenes;
  for (const auto& size : {std::pair{640, 480}, std::pair{101, 37}}) {
    const std::vector<uint8_t> photo = oz::camera::syntheticPhoto(uint16_t(size.first), uint16_t(size.second), 5);
    scenes.push_back({"photo", size.first, size.second,
                      oz::camera::sampleMosaic(photo.data(), uint16_t(size.first), uint16_t(size.second))});
  }
  Bytes randomBytes(71 * 23);
  for (uint8_t& b : randomBytes) b = uint8_t(rng());
  scenes.push_back({"random bytes", 71, 23, randomBytes});

  for (const auto& [tableName, table] : tables) {
    for (const Scene& scene : scenes) {
      const Bytes expected = plainFilter(scene.mosaic, table, scene.w, scene.h);
      for (NoiseForm form : availableForms()) {
        ASSERT_EQ(filteredIn(form, scene.mosaic, table, scene.w, scene.h), expected)
            << tableName << ", " << scene.name << " " << scene.w << "x" << scene.h << ", form " << int(form);
      }
    }
  }
}

// The driver leaves its orientation (a flip top to bottom, then a shift one column left) to
// the filter, which reads the mosaic as the two would leave it: the same bytes as the filter
// of the oriented mosaic, in every form, at widths around the vectors and heights too small
// to filter, with nothing outside the mosaic read (it has no slack) and the mosaic unchanged.
TEST(NoiseFilter, ReadsTheFlippedAndShiftedMosaicWhereItLies) {
  const int sizes[][2] = {{4, 4},  {3, 6},  {5, 5},   {6, 7},   {9, 5},    {35, 8},  {36, 9},
                          {37, 6}, {38, 7}, {67, 10}, {68, 11}, {101, 37}, {640, 12}};
  unsigned seed = 5;
  const Bytes t = thresholdsFor(0);
  for (const auto& size : sizes) {
    const int w = size[0], h = size[1];
    const Bytes m = noisyMosaic(w, h, seed++);
    Bytes oriented = m;
    ASSERT_EQ(oz::raster::flipAndShiftColumnLeft(oriented.data(), w, h), 0);
    const Bytes expected = plainFilter(oriented, t, w, h);
    for (NoiseForm form : availableForms()) {
      const std::unique_ptr<uint8_t[]> exact(new uint8_t[m.size()]);
      std::copy(m.begin(), m.end(), exact.get());
      Bytes d(m.size(), 0xA5);
      ASSERT_EQ(
          oz::mosaic::noiseFilterIn(form, d.data(), oz::mosaic::flippedAndShifted(exact.get(), w, h), t.data(), w, h),
          0);
      ASSERT_EQ(d, expected) << w << "x" << h << ", " << oz::vectorFormName(form) << " form";
      ASSERT_TRUE(std::equal(m.begin(), m.end(), exact.get())) << w << "x" << h;
    }
  }
}

TEST(NoiseFilter, NonPositiveSizesTouchNothing) {
  const Bytes t = thresholdsFor(0);
  const Bytes source(16, 7);
  for (const auto& size : {std::pair{0, 4}, std::pair{4, 0}, std::pair{-3, 4}, std::pair{4, -1}}) {
    Bytes d(16, 0xA5);
    EXPECT_EQ(ifn_mosaic_noise_filter(d.data(), source.data(), t.data(), size.first, size.second), 0);
    EXPECT_EQ(d, Bytes(16, 0xA5));
  }
}

}  // namespace
