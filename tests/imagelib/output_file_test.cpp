// The BMP layout.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

#include "oz/platform.hpp"
#include "ozimage.h"
#include "test_support.hpp"
#include "write/bmp_writer.hpp"

namespace {

using oz::test::TempDir;

// Writes through a real stream into a fresh temporary directory and returns the bytes read back.
// The stream has to be closed before the read, because stdio may still hold the tail of the
// picture in its buffer. The checks are EXPECT because ASSERT cannot be used in a function that
// returns a value.
std::vector<uint8_t> writeBmp(const std::vector<uint8_t>& pixels, int w, int h, oz::PixelLayout layout) {
  TempDir dir;
  std::filesystem::path p = dir.path() / "t.bmp";
  std::FILE* f = std::fopen(p.string().c_str(), "wb");
  EXPECT_NE(f, nullptr);
  EXPECT_EQ(oz::writeBmpFile(f, pixels.data(), w, h, layout), 0);
  std::fclose(f);
  return oz::test::readFile(p);
}

// Joins the bytes by shifts, so the result does not depend on the byte order of the host. The
// caller must make sure that at + 3 lies inside the vector.
uint32_t le32(const std::vector<uint8_t>& b, std::size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

TEST(BmpWriter, HeadersStrideAndPadding) {
  // The widths cover different paddings: 640 x 3 = 1920 needs none, 642 x 3 = 1926 grows to 1928,
  // 1 x 3 = 3 grows to 4, and 3 x 3 = 9 grows to 12.
  for (int w : {640, 642, 1, 3}) {
    const int h = 3;
    std::vector<uint8_t> pixels(std::size_t(w) * h * 3);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 7 + 1);
    auto file = writeBmp(pixels, w, h, oz::PixelLayout::BottomUpBgr);
    const uint32_t stride = oz::bmpRowStride(uint32_t(w));
    EXPECT_EQ(stride % 4, 0u);
    if (w == 642) {
      EXPECT_EQ(stride, 1928u);
    } else if (w == 640) {
      EXPECT_EQ(stride, 1920u);
    }
    // This has to stop the test on failure, since the header and row checks below index the file
    // without bounds checks.
    ASSERT_EQ(file.size(), 54u + stride * h);
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[1], 'M');
    EXPECT_EQ(le32(file, 2), file.size());
    EXPECT_EQ(le32(file, 10), 54u);
    EXPECT_EQ(le32(file, 14), 40u);
    EXPECT_EQ(le32(file, 18), uint32_t(w));
    EXPECT_EQ(le32(file, 22), uint32_t(h));
    EXPECT_EQ(file[26] | file[27] << 8, 1);
    EXPECT_EQ(file[28] | file[29] << 8, 24);
    EXPECT_EQ(le32(file, 34), stride * h);
    // A bottom-up picture is already in file order, so row r in memory is row r in the file, with
    // only the zero padding added.
    for (int r = 0; r < h; ++r) {
      const uint8_t* row = file.data() + 54 + std::size_t(r) * stride;
      EXPECT_EQ(0, std::memcmp(row, pixels.data() + std::size_t(r) * w * 3, std::size_t(w) * 3));
      for (std::size_t pad = std::size_t(w) * 3; pad < stride; ++pad) EXPECT_EQ(row[pad], 0);
    }
  }
}

TEST(BmpWriter, RgbPicturesHaveTheirChannelsTurnedAround) {
  const int w = 3, h = 2;
  std::vector<uint8_t> bottomUpRgb(w * h * 3), bottomUpBgr(w * h * 3);
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c)
      for (int k = 0; k < 3; ++k) {
        // The value encodes row, column and channel, so a misplaced byte shows: row 1, column 2,
        // channel 2 gives 122.
        uint8_t v = uint8_t(r * 100 + c * 10 + k);
        bottomUpRgb[(r * w + c) * 3 + k] = v;
        bottomUpBgr[(r * w + c) * 3 + (2 - k)] = v;
      }
  EXPECT_EQ(writeBmp(bottomUpRgb, w, h, oz::PixelLayout::BottomUpRgb),
            writeBmp(bottomUpBgr, w, h, oz::PixelLayout::BottomUpBgr));
}

#ifdef __linux__
// Opening /dev/full succeeds and the error comes only when data reaches the device, so the writer
// has to notice a failed write or flush.
TEST(BmpWriter, AFullDiskIsAWriteFailure) {
  std::FILE* full = std::fopen("/dev/full", "wb");
  ASSERT_NE(full, nullptr);
  std::vector<uint8_t> pixels(640 * 480 * 3, 9);
  EXPECT_EQ(oz::writeBmpFile(full, pixels.data(), 640, 480, oz::PixelLayout::BottomUpBgr), OZIMAGE_WRITE_FAILED);
  std::fclose(full);
}
#endif

}  // namespace
