// Chroma noise reduction: the worked cases of each part, and every fast part, in every form
// this processor offers, against a plain per-pixel form written straight from the algorithm
// (kept here, not in the library), on random and photo-like pictures of tiny, odd and full
// sizes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "random_bytes.hpp"
#include "reconstruct/chroma_parts.hpp"
#include "reconstruct/stages.hpp"
#include "synthetic_photo.hpp"

namespace {

using Plane = std::vector<uint8_t>;
using oz::test::randomBytes;

struct Size {
  int w, h;
};

// Every size from 1 x 1 to 13 x 11, plus an odd medium one and a full picture.
std::vector<Size> testSizes() {
  std::vector<Size> sizes;
  for (int h = 1; h <= 11; ++h)
    for (int w = 1; w <= 13; ++w) sizes.push_back({w, h});
  sizes.push_back({37, 29});
  sizes.push_back({640, 480});
  return sizes;
}

std::string describe(Size s) { return std::to_string(s.w) + "x" + std::to_string(s.h); }

// ---- plain forms ----------------------------------------------------------------------------

uint8_t limitTrunc(double v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }
uint8_t limitInt(int v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }

Plane plainToLumaChroma(const Plane& rgb) {
  Plane out(rgb.size());
  for (std::size_t i = 0; i < rgb.size(); i += 3) {
    const double r = rgb[i], g = rgb[i + 1], b = rgb[i + 2];
    out[i] = limitTrunc(0.25 * r + 0.5 * g + 0.25 * b);
    out[i + 1] = limitTrunc(128 - 0.25 * r + 0.5 * g - 0.25 * b);
    out[i + 2] = limitTrunc(128 + 0.5 * r - 0.5 * b);
  }
  return out;
}

Plane plainFromLumaChroma(const Plane& ldd) {
  Plane out(ldd.size());
  for (std::size_t i = 0; i < ldd.size(); i += 3) {
    const int l = ldd[i], d1 = ldd[i + 1] - 128, d2 = ldd[i + 2] - 128;
    out[i] = limitInt(l - d1 + d2);
    out[i + 1] = limitInt(l + d1);
    out[i + 2] = limitInt(l - d1 - d2);
  }
  return out;
}

// Opening (min then max) or closing (max then min) of the interior through a work plane.
void plainMorph(Plane& p, int w, int h, bool opening) {
  Plane t = p;
  auto extreme = [w](const Plane& src, int r, int c, bool wantMin) {
    int v = src[r * w + c];
    for (int dr = -1; dr <= 1; ++dr)
      for (int dc = -1; dc <= 1; ++dc) {
        const int s = src[(r + dr) * w + c + dc];
        v = wantMin ? std::min(v, s) : std::max(v, s);
      }
    return uint8_t(v);
  };
  for (int r = 1; r < h - 1; ++r)
    for (int c = 1; c < w - 1; ++c) t[r * w + c] = extreme(p, r, c, opening);
  for (int r = 1; r < h - 1; ++r)
    for (int c = 1; c < w - 1; ++c) p[r * w + c] = extreme(t, r, c, !opening);
}

Plane plainEdgeMap(const Plane& p, int w, int h) {
  static const int kx[5][5] = {
      {1, 1, 0, -1, -1}, {1, 2, 0, -2, -1}, {1, 2, 0, -2, -1}, {1, 2, 0, -2, -1}, {1, 1, 0, -1, -1}};
  static const int ky[5][5] = {
      {-1, -1, -1, -1, -1}, {-1, -2, -2, -2, -1}, {0, 0, 0, 0, 0}, {1, 2, 2, 2, 1}, {1, 1, 1, 1, 1}};
  Plane m(p.size());
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) {
      if (r < 2 || c < 2 || r > h - 3 || c > w - 3) {
        m[r * w + c] = p[r * w + c];
        continue;
      }
      int gx = 0, gy = 0;
      for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j) {
          gx += kx[i][j] * p[(r - 2 + i) * w + c - 2 + j];
          gy += ky[i][j] * p[(r - 2 + i) * w + c - 2 + j];
        }
      m[r * w + c] = uint8_t(std::min(255, (std::abs(gx) + std::abs(gy)) / 26));
    }
  return m;
}

Plane plainEdgeStopAverage(const Plane& p, const Plane& e, int t, int n, int w, int h) {
  Plane out(p.size());
  for (int i = 0; i < h; ++i)
    for (int j = 0; j < w; ++j) {
      const int b = e[i * w + j];
      int sum = p[i * w + j], count = 1;
      auto walk = [&](int di, int dj) {
        for (int s = 0; s < n; ++s) {
          if (std::abs(b - e[(i + s * di) * w + j + s * dj]) > t) break;
          sum += p[(i + (s + 1) * di) * w + j + (s + 1) * dj];
          ++count;
        }
      };
      if (i >= n) walk(-1, 0);
      if (i <= h - 1 - n) walk(1, 0);
      if (j >= n) walk(0, -1);
      if (j <= w - 1 - n) walk(0, 1);
      out[i * w + j] = uint8_t(sum / count);
    }
  return out;
}

Plane plainChromaDenoise(const Plane& rgb, int n, int t, int w, int h) {
  const Plane ldd = plainToLumaChroma(rgb);
  const std::size_t count = std::size_t(w) * h;
  Plane l(count), d1(count), d2(count);
  for (std::size_t k = 0; k < count; ++k) {
    l[k] = ldd[3 * k];
    d1[k] = ldd[3 * k + 1];
    d2[k] = ldd[3 * k + 2];
  }
  for (Plane* d : {&d1, &d2}) {
    plainMorph(*d, w, h, false);
    plainMorph(*d, w, h, true);
  }
  const Plane el = plainEdgeMap(l, w, h), e1 = plainEdgeMap(d1, w, h), e2 = plainEdgeMap(d2, w, h);
  Plane e(count);
  for (std::size_t k = 0; k < count; ++k) e[k] = uint8_t(std::min(255, el[k] + e1[k] + e2[k]));
  d1 = plainEdgeStopAverage(d1, e, t, n, w, h);
  d2 = plainEdgeStopAverage(d2, e, t, n, w, h);
  Plane merged(3 * count);
  for (std::size_t k = 0; k < count; ++k) {
    merged[3 * k] = l[k];
    merged[3 * k + 1] = d1[k];
    merged[3 * k + 2] = d2[k];
  }
  return plainFromLumaChroma(merged);
}

