// The reconstruction driver: the stages it runs for every options word and capture mode
// against the pipeline written out step by step with all its copies, the order of the
// orientation steps, the relation between the BMP and the other output orders, the grey
// picture, and the sizes it refuses before any stage runs.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "mosaic_encoder.hpp"
#include "ozimage.h"
#include "reconstruct/stages.hpp"
#include "synthetic_photo.hpp"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint8_t kUntouched = 0x5A;

struct Call {
  int32_t shiftColumns = 1, shiftRows = 0, flipMosaic = 1, mirrorMosaic = 0, flipPicture = 1;
  int32_t rotateAnticlockwise = 0, rotateClockwise = 0, outputOrder = 2;
  int32_t outWidth = 0, outHeight = 0, mosaicWidth = 0, mosaicHeight = 0, width = 0, height = 0;
  int32_t options = 4;
  uint8_t captureMode = 0;
};

// The library's own call for a picture of w x h: BMP (type 0) or any other type.
Call conversionCall(int32_t w, int32_t h, bool bmp) {
  Call c;
  c.flipPicture = bmp ? 0 : 1;
  c.outputOrder = bmp ? 0 : 2;
  c.outWidth = c.mosaicWidth = c.width = w;
  c.outHeight = c.mosaicHeight = c.height = h;
  return c;
}

struct Outcome {
  int32_t result;
  Bytes mosaic;
  Bytes picture;
};

Bytes headerFor(uint8_t captureMode) {
  Bytes header(OZIMAGE_HEADER_SIZE, 0);
  header[42] = captureMode;
  return header;
}

Outcome runDriver(const Call& c, const Bytes& mosaic) {
  Outcome o{0, mosaic, Bytes(mosaic.size() * 3, kUntouched)};
  const Bytes header = headerFor(c.captureMode);
  o.result =
      i_interpolate(o.mosaic.data(), o.picture.data(), c.shiftColumns, c.shiftRows, c.flipMosaic, c.mirrorMosaic, 0, 0,
                    c.flipPicture, 0, c.rotateAnticlockwise, c.rotateClockwise, 0, 0, 1, 1, c.outputOrder, c.outWidth,
                    c.outHeight, c.mosaicWidth, c.mosaicHeight, c.width, c.height, c.options, header.data());
  return o;
}

// The pipeline step by step, with every copy between the picture and the scratch buffer.
Outcome runPlainPipeline(const Call& c, const Bytes& input) {
  Outcome o{0, input, Bytes(input.size() * 3, kUntouched)};
  uint8_t* m = o.mosaic.data();
  uint8_t* p = o.picture.data();
  const int32_t w = c.width, h = c.height, mw = c.mosaicWidth, mh = c.mosaicHeight;
  const int32_t ow = c.outWidth, oh = c.outHeight, opt = c.options;
  const int32_t mode = (c.captureMode == 3 || c.captureMode == 4) ? c.captureMode : 0;
  double sharpening = mode == 0 ? 12.0 : 15.0;
  double saturation = mode == 0 ? 15.0 : 0.0;
  if (((opt >> 3) & 3) == 1) saturation = 0.0;
  if (((opt >> 5) & 3) == 1) sharpening = 0.0;
  const auto fail = [&](int32_t result) {
    o.result = result;
    return result != 0;
  };

  if (c.rotateClockwise == 1 && fail(ifn_rotate_mosaic(m, mw, mh, 1))) return o;
  if (c.rotateAnticlockwise == 1 && fail(ifn_rotate_mosaic(m, mw, mh, 2))) return o;
  if (c.flipMosaic == 1 && fail(ifileflip(m, mw, mh, 0))) return o;
  if (c.mirrorMosaic == 1 && fail(ifileflip(m, mw, mh, 1))) return o;
  if (c.shiftColumns == 1 && fail(ifn_shift_mosaic(m, mw, mh, 1))) return o;
  if (c.shiftRows == 1 && fail(ifn_shift_mosaic(m, mw, mh, 0))) return o;
  if (!(opt & 0x100)) {
    uint8_t tables[kNoiseTableBytes];
    ifn_noise_tables(tables, mode);
    if (fail(ifn_mosaic_noise_filter(p, m, tables, mw, mh))) return o;
    std::memcpy(m, p, std::size_t(mw) * mh);
  }
  if (!(opt & 1) && fail(ifn_level_stretch(m, 0.005, 0.02, w, h))) return o;
  Bytes scratch(std::size_t(ow) * 3 * oh);
  const std::size_t n = std::size_t(w) * h;
  if (fail(ifn_demosaic(scratch.data(), m, 80, w, h))) return o;
  ifn_3_chan_interleave(p, scratch.data() + 2 * n, scratch.data() + n, scratch.data(), w, h);
  if (opt & 0x80) ifn_grey_to_rgb(p, m, w, h);
  if (!(opt & 0x200) && !(opt & 1) && fail(ifn_colour_matrix(p, ifn_colour_matrix_for_mode(mode), h, w))) return o;
  if (!(opt & 0x400)) {
    if (fail(ifn_chroma_denoise(scratch.data(), p, 10, 15, ow, oh))) return o;
    std::memcpy(p, scratch.data(), scratch.size());
  }
  if (!(opt & 1)) {
    if (fail(ifn_adjust_image(scratch.data(), p, ow, oh, 0.0, 0.0, 0.0, sharpening, saturation, 0.0, 0.0))) return o;
  } else {
    std::memcpy(scratch.data(), p, scratch.size());
  }
  std::memcpy(p, scratch.data(), scratch.size());
  if (!(opt & 1) && fail(ifn_tone_curve(p, (opt >> 1) & 3, w, h))) return o;
  if (c.outputOrder == 0) ifn_swap_red_blue(p, w, h);
  if (c.flipPicture == 1) o.result = ifileflip(p, w * 3, h, 0);
  return o;
}

