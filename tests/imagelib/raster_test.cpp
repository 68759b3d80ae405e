// Raster utilities: flips, the one-site shift and the quarter turns of the mosaic on worked
// examples and against their definitions, the flip and shift in one pass against the two, and the channel operations in
// every vector form against their per-pixel meaning over many lengths (the vector blocks and their tails).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "reconstruct/stage_forms.hpp"
#include "reconstruct/stages.hpp"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes randomBytes(std::size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& v : b) v = uint8_t(rng() >> 24);
  return b;
}

TEST(FileFlip, WorkedExamples) {
  struct Case {
    Bytes raster;
    int32_t rowBytes, rows, mode, result;
    Bytes expected;
  };
  const Case cases[] = {
      {{1, 2, 3, 4, 5, 6}, 6, 1, 0, 0, {1, 2, 3, 4, 5, 6}},  // one row: unchanged
      {{1, 2, 3, 4, 5, 6}, 2, 3, 0, 0, {5, 6, 3, 4, 1, 2}},  // odd row count
      {{1, 2, 3, 4, 5, 6, 7, 8}, 2, 4, 0, 0, {7, 8, 5, 6, 3, 4, 1, 2}},
      {{1, 2, 3, 4, 5, 6}, 6, 1, 1, 0, {6, 5, 4, 3, 2, 1}},  // by bytes, not pixels
      {{1, 2, 3, 4, 5, 6}, 3, 2, 1, 0, {3, 2, 1, 6, 5, 4}},
      {{1, 2, 3, 4, 5, 6}, 2, 3, 2, 0, {6, 5, 4, 3, 2, 1}},  // half turn, middle row
      {{1, 2, 3, 4, 5, 6, 7, 8}, 4, 2, 2, 0, {8, 7, 6, 5, 4, 3, 2, 1}},
      {{1, 2, 3, 4, 5, 6}, 3, 2, 3, 10, {1, 2, 3, 4, 5, 6}},  // invalid modes
      {{1, 2, 3, 4, 5, 6}, 3, 2, -1, 10, {1, 2, 3, 4, 5, 6}},
      {{1, 2, 3, 4, 5, 6}, 0, 2, 0, 0, {1, 2, 3, 4, 5, 6}},  // empty rasters
      {{1, 2, 3, 4, 5, 6}, 3, -2, 1, 0, {1, 2, 3, 4, 5, 6}},
  };
  for (const Case& k : cases) {
    Bytes raster = k.raster;
    EXPECT_EQ(ifileflip(raster.data(), k.rowBytes, k.rows, k.mode), k.result)
        << k.rowBytes << " x " << k.rows << " mode " << k.mode;
    EXPECT_EQ(raster, k.expected) << k.rowBytes << " x " << k.rows << " mode " << k.mode;
  }
}

// Byte (r, i) of the result, by its definition: mode 0 takes row rows - 1 - r, mode 1 byte
// rowBytes - 1 - i, mode 2 both.
Bytes flippedByDefinition(const Bytes& raster, int32_t rowBytes, int32_t rows, int32_t mode) {
  Bytes out(raster.size());
  for (int32_t r = 0; r < rows; ++r) {
    for (int32_t i = 0; i < rowBytes; ++i) {
      const int32_t fromRow = mode == 1 ? r : rows - 1 - r;
      const int32_t fromByte = mode == 0 ? i : rowBytes - 1 - i;
      out[std::size_t(r) * std::size_t(rowBytes) + std::size_t(i)] =
          raster[std::size_t(fromRow) * std::size_t(rowBytes) + std::size_t(fromByte)];
    }
  }
  return out;
}

// Once is the flip its definition gives (so a flip that did nothing fails), twice restores.
TEST(FileFlip, EachModeIsItsDefinitionAndUndoesItself) {
  for (auto [rowBytes, rows] : {std::pair{2, 1}, {7, 5}, {33, 4}, {1920, 3}, {3, 64}}) {
    const Bytes original = randomBytes(std::size_t(rowBytes) * rows, uint32_t(rowBytes));
    for (int32_t mode : {0, 1, 2}) {
      const Bytes expected = flippedByDefinition(original, rowBytes, rows, mode);
      if (!(mode == 0 && rows == 1)) {
        ASSERT_NE(expected, original) << "a raster the flip would leave as it is";
      }
      Bytes raster = original;
      ASSERT_EQ(ifileflip(raster.data(), rowBytes, rows, mode), 0);
      EXPECT_EQ(raster, expected) << rowBytes << " x " << rows << " mode " << mode;
      ASSERT_EQ(ifileflip(raster.data(), rowBytes, rows, mode), 0);
      EXPECT_EQ(raster, original) << rowBytes << " x " << rows << " mode " << mode;
    }
  }
}