// A plane of one picture channel (byte `channel` of every pixel).
Plane channelOf(const Plane& rgb, int channel) {
  Plane out(rgb.size() / 3);
  for (std::size_t k = 0; k < out.size(); ++k) out[k] = rgb[3 * k + channel];
  return out;
}

// Test planes of one size: random bytes, and a photo-like channel.
std::vector<Plane> planesOf(Size s, uint32_t seed) {
  const std::size_t count = std::size_t(s.w) * s.h;
  return {randomBytes(count, seed), channelOf(oz::camera::syntheticPhoto(uint16_t(s.w), uint16_t(s.h), seed), 1)};
}

using oz::chroma::Form;

// Every form of the kernels this processor runs.
std::vector<Form> forms() { return oz::formsThisProcessorRuns(); }

const char* nameOf(Form f) { return oz::vectorFormName(f); }

Plane formAverage(Form f, const Plane& p, const Plane& e, int t, int n, int w, int h) {
  Plane out(p.size(), 0xEE);
  uint8_t* dst = out.data();
  const uint8_t* src = p.data();
  oz::chroma::edgeStopAverage(f, &dst, &src, 1, e.data(), t, n, w, h);
  return out;
}

// ---- transforms --------------------------------------------------------------------------------

TEST(LumaChroma, WorkedExampleLosesOneLevelOfGreen) {
  const Plane rgb = {200, 100, 50};
  Plane ldd(3), back(3);
  ifn_to_luma_chroma(ldd.data(), rgb.data(), 1, 1);
  EXPECT_EQ(ldd, (Plane{112, 115, 203}));
  ifn_from_luma_chroma(back.data(), ldd.data(), 1, 1);
  EXPECT_EQ(back, (Plane{200, 99, 50}));
}

// Both transforms are per pixel, so every possible pixel is checked.
TEST(LumaChroma, BothTransformsMatchTheRealFormulasForEveryPixelValue) {
  Plane all(3 << 24);
  for (uint32_t v = 0; v < (1u << 24); ++v) {
    all[3 * v] = uint8_t(v >> 16);
    all[3 * v + 1] = uint8_t(v >> 8);
    all[3 * v + 2] = uint8_t(v);
  }
  Plane out(all.size());
  ifn_to_luma_chroma(out.data(), all.data(), 4096, 4096);
  EXPECT_TRUE(out == plainToLumaChroma(all));
  ifn_from_luma_chroma(out.data(), all.data(), 4096, 4096);
  EXPECT_TRUE(out == plainFromLumaChroma(all));
  // The stage's planar forms: every pixel to planes, and back from every (L, D1, D2), L being
  // that of a picture.
  const std::size_t pixels = std::size_t(1) << 24;
  const Plane ldd = plainToLumaChroma(all);
  Plane merged = ldd;
  for (std::size_t k = 0; k < pixels; ++k) {
    merged[3 * k + 1] = all[3 * k + 1];
    merged[3 * k + 2] = all[3 * k + 2];
  }
  const Plane back = plainFromLumaChroma(merged);
  for (Form f : forms()) {
    Plane l(pixels), d1(pixels), d2(pixels);
    oz::chroma::lumaChromaPlanes(f, l.data(), d1.data(), d2.data(), all.data(), pixels);
    bool same = true;
    for (std::size_t k = 0; k < pixels && same; ++k)
      same = l[k] == ldd[3 * k] && d1[k] == ldd[3 * k + 1] && d2[k] == ldd[3 * k + 2];
    EXPECT_TRUE(same) << nameOf(f);
    for (std::size_t k = 0; k < pixels; ++k) {
      d1[k] = all[3 * k + 1];
      d2[k] = all[3 * k + 2];
    }
    std::fill(out.begin(), out.end(), uint8_t(0));
    oz::chroma::pictureFromPlanes(f, out.data(), l.data(), d1.data(), d2.data(), pixels);
    EXPECT_TRUE(out == back) << nameOf(f);
  }
}

// The vector forms take 32 and 16 pixels at a time and the last ones one by one: every
// count of pixels up to three wide vectors, against the per-pixel forms.
TEST(LumaChroma, PlanarFormsMatchThePerPixelFormsForEveryShortRun) {
  const Plane rgb = randomBytes(3 * 100, 7), d1 = randomBytes(100, 8), d2 = randomBytes(100, 9);
  for (std::size_t pixels = 1; pixels <= 100; ++pixels) {
    Plane merged(3 * pixels);
    const Plane ldd = plainToLumaChroma(Plane(rgb.begin(), rgb.begin() + std::ptrdiff_t(3 * pixels)));
    for (std::size_t k = 0; k < pixels; ++k) {
      merged[3 * k] = ldd[3 * k];
      merged[3 * k + 1] = d1[k];
      merged[3 * k + 2] = d2[k];
    }
    const Plane back = plainFromLumaChroma(merged);
    for (Form f : forms()) {
      Plane l(pixels + 1, 0xEE), e1(pixels + 1, 0xEE), e2(pixels + 1, 0xEE), out(3 * pixels + 1, 0xEE);
      oz::chroma::lumaChromaPlanes(f, l.data(), e1.data(), e2.data(), rgb.data(), pixels);
      bool same = l[pixels] == 0xEE && e1[pixels] == 0xEE && e2[pixels] == 0xEE;
      for (std::size_t k = 0; k < pixels && same; ++k)
        same = l[k] == ldd[3 * k] && e1[k] == ldd[3 * k + 1] && e2[k] == ldd[3 * k + 2];
      EXPECT_TRUE(same) << pixels << " pixels " << nameOf(f);
      oz::chroma::pictureFromPlanes(f, out.data(), l.data(), d1.data(), d2.data(), pixels);
      EXPECT_TRUE(Plane(out.begin(), out.end() - 1) == back && out.back() == 0xEE) << pixels << " pixels " << nameOf(f);
    }
  }
}

