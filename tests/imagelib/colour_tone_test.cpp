// The colour matrix and the tone curves: the per-mode matrices on greys and a saturated
// colour; every way of computing the matrix against a plain per-pixel form, on every
// colour for the capture modes' matrices and on awkward matrices and picture sizes; the
// BT.709 table against the formula, and the curve selectors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <thread>
#include <vector>

#include "reconstruct/stage_forms.hpp"
#include "reconstruct/stages.hpp"

namespace {

using Bytes = std::vector<uint8_t>;

// Takes the low eight bits of each generator output, so a given seed yields the same bytes
// wherever the test is built.
Bytes randomBytes(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& v : b) v = uint8_t(rng());
  return b;
}

// Per pixel, exactly as stated: from 0.0 add the blue, green and red products.
Bytes plainMatrix(Bytes p, const double* m) {
  // Writing the test as i + 2 < size keeps an empty vector from wrapping the unsigned size, and
  // leaves one or two stray trailing bytes as they were.
  for (std::size_t i = 0; i + 2 < p.size(); i += 3) {
    // The three inputs are read before the inner loop starts, because that loop overwrites the
    // same three bytes.
    const double r = p[i], g = p[i + 1], b = p[i + 2];
    for (int out = 0; out < 3; ++out) {
      // Floating-point addition is not associative, so this order is part of the expected result:
      // another order can change the last bit of a sum, and with it the byte when the sum lies
      // close to a whole number.
      double s = 0.0;
      s += m[3 * out + 2] * b;
      s += m[3 * out + 1] * g;
      s += m[3 * out + 0] * r;
      if (!(s >= 0.0)) s = 0.0;  // NaN included
      if (s > 255.0) s = 255.0;
      // The cast truncates, so 127.9999 becomes 127. It has to follow both clamps, since
      // converting an out-of-range double or a NaN to int is undefined.
      p[i + out] = uint8_t(int(s));
    }
  }
  return p;
}

// The picture comes by value, so callers keep their input for comparison. The size goes rows
// first, the reverse of toned(), which takes width first. EXPECT is used because a fatal ASSERT
// cannot appear in a function that returns a value.
Bytes matrixed(Bytes p, const double* m, int rows, int columns) {
  EXPECT_EQ(ifn_colour_matrix(p.data(), m, rows, columns), 0);
  return p;
}

