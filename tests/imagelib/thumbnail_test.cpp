// The 160 x 120 box-filter thumbnail: truncated block means for whole reduction factors,
// where the blocks of a fractional factor start (and which source lines they skip),
// pictures smaller than the thumbnail, pictures stored bottom-up, and the refused sizes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "ozimage.h"
#include "write/thumbnail.hpp"

namespace {

using Bytes = std::vector<uint8_t>;
using oz::kThumbnailBytes;
using oz::makeThumbnail;

uint8_t at(const Bytes& picture, int width, int x, int y, int c) {
  return picture[(std::size_t(y) * width + x) * 3 + c];
}

oz::PictureRows topDown(const Bytes& picture, int width) { return oz::PictureRows::topDown(picture.data(), width); }

// Whole factors: every bx x by block holds base + (x % bx) + (y % by), plus 1 on every
// pixel but its first, so that the mean has a fraction that truncation must drop.
TEST(Thumbnail, WholeFactorsGiveTruncatedBlockMeans) {
  const struct {
    int width, height, bx, by;
  } cases[] = {{640, 480, 4, 4}, {320, 240, 2, 2}, {480, 240, 3, 2}, {8000, 360, 50, 3}, {2720, 2040, 17, 17}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    auto base = [](int bi, int bj, int ch) { return (bj * 5 + bi * 3 + ch * 70) % 200; };
    Bytes picture(std::size_t(c.width) * c.height * 3);
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x)
        for (int ch = 0; ch < 3; ++ch) {
          const bool first = x % c.bx == 0 && y % c.by == 0;
          picture[(std::size_t(y) * c.width + x) * 3 + ch] =
              uint8_t(base(y / c.by, x / c.bx, ch) + x % c.bx + y % c.by + (first ? 0 : 1));
        }
    const int area = c.bx * c.by;
    const int offsets = c.by * c.bx * (c.bx - 1) / 2 + c.bx * c.by * (c.by - 1) / 2 + area - 1;
    Bytes thumbnail(kThumbnailBytes);
    ASSERT_EQ(makeThumbnail(thumbnail.data(), topDown(picture, c.width), 160, 120, c.width, c.height), 0);
    int wrong = 0;
    for (int i = 0; i < 120; ++i)
      for (int j = 0; j < 160; ++j)
        for (int ch = 0; ch < 3; ++ch) wrong += at(thumbnail, 160, j, i, ch) != base(i, j, ch) + offsets / area;
    EXPECT_EQ(wrong, 0);
  }
}

// White blocks at the limits of the narrow sums: blocks of more rows than 16-bit column
// sums could hold, and blocks whose whole sum just fits 16 bits (257 pixels) or not (258).
TEST(Thumbnail, LargeBlocksKeepTheirWholeSums) {
  const struct { int width, height; } cases[] = {{160, 120 * 300}, {160 * 257, 120}, {160 * 86, 120 * 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    const Bytes picture(std::size_t(c.width) * c.height * 3, 255);
    Bytes thumbnail(kThumbnailBytes, 0);
    ASSERT_EQ(makeThumbnail(thumbnail.data(), topDown(picture, c.width), 160, 120, c.width, c.height), 0);
    EXPECT_EQ(thumbnail, Bytes(kThumbnailBytes, 255));
  }
}

// Noise pictures against the definition evaluated block by block: row counts that the
// column sums take in groups with every remainder (6, 7, 10, 17 rows), fractional steps in
// either direction, and blocks beyond the 16-bit block sums (18 x 17).
TEST(Thumbnail, NoisePicturesGiveTheDefinitionsMeans) {
  const struct {
    int width, height;
  } cases[] = {{960, 720}, {1120, 840}, {1600, 1200}, {1000, 2040}, {642, 481}, {2880, 2040}, {329, 600}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    Bytes picture(std::size_t(c.width) * c.height * 3);
    uint32_t state = uint32_t(c.width * 7 + c.height);
    for (uint8_t& b : picture) {
      state = state * 1664525u + 1013904223u;
      b = uint8_t(state >> 24);
    }
    const int bx = std::max(c.width / 160, 1), by = std::max(c.height / 120, 1);
    const double dx = double(c.width) / 160, dy = double(c.height) / 120;
    Bytes thumbnail(kThumbnailBytes);
    ASSERT_EQ(makeThumbnail(thumbnail.data(), topDown(picture, c.width), 160, 120, c.width, c.height), 0);
    int wrong = 0;
    for (int i = 0; i < 120; ++i)
      for (int j = 0; j < 160; ++j) {
        const int y0 = std::min(int(i * dy), c.height - by), x0 = std::min(int(j * dx), c.width - bx);
        for (int ch = 0; ch < 3; ++ch) {
          uint32_t sum = 0;
          for (int y = y0; y < y0 + by; ++y)
            for (int x = x0; x < x0 + bx; ++x) sum += at(picture, c.width, x, y, ch);
          wrong += at(thumbnail, 160, j, i, ch) != sum / uint32_t(bx * by);
        }
      }
    EXPECT_EQ(wrong, 0);
  }
}

// Blocks of one value each, every value from 0 to 255: a mean that is a whole number
// comes out whole, also for block areas such as 83 and 110 whose quotient a rounded
// reciprocal alone would put just below it.
TEST(Thumbnail, UniformBlocksGiveTheirValue) {
  const struct { int width, height; } cases[] = {{1760, 1200}, {160 * 83, 120}, {640, 480}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    const int bx = c.width / 160, by = c.height / 120;
    auto value = [](int i, int j, int ch) { return uint8_t(i * 160 + j * 3 + ch * 85); };
    Bytes picture(std::size_t(c.width) * c.height * 3);
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x)
        for (int ch = 0; ch < 3; ++ch) picture[(std::size_t(y) * c.width + x) * 3 + ch] = value(y / by, x / bx, ch);
    Bytes thumbnail(kThumbnailBytes);
    ASSERT_EQ(makeThumbnail(thumbnail.data(), topDown(picture, c.width), 160, 120, c.width, c.height), 0);
    int wrong = 0;
    for (int i = 0; i < 120; ++i)
      for (int j = 0; j < 160; ++j)
        for (int ch = 0; ch < 3; ++ch) wrong += at(thumbnail, 160, j, i, ch) != value(i, j, ch);
    EXPECT_EQ(wrong, 0);
  }
}