// ---- morphology -------------------------------------------------------------------------------

TEST(Morphology, SingleSpecklesAreRemovedByClosingThenOpening) {
  const int w = 9, h = 9;
  for (uint8_t speckle : {uint8_t(200), uint8_t(50)}) {
    Plane p(w * h, 128);
    p[4 * w + 4] = speckle;
    Plane closed = p;
    ASSERT_EQ(ifn_close3(closed.data(), w, h), 0);
    // The closing keeps a bright speckle and fills a dark one.
    EXPECT_EQ(closed[4 * w + 4], speckle == 200 ? 200 : 128);
    ASSERT_EQ(ifn_open3(closed.data(), w, h), 0);
    EXPECT_EQ(closed, Plane(w * h, 128)) << int(speckle);
  }
}

TEST(Morphology, OutermostLineNeverChanges) {
  const int w = 7, h = 6;
  Plane p = randomBytes(w * h, 3);
  for (int round = 0; round < 2; ++round) {
    Plane q = p;
    ASSERT_EQ(round ? ifn_open3(q.data(), w, h) : ifn_close3(q.data(), w, h), 0);
    for (int r = 0; r < h; ++r)
      for (int c = 0; c < w; ++c)
        if (r == 0 || c == 0 || r == h - 1 || c == w - 1) {
          EXPECT_EQ(q[r * w + c], p[r * w + c]);
        }
  }
}

TEST(Morphology, MatchesPlainFormOnEverySize) {
  for (Size s : testSizes())
    for (const Plane& p : planesOf(s, 11)) {
      for (bool opening : {false, true}) {
        Plane fast = p, plain = p;
        ASSERT_EQ(opening ? ifn_open3(fast.data(), s.w, s.h) : ifn_close3(fast.data(), s.w, s.h), 0);
        plainMorph(plain, s.w, s.h, opening);
        ASSERT_TRUE(fast == plain) << describe(s) << (opening ? " open" : " close");
      }
    }
}

// The stage's closing then opening, and the closing and the opening alone, in every form.
// The passes run as a wavefront over a ring of eight work rows, the vector forms make a
// row's last sites in a vector of their own and rows narrower than a vector through a
// padded copy: widths around one and two vectors of both forms (16 and 32 sites, plus the
// two border columns), heights from 1 to past the ring, on noise, a photo and a flat plane.
TEST(Morphology, EveryFormMatchesThePlainFormAroundVectorWidthsAndTheRing) {
  const int widths[] = {1, 2, 3, 4, 5, 9, 16, 17, 18, 19, 20, 33, 34, 35, 36, 37, 50, 65, 66, 67, 68, 69, 130, 641};
  const int heights[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 17};
  for (int w : widths)
    for (int h : heights) {
      const Size s{w, h};
      std::vector<Plane> planes = planesOf(s, uint32_t(13 + w * h));
      planes.push_back(Plane(std::size_t(w) * h, 77));
      for (const Plane& p : planes) {
        Plane closed = p, plain = p;
        plainMorph(closed, w, h, false);
        plain = closed;
        plainMorph(plain, w, h, true);
        for (Form f : forms()) {
          Plane fast = p, work(p.size(), 0xEE);
          oz::chroma::closeThenOpen(f, fast.data(), work.data(), w, h);
          ASSERT_TRUE(fast == plain) << describe(s) << nameOf(f);
          // Eight rows of work memory are enough.
          Plane narrowWork(std::size_t(w) * std::min(h, 8), 0xEE);
          fast = p;
          oz::chroma::closeThenOpen(f, fast.data(), narrowWork.data(), w, h);
          ASSERT_TRUE(fast == plain) << describe(s) << nameOf(f) << " eight work rows";
        }
        Plane fast = p;
        ASSERT_EQ(ifn_close3(fast.data(), w, h), 0);
        ASSERT_TRUE(fast == closed) << describe(s) << " close";
        plain = p;
        plainMorph(plain, w, h, true);
        fast = p;
        ASSERT_EQ(ifn_open3(fast.data(), w, h), 0);
        ASSERT_TRUE(fast == plain) << describe(s) << " open";
      }
    }
}

// The wavefront a few steps at a time, as the stage runs it: steps [1, k) read no row past k,
// whatever the rows below hold (poisoned here until the steps that may read them), and the
// remaining steps finish the same bytes as the whole wavefront.
TEST(Morphology, StepsInPiecesReadOnlyTheirRowsAndGiveTheWholeWavefront) {
  for (Size s : {Size{1, 1}, Size{5, 3}, Size{7, 4}, Size{37, 9}, Size{40, 29}}) {
    const Plane p = planesOf(s, 16)[1];
    const std::size_t w = std::size_t(s.w);
    for (Form f : forms()) {
      Plane whole = p, work(w * std::min(s.h, 8));
      oz::chroma::closeThenOpen(f, whole.data(), work.data(), s.w, s.h);
      const int64_t end = oz::chroma::closeThenOpenEnd(s.h);
      for (int64_t k = 1; k <= end; ++k) {
        Plane pieces = p;
        std::fill(pieces.begin() + std::ptrdiff_t(std::min<std::size_t>(p.size(), w * std::size_t(k + 1))),
                  pieces.end(), uint8_t(0xEE));
        oz::chroma::closeThenOpenSteps(f, pieces.data(), 0, work.data(), s.w, s.h, 1, k);
        std::copy(p.begin() + std::ptrdiff_t(std::min<std::size_t>(p.size(), w * std::size_t(k + 1))), p.end(),
                  pieces.begin() + std::ptrdiff_t(std::min<std::size_t>(p.size(), w * std::size_t(k + 1))));
        oz::chroma::closeThenOpenSteps(f, pieces.data(), 0, work.data(), s.w, s.h, k, end);
        ASSERT_TRUE(pieces == whole) << describe(s) << " after step " << k << nameOf(f);
      }
    }
  }
}