TEST(ColourMatrix, ModesAndTheirRowSums) {
  // This compares pointers, not coefficients: these mode numbers must yield the very table that
  // mode 0 yields.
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
  // Expected bytes follow from the row sums and truncation. Under mode 4, grey 100 gives red 100 *
  // 1.07984 = 107.984, stored as 107, while grey 240 gives 259.16, clamped to 255.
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

using MatrixForm = oz::VectorForm;

std::vector<MatrixForm> availableForms() { return oz::formsThisProcessorRuns(); }

// The picture's channels as three planes, put back through the matrix by the interleaving
// form; `out` holds the picture's size and may be longer (its other bytes are kept).
int32_t throughPlanes(MatrixForm f, Bytes& out, const Bytes& picture, const double* m, int rows, int columns) {
  // The planes lie back to back in one buffer: two pixels R0 G0 B0 R1 G1 B1 become R0 R1 G0 G1 B0
  // B1, with green starting at `pixels` and blue at 2 * pixels.
  const std::size_t pixels = picture.size() / 3;
  Bytes planes(picture.size());
  for (std::size_t i = 0; i < pixels; ++i)
    for (std::size_t c = 0; c < 3; ++c) planes[c * pixels + i] = picture[3 * i + c];
  return oz::colour::interleaveThroughMatrixIn(f, out.data(), planes.data(), planes.data() + pixels,
                                               planes.data() + 2 * pixels, m, rows, columns);
}

const char* nameOf(MatrixForm f) { return oz::vectorFormName(f); }

// Every colour once, reds slowest: 2^24 pixels cut into slices that threads check at the
// same time, each slice against the plain form, in place and from planes.
TEST(ColourMatrix, EveryFormGivesThePlainBytesForEveryColour) {
  const std::vector<MatrixForm> forms = availableForms();
  // kColumns works out at 1024, so a slice holds 2^20 pixels. Slices times rows must divide 2^24
  // exactly, or the rounded-down column count would leave colours untested.
  constexpr int kSlices = 16, kRows = 1024, kColumns = (1 << 24) / kSlices / kRows;
  for (int mode : {0, 3, 4}) {
    const double* m = ifn_colour_matrix_for_mode(mode);
    // -1 means no mismatch. The vectors get their full size before the threads start and each
    // thread writes only its own slice's entries, so no lock is needed.
    std::vector<std::vector<int64_t>> firstWrong(kSlices, std::vector<int64_t>(forms.size(), -1));
    std::vector<std::thread> threads;
    for (int slice = 0; slice < kSlices; ++slice) {
      // The slice number is captured by value because the loop variable moves on while the thread
      // runs. What is captured by reference outlives the threads, which are joined before this
      // mode's iteration ends.
      threads.emplace_back([&, slice] {
        Bytes colours(std::size_t(kRows) * kColumns * 3);
        // Slice 3, for example, starts at 3 * 2^20 = 0x300000 and so covers reds 48 to 63 with
        // every green and blue.
        const uint32_t start = uint32_t(slice) * kRows * kColumns;
        for (std::size_t i = 0; i < colours.size() / 3; ++i) {
          const uint32_t c = start + uint32_t(i);
          colours[3 * i] = uint8_t(c >> 16);
          colours[3 * i + 1] = uint8_t(c >> 8);
          colours[3 * i + 2] = uint8_t(c);
        }
        const Bytes expected = plainMatrix(colours, m);
        for (std::size_t f = 0; f < forms.size(); ++f) {
          Bytes out = colours;
          Bytes fromPlanes(colours.size());
          if (oz::colour::colourMatrixIn(forms[f], out.data(), m, kRows, kColumns) != 0 ||
              throughPlanes(forms[f], fromPlanes, colours, m, kRows, kColumns) != 0 || out != expected ||
              fromPlanes != expected) {
            // Finds the first byte at which either route differs, and i / 3 turns it into a pixel.
            // If a call returned non-zero yet the bytes agree, i runs to the end and the recorded
            // colour is one past the slice, which still fails the check against -1.
            std::size_t i = 0;
            while (i < out.size() && out[i] == expected[i] && fromPlanes[i] == expected[i]) ++i;
            firstWrong[std::size_t(slice)][f] = int64_t(start) + int64_t(i / 3);
          }
        }
      });
    }
    // Joining first makes the results complete and visible to this thread, which then does the
    // reporting.
    for (auto& t : threads) t.join();
    for (int slice = 0; slice < kSlices; ++slice)
      for (std::size_t f = 0; f < forms.size(); ++f)
        EXPECT_EQ(firstWrong[std::size_t(slice)][f], -1)
            << "mode " << mode << ", " << nameOf(forms[f]) << " form: first wrong colour 0x" << std::hex
            << firstWrong[std::size_t(slice)][f];
  }
}

// Random pictures with many greys, blacks and whites: the colours whose sums land on or
// near whole numbers under rows that sum to 1.
Bytes awkwardPicture(std::size_t pixels, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes p(3 * pixels);
  for (std::size_t i = 0; i < pixels; ++i) {
    // Three kinds in eight give equal channels: 0 a random grey, 1 black, 2 white. The other five
    // draw each channel separately.
    const unsigned kind = rng() % 8;
    const uint8_t v = kind == 1 ? 0 : kind == 2 ? 255 : uint8_t(rng());
    for (int c = 0; c < 3; ++c) p[3 * i + c] = kind < 3 ? v : uint8_t(rng());
  }
  return p;
}

// Coefficients are stored row by row, one row per output channel, with the red, green and blue
// factors in that order, as plainMatrix() indexes them.
struct NamedMatrix {
  const char* name;
  double m[9];
};

std::vector<NamedMatrix> awkwardMatrices() {
  const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
  // About 65793. The matrices scaled by 0.999 and 1.001 put a coefficient on either side of it.
  const double limit = 0x1p24 / 255.0;  // a row's coefficients at which products could reach 2^24
  // The extremes lean on the plain form's clamps. With an infinite red factor, red 0 gives
  // infinity times zero, a NaN stored as 0, while red 1 gives infinity, stored as 255.
  std::vector<NamedMatrix> ms = {
      {"identity", {1, 0, 0, 0, 1, 0, 0, 0, 1}},
      {"zero and minus zero", {0, -0.0, 0, -0.0, -0.0, -0.0, 0, 0, -0.0}},
      {"channels exchanged", {0, 0, 1, 1, 0, 0, 0, 1, 0}},
      {"halves and thirds", {0.5, 0.5, 0, 1.0 / 3, 1.0 / 3, 1.0 / 3, 0.25, 0.5, 0.25}},
      {"a hair over and under 1", {1 + 0x1p-40, 0, 0, 1 - 0x1p-40, 0x1p-45, 0, 0.5 + 0x1p-30, 0.5, 0x1p-52}},
      {"all negative", {-1, -2, -0.5, -0.001, -3, -1, -1e-9, -0.3, -0.7}},
      {"tiny", {1e-3, 1e-20, 1e-40, 1e-45, 1e-310, 4.9e-324, -1e-40, -1e-45, 2.5e-38}},
      {"tiny beside ordinary", {1.2, 1e-40, -0.2, 1e-45, 1, -1e-300, -1e-39, 0.6, 0.4}},
      {"large", {1000.5, -999.25, 3.75, -2e4, 2e4, 0.001, 3e4, -3e4, 1}},
      {"just below the bound's limit", {limit * 0.999, 0, 0, 0, -limit * 0.999, 0, limit / 3, limit / 3, limit / 4}},
      {"just above the bound's limit", {limit * 1.001, 0, 0, 0, 1, 0, 0, 0, 1}},
      {"products beyond the int range", {1e9, -1e9, 1, 0, 0, 4e8, 2e6, 0, 0}},
      {"huge", {1e30, -1e30, 1, 1e300, 0, 0, -1e300, 1e300, 1e-300}},
      {"not finite", {inf, 0, 0, -inf, 1e300, 0, nan, 0, 1}},
      {"infinity in one row", {1, 0, 0, 0, 1, 0, 0, 0, inf}},
  };
  std::mt19937 rng(7);
  // The standard leaves this distribution's algorithm open, so the random matrices may differ
  // between libraries. That is harmless here because the expected bytes are computed from the same
  // matrix during the test.
  std::uniform_real_distribution<double> wide(-3.0, 3.0);
  for (int k = 0; k < 6; ++k) {
    NamedMatrix dyadic{"multiples of 1/256", {}}, unitRows{"rows of five decimals summing to 1", {}},
        mixed{"mixed signs", {}};
    for (int i = 0; i < 9; ++i) {
      // Gives -2.0 to 2.0 in steps of 1/256, whose products with bytes are exact in a double. The
      // cast to int comes before the subtraction, which would otherwise wrap in unsigned
      // arithmetic.
      dyadic.m[i] = double(int(rng() % 1025) - 512) / 256.0;
      mixed.m[i] = wide(rng);
    }
    for (int row = 0; row < 3; ++row) {
      // a spans -1 to 2.99999 and b spans -1 to 0.99999. The third coefficient makes up the rest:
      // a = 0.3 and b = 0.2 leave 0.5. Rounding can put a grey's sum just under its whole number,
      // where truncation drops it by one.
      const double a = double(int(rng() % 400000) - 100000) / 1e5, b = double(int(rng() % 200000) - 100000) / 1e5;
      unitRows.m[3 * row] = a;
      unitRows.m[3 * row + 1] = b;
      unitRows.m[3 * row + 2] = 1.0 - a - b;
    }
    ms.insert(ms.end(), {dyadic, unitRows, mixed});
  }
  for (int mode : {0, 3, 4}) {
    NamedMatrix named{"a capture mode's", {}};
    std::copy(ifn_colour_matrix_for_mode(mode), ifn_colour_matrix_for_mode(mode) + 9, named.m);
    ms.push_back(named);
  }
  return ms;
}

TEST(ColourMatrix, EveryFormMatchesThePlainFormOnAnyMatrixAndSize) {
  // Sizes around the blocks of four and eight pixels and their tails.
  const int sizes[][2] = {{1, 1},  {1, 2},  {1, 3}, {1, 5}, {1, 9},   {1, 10}, {1, 11},
                          {1, 16}, {1, 17}, {5, 3}, {3, 5}, {31, 17}, {64, 64}};
  const std::vector<MatrixForm> forms = availableForms();
  unsigned seed = 1;
  for (const NamedMatrix& k : awkwardMatrices()) {
    for (const auto& size : sizes) {
      const std::size_t n = std::size_t(size[0]) * size[1];
      const Bytes p = awkwardPicture(n, seed++);
      // Computed before the guard is appended, since the plain form walks its entire vector and
      // would transform the guard's first two whole triples as well.
      Bytes expected = plainMatrix(p, k.m);
      const Bytes guard = randomBytes(7, seed);  // nothing past the picture is touched
      expected.insert(expected.end(), guard.begin(), guard.end());
      for (MatrixForm f : forms) {
        Bytes out = p;
        out.insert(out.end(), guard.begin(), guard.end());
        ASSERT_EQ(oz::colour::colourMatrixIn(f, out.data(), k.m, size[0], size[1]), 0);
        ASSERT_EQ(out, expected) << k.name << " matrix, " << size[0] << "x" << size[1] << ", " << nameOf(f) << " form";
        // The destination starts as noise rather than zeros, so a pixel the form fails to write is
        // very likely to show, even where the right answer is black.
        Bytes fromPlanes = randomBytes(p.size(), seed);
        fromPlanes.insert(fromPlanes.end(), guard.begin(), guard.end());
        ASSERT_EQ(throughPlanes(f, fromPlanes, p, k.m, size[0], size[1]), 0);
        ASSERT_EQ(fromPlanes, expected) << k.name << " matrix, " << size[0] << "x" << size[1] << ", " << nameOf(f)
                                        << " form from planes";
      }
    }
  }
  // And the stage itself, on whole pictures.
  for (int mode : {0, 3, 4}) {
    const double* m = ifn_colour_matrix_for_mode(mode);
    // The picture is 640 wide and 480 high, hence 480 rows and 640 columns in the call below.
    const Bytes p = awkwardPicture(640 * 480, seed++);
    ASSERT_EQ(matrixed(p, m, 480, 640), plainMatrix(p, m)) << "mode " << mode;
  }
}

// The estimate's bound holds whatever rounding mode the caller left set; the plain form
// rounds in that mode too.
TEST(ColourMatrix, EveryFormMatchesThePlainFormInEveryRoundingMode) {
  const std::vector<MatrixForm> forms = availableForms();
  const Bytes p = awkwardPicture(64 * 64, 77);
  // The rounding mode belongs to the thread and would leak into later tests, so it is put back at
  // the end. The byte comparisons use EXPECT, which carries on after a mismatch and so still
  // reaches that restore.
  const int previous = std::fegetround();
  for (int rounding : {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
    ASSERT_EQ(std::fesetround(rounding), 0);
    // The matrices are rebuilt under the current rounding mode, so coefficients computed at run
    // time may differ slightly between modes. Both sides of each comparison use the same ones.
    for (const NamedMatrix& k : awkwardMatrices()) {
      // Must run after fesetround: a sum just below 128 in one mode can reach 128 in another,
      // which changes the expected byte.
      const Bytes expected = plainMatrix(p, k.m);
      for (MatrixForm f : forms) {
        Bytes out = p;
        oz::colour::colourMatrixIn(f, out.data(), k.m, 64, 64);
        EXPECT_EQ(out, expected) << k.name << " matrix, " << nameOf(f) << " form, rounding mode " << rounding;
        Bytes fromPlanes(p.size());
        throughPlanes(f, fromPlanes, p, k.m, 64, 64);
        EXPECT_EQ(fromPlanes, expected) << k.name << " matrix, " << nameOf(f) << " form from planes, rounding mode "
                                        << rounding;
      }
    }
  }
  std::fesetround(previous);
}

// A ramp of 256 grey pixels, sized as 16 by 16. Pixel v holds v in its three channels, so after a
// curve has run, byte 3 * v is that curve's value at v.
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
    // Value 1 is on the linear part: 255 * 4.5 / 255 = 4.5, and adding a half before floor gives
    // 5. Value 5 is past 0.018 and takes the power branch: about 22.5, stored as 23.
    const double x = v / 255.0;
    const double f = x < 0.018 ? 4.5 * x : 1.099 * std::pow(x, 0.45) - 0.099;
    const int expected = int(std::floor(255.0 * f + 0.5));
    for (int c = 0; c < 3; ++c) ASSERT_EQ(out[3 * v + c], expected) << v;
  }
  // Written-out values pin the table independently of the formula above, across the change from
  // the linear branch to the power branch between 4 and 5.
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
  // Selector 3 succeeds and leaves the bytes alone. The unknown selectors below also change
  // nothing but return 10.
  EXPECT_EQ(toned(ramp, 3, 16, 16), ramp);
  for (int selector : {4, -1, 100}) EXPECT_EQ(toned(ramp, selector, 16, 16, 10), ramp);
}