TEST(ShiftMosaic, WorkedExamples) {
  struct Case {
    Bytes mosaic;
    int32_t width, height, mode, result;
    Bytes expected;
  };
  const Case cases[] = {
      {{10, 20, 30, 40}, 4, 1, 1, 0, {20, 30, 40, 30}},  // one column left
      {{1, 2, 3, 4, 5, 6}, 3, 2, 1, 0, {2, 3, 2, 5, 6, 5}},
      {{1, 2, 3, 4}, 1, 4, 0, 0, {2, 3, 4, 3}},  // one row up: a b c d
      {{1, 2, 3, 4, 5, 6, 7, 8}, 2, 4, 0, 0, {3, 4, 5, 6, 7, 8, 5, 6}},
      {{1, 2, 3, 4, 5, 6}, 3, 2, 0, 10, {1, 2, 3, 4, 5, 6}},  // two rows: no refill
      {{1, 2, 3, 4, 5, 6}, 2, 3, 1, 10, {1, 2, 3, 4, 5, 6}},  // two columns
      {{1, 2, 3, 4, 5, 6}, 3, 2, 2, 10, {1, 2, 3, 4, 5, 6}},  // invalid mode
  };
  for (const Case& k : cases) {
    Bytes mosaic = k.mosaic;
    EXPECT_EQ(ifn_shift_mosaic(mosaic.data(), k.width, k.height, k.mode), k.result)
        << k.width << " x " << k.height << " mode " << k.mode;
    EXPECT_EQ(mosaic, k.expected) << k.width << " x " << k.height << " mode " << k.mode;
  }
}

// The library's orientation in one pass: the bytes and the result of the flip and then the
// shift, on both sides of the 32-site blocks, odd row counts (a middle row that only
// shifts) and rasters too narrow for the shift (flipped, then refused).
TEST(FlipAndShiftColumnLeft, IsTheFlipThenTheShift) {
  const int32_t sizes[][2] = {{4, 4},  {3, 1},  {3, 2},   {5, 3},   {4, 7}, {7, 4}, {31, 5}, {32, 2}, {33, 3}, {34, 6},
                              {63, 9}, {65, 4}, {97, 11}, {640, 3}, {2, 5}, {1, 4}, {0, 3},  {5, 0},  {-1, 4}};
  uint32_t seed = 1;
  for (const auto& size : sizes) {
    const int32_t w = size[0], h = size[1];
    const Bytes original = randomBytes(std::size_t(std::max(w, 0)) * std::size_t(std::max(h, 0)), seed++);
    Bytes expected = original;
    int32_t expectedResult = ifileflip(expected.data(), w, h, 0);
    if (expectedResult == 0) expectedResult = ifn_shift_mosaic(expected.data(), w, h, 1);
    Bytes fused = original;
    EXPECT_EQ(oz::raster::flipAndShiftColumnLeft(fused.data(), w, h), expectedResult) << w << " x " << h;
    EXPECT_EQ(fused, expected) << w << " x " << h;
  }
}

TEST(RotateMosaic, WorkedExamples) {
  const Bytes threeByTwo = {1, 2, 3, 4, 5, 6};
  struct Case {
    int32_t mode, result;
    Bytes expected;
  };
  for (const Case& k : {Case{1, 0, {4, 1, 5, 2, 6, 3}}, Case{2, 0, {3, 6, 2, 5, 1, 4}}, Case{0, 0, threeByTwo},
                        Case{3, 10, threeByTwo}, Case{-1, 10, threeByTwo}}) {
    Bytes mosaic = threeByTwo;
    EXPECT_EQ(ifn_rotate_mosaic(mosaic.data(), 3, 2, k.mode), k.result) << "mode " << k.mode;
    EXPECT_EQ(mosaic, k.expected) << "mode " << k.mode;
  }
}

TEST(RotateMosaic, TurningBackRestoresTheMosaic) {
  for (auto [w, h] : {std::pair{5, 5}, {7, 3}, {2, 9}}) {
    const Bytes original = randomBytes(std::size_t(w) * h, uint32_t(w * 100 + h));
    Bytes mosaic = original;
    ASSERT_EQ(ifn_rotate_mosaic(mosaic.data(), w, h, 1), 0);
    ASSERT_EQ(ifn_rotate_mosaic(mosaic.data(), h, w, 2), 0);  // now h wide, w high
    EXPECT_EQ(mosaic, original) << w << " x " << h;
    ASSERT_EQ(ifn_rotate_mosaic(mosaic.data(), w, h, 2), 0);
    ASSERT_EQ(ifn_rotate_mosaic(mosaic.data(), h, w, 1), 0);
    EXPECT_EQ(mosaic, original) << w << " x " << h;
  }
}