// ---- edge map ----------------------------------------------------------------------------------

TEST(EdgeMap, RampAcrossColumnsGivesItsGradientAndBorderCopiesTheSource) {
  const int w = 9, h = 7;
  Plane p(w * h);
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) p[r * w + c] = uint8_t(10 * c + r);
  Plane m(w * h, 0xEE);
  ifn_edge_map(m.data(), p.data(), w, h);
  // A unit step per column gives |gx| = 5 x 2 + 8 x 1 + 8 x 1 + 5 x 2 = 36, a unit step per
  // row |gy| = 36: (360 + 36) / 26 = 15 everywhere inside.
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) {
      const bool border = r < 2 || c < 2 || r > h - 3 || c > w - 3;
      EXPECT_EQ(m[r * w + c], border ? p[r * w + c] : 15) << r << "," << c;
    }
}

// The vector forms make a row's last columns in a vector that may overlap the one before,
// go in tiles of 192 columns (the last one overlapping the one before when it would be
// narrower than a vector) down bands of 64 rows, and keep the sums of five rows in a ring:
// widths around one and two vectors of both forms and around the tiles (interiors of 16,
// 32, 192, 192 + 16, 384 + 32, and others up to 512 + 32 columns), heights around the bands
// and the ring.
std::vector<Size> edgeMapSizes() {
  std::vector<Size> sizes = testSizes();
  for (int w = 14; w <= 24; ++w) sizes.push_back({w, 6});
  for (Size s : {Size{195, 6}, Size{196, 7}, Size{197, 5}, Size{211, 6}, Size{212, 9}, Size{419, 5}, Size{420, 8}})
    sizes.push_back(s);
  for (Size s : {Size{35, 7}, Size{36, 5}, Size{37, 9}, Size{52, 6}, Size{69, 12}, Size{259, 7}, Size{260, 6},
                 Size{261, 10}, Size{275, 5}, Size{276, 7}, Size{291, 5}, Size{292, 9}, Size{300, 8}, Size{548, 6},
                 Size{40, 68}, Size{41, 69}, Size{37, 70}, Size{33, 133}})
    sizes.push_back(s);
  return sizes;
}

TEST(EdgeMap, MatchesPlainFormOnEverySizeInEveryForm) {
  for (Size s : edgeMapSizes())
    for (const Plane& p : planesOf(s, 12)) {
      const Plane plain = plainEdgeMap(p, s.w, s.h);
      Plane fast(p.size(), 0xEE);
      ifn_edge_map(fast.data(), p.data(), s.w, s.h);
      ASSERT_TRUE(fast == plain) << describe(s);
      for (Form f : forms()) {
        std::fill(fast.begin(), fast.end(), uint8_t(0xEE));
        oz::chroma::edgeMap(f, fast.data(), p.data(), s.w, s.h);
        ASSERT_TRUE(fast == plain) << describe(s) << nameOf(f);
      }
    }
}

// The strongest edges a plane can have, diagonal steps from 0 to 255 (either diagonal, either
// way up), give the largest strength, 4080 / 26 = 156, along the step; the vector forms'
// quotients must hold up to there.
TEST(EdgeMap, DiagonalStepsGiveTheLargestStrengthInEveryForm) {
  const int w = 70, h = 40;
  for (int pattern = 0; pattern < 4; ++pattern) {
    Plane p(std::size_t(w) * h);
    for (int r = 0; r < h; ++r)
      for (int c = 0; c < w; ++c) {
        const int along = pattern % 2 ? r + c - 40 : r - c + 20;
        p[std::size_t(r) * w + c] = uint8_t((along < 0) == (pattern < 2) ? 255 : 0);
      }
    const Plane plain = plainEdgeMap(p, w, h);
    Plane interior;
    for (int r = 2; r < h - 2; ++r)
      interior.insert(interior.end(), plain.begin() + r * w + 2, plain.begin() + r * w + w - 2);
    ASSERT_EQ(*std::max_element(interior.begin(), interior.end()), 156) << pattern;
    for (Form f : forms()) {
      Plane fast(p.size(), 0xEE);
      oz::chroma::edgeMap(f, fast.data(), p.data(), w, h);
      ASSERT_TRUE(fast == plain) << pattern << nameOf(f);
    }
  }
}

// The combined map of three planes, in every form: noise and a photo, and stripes three
// columns wide, whose edges are strong enough for the sum to pass 255.
TEST(EdgeMap, CombinedMapMatchesPlainFormInEveryForm) {
  for (Size s : edgeMapSizes()) {
    const std::size_t count = std::size_t(s.w) * s.h;
    const Plane photo = oz::camera::syntheticPhoto(uint16_t(s.w), uint16_t(s.h), 14);
    const Plane noise = randomBytes(count, 15);
    Plane stripes(count);
    for (std::size_t k = 0; k < count; ++k) stripes[k] = k % std::size_t(s.w) / 3 % 2 ? 255 : 0;
    const Plane triples[2][3] = {{noise, channelOf(photo, 1), channelOf(photo, 2)}, {stripes, stripes, noise}};
    for (const auto& t : triples) {
      const Plane ea = plainEdgeMap(t[0], s.w, s.h), eb = plainEdgeMap(t[1], s.w, s.h),
                  ec = plainEdgeMap(t[2], s.w, s.h);
      Plane plain(count);
      for (std::size_t k = 0; k < count; ++k) plain[k] = uint8_t(std::min(255, ea[k] + eb[k] + ec[k]));
      for (Form f : forms()) {
        Plane fast(count, 0xEE);
        oz::chroma::combinedEdgeMap(f, fast.data(), t[0].data(), t[1].data(), t[2].data(), s.w, s.h);
        ASSERT_TRUE(fast == plain) << describe(s) << nameOf(f) << (&t == triples ? " noise and photo" : " stripes");
      }
    }
  }
}