TEST(ToneCurve, WalksExactlyTheWholePicture) {
  for (int selector : {0, 1, 2}) {
    // The toned ramp serves as a lookup table, so the loop below can predict each output byte from
    // its input, whichever channel it sits in.
    const Bytes curve = toned(everyByte(), selector, 16, 16);
    for (const auto& size : {std::pair{1, 1}, std::pair{7, 3}, std::pair{640, 480}}) {
      const std::size_t n = std::size_t(size.first) * size.second * 3;
      // Sixteen extra bytes follow the picture to catch a walk that runs too far. toned() works on
      // a copy, so p still holds the input.
      Bytes p = randomBytes(n + 16, unsigned(n));
      const Bytes out = toned(p, selector, size.first, size.second);
      for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(out[i], curve[3 * p[i]]) << i;
      EXPECT_TRUE(std::equal(out.begin() + n, out.end(), p.begin() + n));  // nothing past the end
    }
  }
}

TEST(ColourStages, NonPositiveSizesTouchNothing) {
  for (const auto& size : {std::pair{0, 4}, std::pair{4, 0}, std::pair{-1, 4}, std::pair{4, -7}}) {
    // 48 bytes make a real 4 by 4 picture, so a stage that mishandled a zero or negative side
    // would have bytes to spoil. The helpers also require a result of 0, so such sizes count as
    // success.
    const Bytes p = randomBytes(48, 5);
    EXPECT_EQ(matrixed(p, ifn_colour_matrix_for_mode(0), size.first, size.second), p);
    EXPECT_EQ(toned(p, 2, size.first, size.second), p);
  }
}