// The channel operations in every form, over pixel counts that cover whole vector blocks
// and every tail.
TEST(ChannelOperations, MatchTheirPerPixelMeaningInEveryForm) {
  for (oz::VectorForm form : oz::formsThisProcessorRuns()) {
    SCOPED_TRACE(oz::vectorFormName(form));
    for (int32_t pixels = 0; pixels <= 100; ++pixels) {
      for (auto [w, h] : {std::pair{pixels, 1}, {1, pixels}}) {
        const std::size_t n = std::size_t(pixels);
        const Bytes picture = randomBytes(3 * n + 1, uint32_t(pixels));  // one byte past the end
        const Bytes planes = randomBytes(3 * n + 1, uint32_t(pixels + 1000));

        Bytes split(3 * n + 1, 0xEE);
        ASSERT_EQ(oz::raster::deinterleaveIn(form, picture.data(), split.data(), split.data() + n, split.data() + 2 * n,
                                             w, h),
                  0);
        Bytes joined(3 * n + 1, 0xEE);
        ASSERT_EQ(oz::raster::interleaveIn(form, joined.data(), planes.data(), planes.data() + n, planes.data() + 2 * n,
                                           w, h),
                  0);
        Bytes swapped = picture;
        ASSERT_EQ(oz::raster::swapRedBlueIn(form, swapped.data(), w, h), 0);
        Bytes grey(3 * n + 1, 0xEE);
        oz::raster::greyToRgbIn(form, grey.data(), planes.data(), w, h);

        for (std::size_t k = 0; k < n; ++k) {
          for (std::size_t b = 0; b < 3; ++b) {
            ASSERT_EQ(split[b * n + k], picture[3 * k + b]) << pixels << " pixels, pixel " << k;
            ASSERT_EQ(joined[3 * k + b], planes[b * n + k]) << pixels << " pixels, pixel " << k;
            ASSERT_EQ(swapped[3 * k + b], picture[3 * k + 2 - b]) << pixels << " pixels, pixel " << k;
            ASSERT_EQ(grey[3 * k + b], planes[k]) << pixels << " pixels, pixel " << k;
          }
        }
        EXPECT_EQ(split[3 * n], 0xEE);
        EXPECT_EQ(joined[3 * n], 0xEE);
        EXPECT_EQ(swapped[3 * n], picture[3 * n]);
        EXPECT_EQ(grey[3 * n], 0xEE);
      }
    }
  }
}

TEST(ChannelOperations, DeinterleaveThenInterleaveRestoresThePicture) {
  const int32_t w = 641, h = 7;
  const Bytes picture = randomBytes(std::size_t(w) * h * 3, 5);
  Bytes planes(picture.size());
  const std::size_t n = std::size_t(w) * h;
  ASSERT_EQ(ifn_3_chan_deinterleave(picture.data(), planes.data(), planes.data() + n, planes.data() + 2 * n, w, h), 0);
  Bytes back(picture.size());
  ASSERT_EQ(ifn_3_chan_interleave(back.data(), planes.data(), planes.data() + n, planes.data() + 2 * n, w, h), 0);
  EXPECT_EQ(back, picture);
}

// Sizes whose byte count no buffer can have are refused before a byte moves: the buffers
// are distinct and hold different bytes, so any write would show.
TEST(ChannelOperations, SizesNoBufferCanHaveAreRefused) {
  const Bytes source = {1, 2, 3};
  const Bytes untouched = {0xEE, 0xEE, 0xEE};
  Bytes picture = untouched, plane0 = untouched, plane1 = untouched, plane2 = untouched;
  EXPECT_EQ(ifn_3_chan_interleave(picture.data(), source.data(), source.data(), source.data(), INT32_MAX, INT32_MAX),
            1);
  EXPECT_EQ(picture, untouched);
  EXPECT_EQ(ifn_3_chan_deinterleave(source.data(), plane0.data(), plane1.data(), plane2.data(), INT32_MAX, INT32_MAX),
            1);
  EXPECT_EQ(plane0, untouched);
  EXPECT_EQ(plane1, untouched);
  EXPECT_EQ(plane2, untouched);
  ifn_grey_to_rgb(picture.data(), source.data(), INT32_MAX, INT32_MAX);
  EXPECT_EQ(picture, untouched);
  Bytes pixel = source;
  EXPECT_EQ(ifn_swap_red_blue(pixel.data(), INT32_MAX, INT32_MAX), 1);
  EXPECT_EQ(pixel, source);
}

}  // namespace