// Row ranges of the combined map read only the planes' rows from two above to two below
// them (the rest poisoned here) and give the whole map's rows, near the borders of low
// planes too.
TEST(EdgeMap, RowRangesReadOnlyTheirRowsAndGiveTheWholeMapsRows) {
  for (Size s : {Size{1, 1}, Size{9, 3}, Size{13, 6}, Size{37, 11}, Size{70, 29}}) {
    const std::size_t w = std::size_t(s.w), count = w * std::size_t(s.h);
    const Plane photo = oz::camera::syntheticPhoto(uint16_t(s.w), uint16_t(s.h), 17);
    const Plane planes[3] = {randomBytes(count, 18), channelOf(photo, 1), channelOf(photo, 2)};
    for (Form f : forms()) {
      Plane whole(count);
      oz::chroma::combinedEdgeMap(f, whole.data(), planes[0].data(), planes[1].data(), planes[2].data(), s.w, s.h);
      for (int first = 0; first < s.h; ++first)
        for (int last = first + 1; last <= s.h; last += 1 + s.h / 5) {
          const std::size_t from = w * std::size_t(std::max(0, first - 2)),
                            to = w * std::size_t(std::min(s.h, last + 2));
          Plane poisoned[3], rows(count, 0xEE);
          for (int k = 0; k < 3; ++k) {
            poisoned[k] = Plane(count, 0xEE);
            std::copy(planes[k].begin() + std::ptrdiff_t(from), planes[k].begin() + std::ptrdiff_t(to),
                      poisoned[k].begin() + std::ptrdiff_t(from));
          }
          const std::size_t at = w * std::size_t(first);
          oz::chroma::combinedEdgeMapRows(f, rows.data() + at, poisoned[0].data() + at, poisoned[1].data() + at,
                                          poisoned[2].data() + at, s.w, s.h, first, last);
          ASSERT_TRUE(std::equal(rows.begin() + std::ptrdiff_t(at),
                                 rows.begin() + std::ptrdiff_t(w * std::size_t(last)),
                                 whole.begin() + std::ptrdiff_t(at)))
              << describe(s) << " rows " << first << ".." << last << nameOf(f);
          ASSERT_TRUE(
              std::all_of(rows.begin(), rows.begin() + std::ptrdiff_t(at), [](uint8_t v) { return v == 0xEE; }));
          ASSERT_TRUE(std::all_of(rows.begin() + std::ptrdiff_t(w * std::size_t(last)), rows.end(),
                                  [](uint8_t v) { return v == 0xEE; }));
        }
    }
  }
}

// ---- edge-stopped average ------------------------------------------------------------------

struct Walk {
  int n, t;
};

TEST(EdgeStopAverage, FlatEdgesAverageFortyOneValuesAwayFromTheSides) {
  const int w = 30, h = 25;
  const Plane p = randomBytes(w * h, 5);
  const Plane e(w * h, 7);
  Plane o(w * h);
  ifn_edge_stop_average(o.data(), p.data(), e.data(), 15, 10, w, h);
  auto at = [&](int i, int j) { return int(p[i * w + j]); };
  for (int i = 10; i < h - 10; ++i)
    for (int j = 10; j < w - 10; ++j) {
      int sum = at(i, j);
      for (int s = 1; s <= 10; ++s) sum += at(i - s, j) + at(i + s, j) + at(i, j - s) + at(i, j + s);
      EXPECT_EQ(o[i * w + j], sum / 41) << i << "," << j;
    }
  // Row 0: no upward walk, a full downward one; the last 10 rows: no downward walk.
  for (int i : {0, h - 10, h - 1}) {
    const int j = 12;
    int sum = at(i, j), count = 1;
    for (int s = 1; s <= 10; ++s) {
      sum += at(i, j - s) + at(i, j + s);
      if (i >= 10) sum += at(i - s, j);
      if (i + 10 <= h - 1) sum += at(i + s, j);
      count += 2 + (i >= 10) + (i + 10 <= h - 1);
    }
    EXPECT_EQ(o[i * w + j], sum / count) << "row " << i;
  }
}

TEST(EdgeStopAverage, EdgeStepBesideTheCentreLetsTheFirstNeighbourInAndStopsAfterIt) {
  // One row; edge values 0 up to column 12, then a step. The centre at column 12 walks
  // right onto 13 (the first neighbour is always taken) and stops there.
  const int w = 30, h = 1;
  Plane p(w, 0), e(w, 0);
  p[13] = 60;
  p[14] = 250;
  for (int step : {16, 15}) {
    for (int j = 13; j < w; ++j) e[j] = uint8_t(step);
    Plane o(w);
    ifn_edge_stop_average(o.data(), p.data(), e.data(), 15, 10, w, h);
    // Left walk: 10 zeros; right walk: 60 alone (step 16 stops it), or all ten (step 15,
    // equal to the threshold, does not).
    EXPECT_EQ(o[12], step == 16 ? 60 / 12 : (60 + 250) / 21) << step;
  }
}