// Every build must give the same bytes: the digests below were taken on the native build
// and hold for the Windows one. Inputs come from the raw generator, whose output the
// standard fixes.
uint64_t digest(const Bytes& b) {
  // This is 64-bit FNV-1a: xor in a byte, then multiply, wrapping modulo 2^64. The result depends
  // on byte order as well as on the values.
  uint64_t h = 14695981039346656037ull;
  for (uint8_t v : b) h = (h ^ v) * 1099511628211ull;
  return h;
}

TEST(ColourStages, GiveTheSameBytesOnEveryBuild) {
  // 67 by 45 is 3015 pixels, a multiple of neither four nor eight, so block-wise code has a tail
  // to handle.
  const int w = 67, h = 45;
  std::mt19937 rng(2024);
  Bytes mosaic(w * h), picture(w * h * 3);
  // The largest value is 40 + 132 + 44 + 12 = 228, so the gradient never wraps. The mosaic draws
  // from the generator before the picture does; an added or reordered draw would change the inputs
  // and invalidate the digests.
  for (int i = 0; i < w * h; ++i) mosaic[i] = uint8_t(40 + (i % w) * 2 + (i / w) + int(rng() % 13));
  for (auto& v : picture) v = uint8_t(rng());
  const auto noise = [&](int mode) {
    // The table has to be filled for the mode before the filter reads it. The filter writes to a
    // separate buffer, while the stretch below works in place and therefore gets a copy of the
    // mosaic.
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
  // A mismatch prints the digest actually obtained, in hex like the table. A deliberate change to
  // a stage's output means updating its entry there.
  for (const auto& k : cases) EXPECT_EQ(digest(k.out), k.expected) << k.stage << ": 0x" << std::hex << digest(k.out);
}

}  // namespace