// A camera mosaic of a photo-like scene, in the decoder's layout.
Bytes photoMosaic(int32_t w, int32_t h, uint32_t seed = 3) {
  const Bytes rgb = oz::camera::syntheticPhoto(uint16_t(w), uint16_t(h), seed);
  return oz::camera::sampleMosaic(rgb.data(), uint16_t(w), uint16_t(h));
}

void expectSameOutcome(const Outcome& a, const Outcome& b, const std::string& what) {
  EXPECT_EQ(a.result, b.result) << what;
  EXPECT_TRUE(a.mosaic == b.mosaic) << what << ": mosaics differ";
  EXPECT_TRUE(a.picture == b.picture) << what << ": pictures differ";
}

TEST(Interpolate, MatchesThePlainPipelineForEveryOptionsWord) {
  struct Setting {
    int32_t w, h;
    bool bmp;
    uint8_t captureMode;
    int32_t optionsStep;  // 1: every options word 0 .. 2047
  };
  const Setting settings[] = {
      {24, 18, false, 0, 1}, {24, 18, true, 0, 5}, {24, 18, false, 3, 5}, {24, 18, true, 4, 5},
      {25, 18, false, 0, 7}, {24, 17, true, 0, 7}, {25, 17, false, 0, 7},  // one side odd, both odd
  };
  for (const Setting& s : settings) {
    const Bytes mosaic = photoMosaic(s.w, s.h);
    Call call = conversionCall(s.w, s.h, s.bmp);
    call.captureMode = s.captureMode;
    for (int32_t options = 0; options < 2048; options += s.optionsStep) {
      call.options = options;
      const std::string what = std::to_string(s.w) + " x " + std::to_string(s.h) + (s.bmp ? " BMP" : "") + ", mode " +
                               std::to_string(s.captureMode) + ", options " + std::to_string(options);
      expectSameOutcome(runDriver(call, mosaic), runPlainPipeline(call, mosaic), what);
      if (HasFailure()) return;
    }
  }
  // Bits above the options field are not looked at.
  Call call = conversionCall(24, 18, false);
  const Bytes mosaic = photoMosaic(24, 18);
  const Outcome plain = runDriver(call, mosaic);
  call.options = 4 | ~0x7FF;
  expectSameOutcome(runDriver(call, mosaic), plain, "high option bits");
}

TEST(Interpolate, BmpOrderIsTheOtherOrderSwappedAndReversed) {
  for (int32_t options : {4, 0x501, 0x84, 0x7FF}) {
    const int32_t w = 40, h = 30;
    const Bytes mosaic = photoMosaic(w, h);
    Call jpeg = conversionCall(w, h, false), bmp = conversionCall(w, h, true);
    jpeg.options = bmp.options = options;
    const Outcome top = runDriver(jpeg, mosaic);
    const Outcome bottom = runDriver(bmp, mosaic);
    ASSERT_EQ(top.result, 0);
    ASSERT_EQ(bottom.result, 0);
    for (int32_t r = 0; r < h; ++r)
      for (int32_t c = 0; c < w; ++c)
        for (int32_t b = 0; b < 3; ++b)
          ASSERT_EQ(bottom.picture[(std::size_t(h - 1 - r) * w + c) * 3 + b],
                    top.picture[(std::size_t(r) * w + c) * 3 + 2 - b])
              << "options " << options << ", pixel " << r << ", " << c;
  }
}

