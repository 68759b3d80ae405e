// The reconstruction driver: the pictures it wrote for every options word and capture mode
// when they were recorded (as digests), what the options word leaves alone, the order of the
// orientation steps, the relation between the BMP and the other output orders, the grey
// picture, and the sizes it refuses before any stage runs.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "mosaic_encoder.hpp"
#include "ozimage.h"
#include "reconstruct/stages.hpp"
#include "sha256.hpp"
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

// The export with the call's named values in their places; the reserved arguments get the
// library's own 0, 0, 0, 0, 0, 1, 1.
int32_t callExport(const Call& c, uint8_t* mosaic, uint8_t* picture, const uint8_t* header) {
  return i_interpolate(mosaic, picture, c.shiftColumns, c.shiftRows, c.flipMosaic, c.mirrorMosaic, 0, 0, c.flipPicture,
                       0, c.rotateAnticlockwise, c.rotateClockwise, 0, 0, 1, 1, c.outputOrder, c.outWidth, c.outHeight,
                       c.mosaicWidth, c.mosaicHeight, c.width, c.height, c.options, header);
}

Outcome runDriver(const Call& c, const Bytes& mosaic) {
  Outcome o{0, mosaic, Bytes(mosaic.size() * 3, kUntouched)};
  const Bytes header = headerFor(c.captureMode);
  o.result = callExport(c, o.mosaic.data(), o.picture.data(), header.data());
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

// What a run leaves, as one digest: its result, the mosaic and the picture.
void addToDigest(Bytes& all, const Outcome& o) {
  for (int shift = 0; shift < 32; shift += 8) all.push_back(uint8_t(uint32_t(o.result) >> shift));
  all.insert(all.end(), o.mosaic.begin(), o.mosaic.end());
  all.insert(all.end(), o.picture.begin(), o.picture.end());
}
std::string digestOf(const Outcome& o) {
  Bytes all;
  addToDigest(all, o);
  return oz::test::sha256Hex(all.data(), all.size());
}

// Each field of the options word on its own, against the library's setting (options 4) on
// a 24 x 18 photo-like mosaic: what the driver wrote when these pictures were recorded.
// A field that reached the wrong stage, or a stage run with the wrong arguments, order or
// copies, changes its picture.
TEST(Interpolate, EachOptionFieldGivesItsRecordedPicture) {
  struct Row {
    const char* what;
    int32_t options;
    uint8_t captureMode;
    bool bmp;
    const char* digest;
  };
  const Row rows[] = {
      {"the library's setting", 0x004, 0, false, "8df80c71c3183922b17c52b5d43920508bb7bc6365998acefdc2502c73d7b62f"},
      {"BMP order", 0x004, 0, true, "39ab86b1eae611bad8de573c12b77ccc4343cfc7b9cd9ff8cc67dfe8baa93de3"},
      {"capture mode 3", 0x004, 3, false, "912ac07ebd530a89c8dac87f4231a1a57d7deadaf77568b3760bb259af1ee505"},
      {"capture mode 4", 0x004, 4, true, "4b1d695b6eb48ea9cd2dc0305dd655b3bca9682cade52dee3585d18da4e4c54c"},
      {"colour work off", 0x005, 0, false, "7e91adcf722e5e6f3119eeb207f1e7c951b820fd999c3a622ae1c9149c10ffc2"},
      {"tone curve 0", 0x000, 0, false, "e3e64c61c90a4c6ec2518db1d5a5ef2a0ed1759b79f9df6ae8a05c8cd62d3a14"},
      {"tone curve 1", 0x002, 0, false, "39e28e3dceab6286ee15861708fa2bea695a8bdee5a7b766682663226d016b99"},
      {"tone curve 3", 0x006, 0, false, "d78d6a226167fbc28843ec53dee6bdc1bf6e23bd866f2371bf0f3516e295ff0a"},
      {"saturation off", 0x00C, 0, false, "69f13423642eafa43c59c4d4bfeb336e63eff6e5ad2ee6a15541fadfd530b0e2"},
      {"sharpening off", 0x024, 0, false, "abb517af0a7aa2afce9e736b2b2826d940b9534dac631e976c953e947188d9f9"},
      {"sharpening off, mode 3", 0x024, 3, false, "afd2c732f822ee674304c7ec7529559bcc32f99769cf3d13ca346b9aad7e9e94"},
      {"grey picture", 0x084, 0, false, "eb93d1428cb7bc94297feb0ce8a822c115d3505fbb102a979c17986e3f4004b2"},
      {"noise filter off", 0x104, 0, false, "c83a609dacf0b7c6c8fe512eb2a111928a182548a7d0f525441d7db58e94f56a"},
      {"colour matrix off", 0x204, 0, false, "6db87e2c4928c10b88c8f7b997d945f423308276f2cd2c88a1115ab531fadd9f"},
      {"chroma noise reduction off", 0x404, 0, false,
       "e5eff959f3fdb97be5477b586d595d4b9dfbdfc08a5442c3d21546d6572cf79e"},
  };
  const Bytes mosaic = photoMosaic(24, 18);
  for (const Row& row : rows) {
    Call call = conversionCall(24, 18, row.bmp);
    call.options = row.options;
    call.captureMode = row.captureMode;
    EXPECT_EQ(digestOf(runDriver(call, mosaic)), row.digest) << row.what;
  }
}

// Every options word (or every few) in several settings, one digest per setting: the
// combinations of the fields, odd sides and the refusal of both sides odd included.
TEST(Interpolate, EveryOptionsWordGivesItsRecordedPictures) {
  struct Setting {
    int32_t w, h;
    bool bmp;
    uint8_t captureMode;
    int32_t optionsStep;  // 1: every options word 0 .. 2047
    const char* digest;
  };
  const Setting settings[] = {
      {24, 18, false, 0, 1, "282d97cc254f6598ccaec1ee1af979cc7bb9e490e814500ec64d0d52c2bd6f60"},
      {24, 18, true, 0, 5, "4d1d248ba6c789a5439b670b0992bec86214f3473e3f6af629d5df4264561fb7"},
      {24, 18, false, 3, 5, "aad9feed00157c91bdcb6064cb3bbd4b343330d737c639c79f1d83e77ca3e8c2"},
      {24, 18, true, 4, 5, "508fbc80546b72fef8a084566e541ae5eea11e3ddf1558cf31cc0ad186e8d252"},
      {25, 18, false, 0, 7, "a9ad34023deeb07cf5675e7c29565b5697b0ff83913b0809c29683a0f28ba043"},
      {24, 17, true, 0, 7, "a574cfe653a90c31f21afccddd205e3d7ee8526697f02295c7d55286746f6c5f"},
      {25, 17, false, 0, 7, "a945ad4de00f1cf7e7ee22fbc5c7d9f04deb41067afbc14787cc4bb9e6db6fd5"},
  };
  for (const Setting& s : settings) {
    const Bytes mosaic = photoMosaic(s.w, s.h);
    Call call = conversionCall(s.w, s.h, s.bmp);
    call.captureMode = s.captureMode;
    Bytes all;
    for (int32_t options = 0; options < 2048; options += s.optionsStep) {
      call.options = options;
      addToDigest(all, runDriver(call, mosaic));
    }
    EXPECT_EQ(oz::test::sha256Hex(all.data(), all.size()), s.digest)
        << s.w << " x " << s.h << (s.bmp ? " BMP" : "") << ", mode " << int(s.captureMode) << ", step "
        << s.optionsStep;
  }
}

// What the options word leaves alone: the other values of the two-bit fields, the fields
// that only matter with the colour work on, saturation in the modes that have none, and the
// bits above the word.
TEST(Interpolate, FieldsWithoutAnEffectChangeNothing) {
  const Bytes mosaic = photoMosaic(24, 18);
  const auto run = [&](int32_t options, uint8_t mode) {
    Call call = conversionCall(24, 18, false);
    call.options = options;
    call.captureMode = mode;
    return digestOf(runDriver(call, mosaic));
  };
  const std::string setting = run(0x004, 0);
  for (int32_t options : {0x014, 0x01C, 0x044, 0x064, 0x004 | ~0x7FF})
    EXPECT_EQ(run(options, 0), setting) << "options " << options;
  const std::string colourOff = run(0x001, 0);
  for (int32_t options : {0x003, 0x005, 0x007, 0x201, 0x009, 0x021})
    EXPECT_EQ(run(options, 0), colourOff) << "options " << options;
  for (uint8_t mode : {uint8_t(3), uint8_t(4)}) EXPECT_EQ(run(0x00C, mode), run(0x004, mode)) << "mode " << int(mode);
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
  const Call setting = conversionCall(12, 4, false);
  const auto call = [&](uint8_t* mp, uint8_t* pp, const uint8_t* hp) { return callExport(setting, mp, pp, hp); };
  EXPECT_EQ(call(nullptr, picture.data(), header.data()), 1);
  EXPECT_EQ(call(m.data(), nullptr, header.data()), 1);
  EXPECT_EQ(call(m.data(), picture.data(), nullptr), 1);
  EXPECT_EQ(m, mosaic);
  EXPECT_EQ(picture, Bytes(mosaic.size() * 3, kUntouched));
}

}  // namespace