// 400 x 300 has steps of 2.5 and 2 x 2 blocks starting at 0, 2, 5, 7, 10 ...: source
// lines 4, 9 ... and the last one belong to no block. One bright pixel shows where it went.
TEST(Thumbnail, FractionalFactorsStartBlocksAtTheTruncatedStep) {
  const struct {
    int x, y;
    int j, i;  // -1: in no block
  } cases[] = {{0, 0, 0, 0},  {3, 2, 1, 1},  {5, 6, 2, 2},         {6, 7, 2, 3},
               {4, 0, -1, 0}, {0, 9, 0, -1}, {398, 298, 159, 119}, {399, 10, -1, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.x);
    Bytes picture(400 * 300 * 3, 0);
    picture[(std::size_t(c.y) * 400 + c.x) * 3 + 1] = 200;
    Bytes thumbnail(kThumbnailBytes, 99);
    ASSERT_EQ(makeThumbnail(thumbnail.data(), topDown(picture, 400), 160, 120, 400, 300), 0);
    for (int i = 0; i < 120; ++i)
      for (int j = 0; j < 160; ++j) {
        const bool lit = i == c.i && j == c.j;
        ASSERT_EQ(at(thumbnail, 160, j, i, 1), lit ? 50 : 0) << i << ", " << j;
        ASSERT_EQ(at(thumbnail, 160, j, i, 0), 0);
      }
  }
}

// Smaller than the thumbnail: one-pixel blocks, so each thumbnail pixel repeats the
// source pixel at (i * height / 120, j * width / 160); 160 x 120 is copied as it is.
TEST(Thumbnail, SmallPicturesRepeatTheirPixels) {
  const struct {
    int width, height;
  } cases[] = {{1, 1}, {2, 3}, {3, 2}, {4, 4}, {100, 50}, {159, 119}, {160, 120}, {1, 119}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    Bytes picture(std::size_t(c.width) * c.height * 3);
    for (std::size_t k = 0; k < picture.size(); ++k) picture[k] = uint8_t(k * 37 + 11);
    Bytes thumbnail(kThumbnailBytes);
    ASSERT_EQ(makeThumbnail(thumbnail.data(), topDown(picture, c.width), 160, 120, c.width, c.height), 0);
    int wrong = 0;
    for (int i = 0; i < 120; ++i)
      for (int j = 0; j < 160; ++j)
        for (int ch = 0; ch < 3; ++ch)
          wrong += at(thumbnail, 160, j, i, ch) != at(picture, c.width, j * c.width / 160, i * c.height / 120, ch);
    EXPECT_EQ(wrong, 0);
  }
}

// The reconstruction leaves its pictures bottom-up: read from the last row back, such a
// picture gives the thumbnail of its top-down copy, whole and fractional factors alike.
TEST(Thumbnail, ABottomUpPictureGivesTheThumbnailOfItsTopDownCopy) {
  const struct { int width, height; } cases[] = {{640, 480}, {400, 300}, {642, 481}, {100, 50}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    const std::size_t rowBytes = std::size_t(c.width) * 3;
    Bytes topDownPicture(rowBytes * std::size_t(c.height)), bottomUpPicture(topDownPicture.size());
    for (std::size_t k = 0; k < topDownPicture.size(); ++k) topDownPicture[k] = uint8_t(k * 37 + k / rowBytes * 11);
    for (int y = 0; y < c.height; ++y)
      std::copy_n(topDownPicture.begin() + std::ptrdiff_t(std::size_t(y) * rowBytes), rowBytes,
                  bottomUpPicture.begin() + std::ptrdiff_t(std::size_t(c.height - 1 - y) * rowBytes));
    Bytes expected(kThumbnailBytes), actual(kThumbnailBytes);
    ASSERT_EQ(makeThumbnail(expected.data(), topDown(topDownPicture, c.width), 160, 120, c.width, c.height), 0);
    ASSERT_EQ(makeThumbnail(actual.data(), oz::PictureRows::bottomUp(bottomUpPicture.data(), c.width, c.height), 160,
                            120, c.width, c.height),
              0);
    EXPECT_EQ(actual, expected);
  }
}

TEST(Thumbnail, RefusedSizes) {
  const struct {
    int width, height;
    int32_t result;
  } cases[] = {
      {160 * 2501, 120, OZIMAGE_THUMBNAIL_TOO_LARGE},  // checked before a pixel is read
      {160, 120 * 2501, OZIMAGE_THUMBNAIL_TOO_LARGE},
      {0, 120, OZIMAGE_NO_MEMORY},
      {160, 0, OZIMAGE_NO_MEMORY},
      {-160, 120, OZIMAGE_NO_MEMORY},
  };
  const Bytes tiny(3, 0);
  Bytes thumbnail(kThumbnailBytes);
  for (const auto& c : cases)
    EXPECT_EQ(makeThumbnail(thumbnail.data(), oz::PictureRows::topDown(tiny.data(), 1), 160, 120, c.width, c.height),
              c.result)
        << c.width << " x " << c.height;
}

}  // namespace