TEST(Interpolate, CaptureModesOtherThanThreeAndFourRunAsModeZero) {
  const Bytes mosaic = photoMosaic(32, 24);
  Call call = conversionCall(32, 24, false);
  const Outcome modeZero = runDriver(call, mosaic);
  ASSERT_EQ(modeZero.result, 0);
  for (int mode : {1, 2, 5, 77, 255}) {
    call.captureMode = uint8_t(mode);
    expectSameOutcome(runDriver(call, mosaic), modeZero, "capture mode " + std::to_string(mode));
  }
}

// With the level stretch, the matrix, the adjustment, the tone curve, the noise filter and
// the chroma noise reduction off, what is left is the driver's own work.
constexpr int32_t kOnlyInterpolation = 0x001 | 0x100 | 0x400;

// The decoder's G R / B G cell flipped top to bottom and shifted one column left.
Bytes conversionOrientation(const Bytes& mosaic, int32_t w, int32_t h) {
  Bytes m(mosaic.size());
  for (int32_t r = 0; r < h; ++r)
    for (int32_t c = 0; c < w; ++c)
      m[std::size_t(r) * w + c] = mosaic[std::size_t(h - 1 - r) * w + (c + 1 < w ? c + 1 : w - 2)];
  return m;
}

TEST(Interpolate, WithTheColourStagesOffThePictureIsTheInterpolatedMosaic) {
  for (auto [w, h] : {std::pair{40, 30}, {41, 30}, {40, 31}}) {
    const Bytes mosaic = photoMosaic(w, h);
    const Bytes oriented = conversionOrientation(mosaic, w, h);
    Bytes planes(oriented.size() * 3);
    ASSERT_EQ(ifn_demosaic(planes.data(), oriented.data(), 80, w, h), 0);
    const std::size_t n = oriented.size();

    Call call = conversionCall(w, h, false);
    call.flipPicture = 0;  // rows as the interpolation left them
    call.options = kOnlyInterpolation;
    const Outcome o = runDriver(call, mosaic);
    ASSERT_EQ(o.result, 0);
    EXPECT_EQ(o.mosaic, oriented);
    for (std::size_t k = 0; k < n; ++k) {
      ASSERT_EQ(o.picture[3 * k], planes[2 * n + k]) << w << " x " << h << ", pixel " << k;
      ASSERT_EQ(o.picture[3 * k + 1], planes[n + k]) << w << " x " << h << ", pixel " << k;
      ASSERT_EQ(o.picture[3 * k + 2], planes[k]) << w << " x " << h << ", pixel " << k;
    }
  }
}

TEST(Interpolate, GreyPictureRepeatsTheMosaicSample) {
  const int32_t w = 20, h = 16;
  const Bytes mosaic = photoMosaic(w, h);
  Call call = conversionCall(w, h, false);
  call.flipPicture = 0;
  call.options = kOnlyInterpolation | 0x080;
  const Outcome o = runDriver(call, mosaic);
  ASSERT_EQ(o.result, 0);
  const Bytes oriented = conversionOrientation(mosaic, w, h);
  for (std::size_t k = 0; k < oriented.size(); ++k)
    for (int b = 0; b < 3; ++b) ASSERT_EQ(o.picture[3 * k + b], oriented[k]) << "pixel " << k;
}