TEST(EdgeStopAverage, MatchesPlainFormOnEverySizeAndRun) {
  const Walk walks[] = {{10, 15}, {1, 15},   {2, 0},  {3, 40},  {10, 255}, {63, 30},
                        {64, 30}, {70, 300}, {0, 15}, {10, -1}, {5, 1000}};
  // Widths around the 32-lane blocks and the 16-column margins of the wide form.
  std::vector<Size> sizes = testSizes();
  for (Size s : {Size{31, 23}, Size{32, 5}, Size{33, 22}, Size{47, 21}, Size{48, 24}, Size{63, 12}, Size{64, 25},
                 Size{65, 30}, Size{97, 31}})
    sizes.push_back(s);
  for (Size s : sizes) {
    const std::size_t count = std::size_t(s.w) * s.h;
    const Plane photo = oz::camera::syntheticPhoto(uint16_t(s.w), uint16_t(s.h), 21);
    // Edge maps with many stops (random), few (coarse levels) and a real one.
    Plane coarse = randomBytes(count, 22);
    for (auto& v : coarse) v = uint8_t((v & 3) * 12);
    const std::vector<Plane> edges = {randomBytes(count, 23), coarse, channelOf(photo, 2)};
    const Plane p = channelOf(photo, 0);
    for (const Walk& wk : walks) {
      if (s.w * s.h > 1000 && (wk.n > 10 || wk.n < 1)) continue;  // long runs: small sizes suffice
      for (const Plane& e : edges) {
        const Plane plain = plainEdgeStopAverage(p, e, wk.t, wk.n, s.w, s.h);
        for (Form f : forms())
          ASSERT_TRUE(formAverage(f, p, e, wk.t, wk.n, s.w, s.h) == plain)
              << describe(s) << " n " << wk.n << " t " << wk.t << nameOf(f);
        Plane fast(count, 0xEE);
        ifn_edge_stop_average(fast.data(), p.data(), e.data(), wk.t, wk.n, s.w, s.h);
        ASSERT_TRUE(fast == plain) << describe(s) << " n " << wk.n << " t " << wk.t;
      }
    }
  }
}

// Both planes at once, in every form, around what the vector forms decide by: widths
// around the 16- and 32-lane blocks (the last block overlapping the one before) and the
// margins of the copied rows, heights around the run (no vertical walks, walks one way
// only, both), every run the vector forms take and the first one they leave to the plain
// form, thresholds 0 and 255, on edge maps that let every walk through (flat), stop every
// walk after its first neighbour (a checkerboard of 0 and 255), stop walks anywhere
// (noise, coarse levels) or along a real picture's edges.
TEST(EdgeStopAverage, BothPlanesMatchPlainFormAroundTheBlocksWindowsAndRuns) {
  const Size sizes[] = {{15, 40}, {16, 33}, {17, 21}, {31, 25},  {32, 22}, {33, 23}, {47, 31}, {48, 30}, {63, 35},
                        {64, 21}, {65, 24}, {97, 33}, {130, 19}, {40, 1},  {40, 2},  {40, 10}, {40, 11}, {40, 12}};
  const int runs[] = {1, 2, 3, 9, 10, 11, 14, 15, 16};
  const int thresholds[] = {0, 15, 255};
  for (Size s : sizes) {
    const std::size_t count = std::size_t(s.w) * s.h;
    const Plane photo = oz::camera::syntheticPhoto(uint16_t(s.w), uint16_t(s.h), 51);
    Plane checkerboard(count), coarse = randomBytes(count, 52);
    for (std::size_t k = 0; k < count; ++k) checkerboard[k] = uint8_t(((k % s.w) + (k / s.w)) % 2 ? 255 : 0);
    for (auto& v : coarse) v = uint8_t((v & 3) * 12);
    const std::vector<Plane> edges = {Plane(count, 7), checkerboard, randomBytes(count, 53), coarse,
                                      channelOf(photo, 1)};
    const Plane a = channelOf(photo, 0), b = randomBytes(count, 54);
    for (int n : runs)
      for (int t : thresholds)
        for (const Plane& e : edges) {
          const Plane plainA = plainEdgeStopAverage(a, e, t, n, s.w, s.h);
          const Plane plainB = plainEdgeStopAverage(b, e, t, n, s.w, s.h);
          for (Form f : forms()) {
            Plane outA(count, 0xEE), outB(count, 0xEE);
            uint8_t* const destinations[2] = {outA.data(), outB.data()};
            const uint8_t* const sources[2] = {a.data(), b.data()};
            oz::chroma::edgeStopAverage(f, destinations, sources, 2, e.data(), t, n, s.w, s.h);
            ASSERT_TRUE(outA == plainA && outB == plainB)
                << describe(s) << " n " << n << " t " << t << " map " << (&e - edges.data()) << " " << nameOf(f);
          }
        }
  }
}

// A range of rows, given planes cut to exactly the rows it may read (n beyond it where the
// picture has them, so the sanitizer build sees any read past them), gives the whole
// picture's rows: ranges at the top, the bottom and in the middle, shorter and longer than
// the run, one row, and ranges whose planes reach one of the picture's sides and not the
// other; one and two planes, the vector forms' runs and one they leave to the plain form.
TEST(EdgeStopAverage, RowRangesGiveTheWholePicturesRows) {
  for (Size s : {Size{15, 40}, Size{33, 41}, Size{70, 45}, Size{40, 9}}) {
    const std::size_t count = std::size_t(s.w) * s.h;
    const Plane photo = oz::camera::syntheticPhoto(uint16_t(s.w), uint16_t(s.h), 61);
    Plane coarse = randomBytes(count, 62);
    for (auto& v : coarse) v = uint8_t((v & 3) * 12);
    const Plane a = channelOf(photo, 0), b = randomBytes(count, 63);
    for (const Plane& e : {coarse, channelOf(photo, 1)})
      for (Walk wk : {Walk{10, 15}, Walk{3, 40}, Walk{16, 15}, Walk{0, 15}}) {
        const int n = wk.n, h = s.h;
        const Plane wholeA = plainEdgeStopAverage(a, e, wk.t, n, s.w, h);
        const Plane wholeB = plainEdgeStopAverage(b, e, wk.t, n, s.w, h);
        const std::pair<int, int> ranges[] = {{0, 1},     {0, 4},     {0, n + 2}, {h - 4, h},     {h - n - 2, h},
                                              {h - 1, h}, {n, h - n}, {12, 20},   {n - 1, n + 1}, {h / 2, h / 2 + 1},
                                              {2, h - 3}, {0, h}};
        for (auto [first, last] : ranges) {
          first = std::max(first, 0), last = std::min(last, h);
          if (first >= last) continue;
          const int from = std::max(0, first - n), to = std::min(h, last + n);
          auto cut = [&](const Plane& p) {
            return Plane(p.begin() + std::ptrdiff_t(from) * s.w, p.begin() + std::ptrdiff_t(to) * s.w);
          };
          const Plane cutA = cut(a), cutB = cut(b), cutE = cut(e);
          const std::ptrdiff_t at = std::ptrdiff_t(first - from) * s.w;
          const std::size_t rows = std::size_t(last - first) * s.w;
          const Plane expectA(wholeA.begin() + std::ptrdiff_t(first) * s.w,
                              wholeA.begin() + std::ptrdiff_t(last) * s.w);
          const Plane expectB(wholeB.begin() + std::ptrdiff_t(first) * s.w,
                              wholeB.begin() + std::ptrdiff_t(last) * s.w);
          for (Form f : forms())
            for (int planes : {1, 2}) {
              Plane outA(rows, 0xEE), outB(rows, 0xEE);
              uint8_t* const destinations[2] = {outA.data(), outB.data()};
              const uint8_t* const sources[2] = {cutA.data() + at, cutB.data() + at};
              oz::chroma::edgeStopAverageRows(f, destinations, sources, planes, cutE.data() + at, wk.t, n, s.w, h,
                                              first, last);
              ASSERT_TRUE(outA == expectA && (planes == 1 ? outB == Plane(rows, 0xEE) : outB == expectB))
                  << describe(s) << " rows " << first << ".." << last << " n " << n << " planes " << planes << " "
                  << nameOf(f);
            }
        }
      }
  }
}

TEST(EdgeStopAverage, LongRunsMatchPlainFormOnPlanesLongerThanTheRun) {
  for (Size s : {Size{150, 9}, Size{7, 160}, Size{140, 135}}) {
    const std::size_t count = std::size_t(s.w) * s.h;
    const Plane p = randomBytes(count, 31);
    Plane e = randomBytes(count, 32);
    for (auto& v : e) v = uint8_t(v & 7);
    for (Walk wk : {Walk{63, 5}, Walk{64, 5}, Walk{66, 3}}) {
      Plane fast(count);
      ifn_edge_stop_average(fast.data(), p.data(), e.data(), wk.t, wk.n, s.w, s.h);
      ASSERT_TRUE(fast == plainEdgeStopAverage(p, e, wk.t, wk.n, s.w, s.h)) << describe(s) << " n " << wk.n;
    }
  }
}

// ---- whole stage --------------------------------------------------------------------------------

TEST(ChromaDenoise, OneColourEverywhereComesBackUpToTheTransformLoss) {
  const int w = 40, h = 30;
  const Plane colour = {200, 100, 50};
  Plane src;
  for (int k = 0; k < w * h; ++k) src.insert(src.end(), colour.begin(), colour.end());
  Plane dst(src.size());
  ASSERT_EQ(ifn_chroma_denoise(dst.data(), src.data(), 10, 15, w, h), 0);
  for (int k = 0; k < w * h; ++k) ASSERT_EQ(Plane(dst.begin() + 3 * k, dst.begin() + 3 * k + 3), (Plane{200, 99, 50}));
}

TEST(ChromaDenoise, MatchesPlainFormOnEverySizeAndLeavesTheSourceAlone) {
  for (Size s : testSizes()) {
    const std::size_t count = std::size_t(s.w) * s.h;
    for (const Plane& src :
         {randomBytes(3 * count, 41), oz::camera::syntheticPhoto(uint16_t(s.w), uint16_t(s.h), 42)}) {
      const Plane before = src;
      Plane dst(3 * count, 0xEE);
      const Plane plain = plainChromaDenoise(src, 10, 15, s.w, s.h);
      ASSERT_EQ(ifn_chroma_denoise(dst.data(), src.data(), 10, 15, s.w, s.h), 0);
      ASSERT_TRUE(src == before);
      ASSERT_TRUE(dst == plain) << describe(s);
      for (Form f : forms()) {
        Plane out(3 * count, 0xEE);
        ASSERT_EQ(oz::chroma::chromaDenoiseIn(f, out.data(), src.data(), 10, 15, s.w, s.h), 0);
        ASSERT_TRUE(out == plain) << describe(s) << nameOf(f);
      }
    }
  }
}

// Other runs and thresholds take other instantiations of the averaging.
TEST(ChromaDenoise, OtherRunsAndThresholdsMatchPlainForm) {
  const Walk walks[] = {{1, 0}, {3, 40}, {15, 15}, {16, 15}, {10, 300}, {0, 15}, {10, -1}};
  for (Size s : {Size{37, 29}, Size{70, 45}, Size{5, 40}}) {
    const Plane src = oz::camera::syntheticPhoto(uint16_t(s.w), uint16_t(s.h), 43);
    for (const Walk& wk : walks) {
      const Plane plain = plainChromaDenoise(src, wk.n, wk.t, s.w, s.h);
      for (Form f : forms()) {
        Plane dst(src.size());
        ASSERT_EQ(oz::chroma::chromaDenoiseIn(f, dst.data(), src.data(), wk.n, wk.t, s.w, s.h), 0);
        ASSERT_TRUE(dst == plain) << describe(s) << " n " << wk.n << " t " << wk.t << nameOf(f);
      }
    }
  }
}