TEST(Interpolate, OrientationStepsRunInTheirOrder) {
  Bytes square(16);
  for (int k = 0; k < 16; ++k) square[k] = uint8_t(k);
  struct Case {
    const char* what;
    int32_t clockwise, anticlockwise, flip, mirror, shiftColumns, shiftRows;
    Bytes expected;
  };
  const Case cases[] = {
      {"turn clockwise", 1, 0, 0, 0, 0, 0, {12, 8, 4, 0, 13, 9, 5, 1, 14, 10, 6, 2, 15, 11, 7, 3}},
      {"turn, then flip", 1, 0, 1, 0, 0, 0, {15, 11, 7, 3, 14, 10, 6, 2, 13, 9, 5, 1, 12, 8, 4, 0}},
      {"turn anticlockwise, then shift a row", 0, 1, 0, 0, 0, 1, {2, 6, 10, 14, 1, 5, 9, 13, 0, 4, 8, 12, 1, 5, 9, 13}},
      {"mirror, then shift a column", 0, 0, 0, 1, 1, 0, {2, 1, 0, 1, 6, 5, 4, 5, 10, 9, 8, 9, 14, 13, 12, 13}},
      {"everything", 1, 1, 1, 1, 1, 1, {10, 9, 8, 9, 6, 5, 4, 5, 2, 1, 0, 1, 6, 5, 4, 5}},
  };
  for (const Case& k : cases) {
    Call call = conversionCall(4, 4, false);
    call.rotateClockwise = k.clockwise;
    call.rotateAnticlockwise = k.anticlockwise;
    call.flipMosaic = k.flip;
    call.mirrorMosaic = k.mirror;
    call.shiftColumns = k.shiftColumns;
    call.shiftRows = k.shiftRows;
    call.options = kOnlyInterpolation;
    const Outcome o = runDriver(call, square);
    EXPECT_EQ(o.result, 0) << k.what;
    EXPECT_EQ(o.mosaic, k.expected) << k.what;
  }
  // A mosaic that is not square turns as its own sizes say; the later steps take the
  // turned sizes from width and height.
  Bytes wide(24);
  for (int k = 0; k < 24; ++k) wide[k] = uint8_t(k);
  Bytes turned = wide;
  ASSERT_EQ(ifn_rotate_mosaic(turned.data(), 6, 4, 1), 0);
  Call call = conversionCall(4, 6, false);
  call.mosaicWidth = 6;
  call.mosaicHeight = 4;
  call.rotateClockwise = 1;
  call.flipMosaic = call.shiftColumns = 0;
  call.options = kOnlyInterpolation;
  const Outcome o = runDriver(call, wide);
  EXPECT_EQ(o.result, 0);
  EXPECT_EQ(o.mosaic, turned);
}

TEST(Interpolate, BothSidesOddFailsAtTheInterpolation) {
  const int32_t w = 21, h = 15;
  const Bytes mosaic = photoMosaic(w, h);
  Call call = conversionCall(w, h, false);
  call.options = kOnlyInterpolation;
  const Outcome o = runDriver(call, mosaic);
  EXPECT_EQ(o.result, 1);
  EXPECT_EQ(o.mosaic, conversionOrientation(mosaic, w, h));  // the steps before it ran
  EXPECT_EQ(o.picture, Bytes(mosaic.size() * 3, kUntouched));
}

TEST(Interpolate, RefusesUnusableSizesBeforeAnyStage) {
  struct Case {
    const char* what;
    int32_t ow, oh, mw, mh, w, h;
  };
  const Case cases[] = {
      {"output width 3", 3, 16, 12, 4, 12, 4},
      {"output height 3", 16, 3, 12, 4, 12, 4},
      {"mosaic width 3", 12, 4, 3, 16, 12, 4},
      {"mosaic height 3", 12, 4, 16, 3, 12, 4},
      {"width 3", 12, 4, 12, 4, 3, 16},
      {"height 3", 12, 4, 12, 4, 16, 3},
      {"width 0", 0, 4, 0, 4, 0, 4},
      {"negative sizes", -4, -12, -4, -12, -4, -12},
      {"output area", 12, 5, 12, 4, 12, 4},
      {"mosaic area", 12, 4, 13, 4, 12, 4},
      {"interpolation area", 12, 4, 12, 4, 8, 8},
      {"area x 3 past int32", 32768, 32768, 32768, 32768, 32768, 32768},
  };
  const Bytes mosaic = photoMosaic(12, 4);
  for (const Case& k : cases) {
    Call call = conversionCall(12, 4, false);
    call.outWidth = k.ow;
    call.outHeight = k.oh;
    call.mosaicWidth = k.mw;
    call.mosaicHeight = k.mh;
    call.width = k.w;
    call.height = k.h;
    const Outcome o = runDriver(call, mosaic);
    EXPECT_EQ(o.result, 1) << k.what;
    EXPECT_EQ(o.mosaic, mosaic) << k.what;
    EXPECT_EQ(o.picture, Bytes(mosaic.size() * 3, kUntouched)) << k.what;
  }
  Bytes m = mosaic, picture(mosaic.size() * 3, kUntouched);
  const Bytes header = headerFor(0);
  const auto call = [&](uint8_t* mp, uint8_t* pp, const uint8_t* hp) {
    return i_interpolate(mp, pp, 1, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 1, 2, 12, 4, 12, 4, 12, 4, 4, hp);
  };
  EXPECT_EQ(call(nullptr, picture.data(), header.data()), 1);
  EXPECT_EQ(call(m.data(), nullptr, header.data()), 1);
  EXPECT_EQ(call(m.data(), picture.data(), nullptr), 1);
  EXPECT_EQ(m, mosaic);
  EXPECT_EQ(picture, Bytes(mosaic.size() * 3, kUntouched));
}

}  // namespace