// The stage in rounds, in place as the pipeline runs it and into another picture, against
// the whole picture in one round: tiny pictures, heights at and around the run + 5 and the
// band height, at and around one window (band + slid rows: the first height with two rounds)
// and two, a last round of one row, every width up to 33, the memory of either layout (with
// and without a plane for L) lent at exactly its size (the sanitizer build sees any byte
// beyond it).
TEST(ChromaDenoise, BandsGiveTheWholePictureStage) {
  const Walk walks[] = {{10, 15}, {3, 40}, {16, 15}};
  for (const Walk& wk : walks) {
    const int context = wk.n + 5;
    for (int band : {context, context + 1, 24}) {
      std::vector<int> heights = {1, 2, 3, 4, 5, 6, context - 1, context, context + 1};
      const int slid = 2 * wk.n + 6;
      for (int h : {band - 1, band, band + 1, 2 * band, 2 * band + 1, band + context, band + context + 1, 3 * band + 1,
                    band + slid - 1, band + slid, band + slid + 1, 2 * band + slid, 2 * band + slid + 1})
        heights.push_back(h);
      for (int h : heights) {
        for (int w = 1; w <= 33; w += (wk.n == 10 ? 1 : 4)) {
          const Plane src = oz::camera::syntheticPhoto(uint16_t(w), uint16_t(h), uint32_t(w * 100 + h));
          for (Form f : forms()) {
            Plane whole(src.size(), 0xEE);
            ASSERT_EQ(oz::chroma::chromaDenoiseIn(f, whole.data(), src.data(), wk.n, wk.t, w, h, {}, h), 0);
            std::size_t bytes = 0;
            ASSERT_TRUE(oz::chroma::chromaWorkBytes(wk.n, w, h, band, &bytes));
            Plane lent(bytes, 0xEE);
            Plane inPlace = src;
            ASSERT_EQ(oz::chroma::chromaDenoiseIn(f, inPlace.data(), inPlace.data(), wk.n, wk.t, w, h,
                                                  {lent.data(), lent.size()}, band),
                      0);
            ASSERT_TRUE(inPlace == whole) << describe({w, h}) << " band " << band << " n " << wk.n << " " << nameOf(f);
            Plane apart(src.size(), 0xEE);
            ASSERT_EQ(oz::chroma::chromaDenoiseIn(f, apart.data(), src.data(), wk.n, wk.t, w, h, {}, band), 0);
            ASSERT_TRUE(apart == whole) << describe({w, h}) << " band " << band << " n " << wk.n << " " << nameOf(f);
          }
        }
      }
    }
  }
}

// The pipeline's own band height at the sizes of camera pictures, in place.
TEST(ChromaDenoise, PipelineBandsGiveTheWholePictureStage) {
  for (Size s : {Size{640, 480}, Size{162, 250}, Size{75, 2 * oz::chroma::kChromaBandRows + 1}}) {
    const Plane src = oz::camera::syntheticPhoto(uint16_t(s.w), uint16_t(s.h), 44);
    for (Form f : forms()) {
      Plane whole(src.size());
      ASSERT_EQ(oz::chroma::chromaDenoiseIn(f, whole.data(), src.data(), 10, 15, s.w, s.h, {}, s.h), 0);
      Plane inPlace = src;
      ASSERT_EQ(oz::chroma::chromaDenoiseIn(f, inPlace.data(), inPlace.data(), 10, 15, s.w, s.h), 0);
      ASSERT_TRUE(inPlace == whole) << describe(s) << " " << nameOf(f);
    }
  }
}

// Wide pictures go down in chunks of a few rows (16 at these widths), with and without the
// window sliding between them; the chunks end at every distance from the window's end.
TEST(ChromaDenoise, ChunksOfWidePicturesGiveThePlainStage) {
  struct Case {
    int w, h, band;
  };
  for (Case c : {Case{8200, 75, 160}, Case{8195, 90, 20}, Case{8250, 61, 23}}) {
    const Plane src = oz::camera::syntheticPhoto(uint16_t(c.w), uint16_t(c.h), 46);
    const Plane plain = plainChromaDenoise(src, 10, 15, c.w, c.h);
    for (Form f : forms()) {
      Plane inPlace = src;
      ASSERT_EQ(oz::chroma::chromaDenoiseIn(f, inPlace.data(), inPlace.data(), 10, 15, c.w, c.h, {}, c.band), 0);
      ASSERT_TRUE(inPlace == plain) << describe({c.w, c.h}) << " band " << c.band << " " << nameOf(f);
    }
  }
}

// Lent memory of exactly the stage's work bytes, starting at every offset from a cache
// line, and ending where its allocation ends (the sanitizer build sees any byte beyond it).
TEST(ChromaDenoise, LentMemoryAtAnyStartGivesTheWholePictureStage) {
  const int w = 70, h = 61, band = 20;
  const Plane src = oz::camera::syntheticPhoto(uint16_t(w), uint16_t(h), 45);
  for (Form f : forms()) {
    Plane whole(src.size());
    ASSERT_EQ(oz::chroma::chromaDenoiseIn(f, whole.data(), src.data(), 10, 15, w, h, {}, h), 0);
    std::size_t bytes = 0;
    ASSERT_TRUE(oz::chroma::chromaWorkBytes(10, w, h, band, &bytes));
    for (std::size_t skip = 0; skip < 64; ++skip) {
      std::vector<uint8_t> lent(skip + bytes, 0xEE);
      Plane inPlace = src;
      ASSERT_EQ(oz::chroma::chromaDenoiseIn(f, inPlace.data(), inPlace.data(), 10, 15, w, h,
                                            {lent.data() + skip, bytes}, band),
                0);
      ASSERT_TRUE(inPlace == whole) << "skip " << skip << " " << nameOf(f);
    }
  }
}

TEST(ChromaDenoise, EmptySizesTouchNothing) {
  uint8_t dst[3] = {1, 2, 3};
  const uint8_t src[3] = {9, 9, 9};
  for (Size s : {Size{0, 5}, Size{5, 0}, Size{-3, 4}, Size{4, -3}}) {
    EXPECT_EQ(ifn_chroma_denoise(dst, src, 10, 15, s.w, s.h), 0);
    EXPECT_EQ(dst[0] + dst[1] * 10 + dst[2] * 100, 321);
  }
}

}  // namespace
