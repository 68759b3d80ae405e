// Box-filter thumbnail. Thumbnail pixel (i, j) is the truncated mean, per channel, of the
// block of by rows and bx columns that starts at source row floor(i * dy) and column
// floor(j * dx), with dx = width / thumbWidth and dy = height / thumbHeight as doubles and
// bx, by their integer parts.
//
// A picture narrower or lower than the thumbnail has an integer part of 0; its blocks
// are one pixel wide or high instead, so the thumbnail repeats source pixels rather than
// dividing by zero. Blocks always lie inside the picture: floor(j * dx) + bx <= width.
//
// The channels are summed straight from the interleaved picture, which gives the same
// sums as splitting it into planes first without a copy of the whole picture.
#include "write/thumbnail.hpp"

#include <cstddef>

#include "ozimage.h"

namespace oz {

namespace {

constexpr int32_t kMaxReduction = 2500;

// Block start for thumbnail line `index` (the product is never negative, so truncation is
// the floor), clamped so that a block of `block` lines fits even if the product ever
// rounded up.
int32_t blockStart(int32_t index, double step, int32_t block, int32_t size) {
  const int32_t start = int32_t(double(index) * step);
  return start + block <= size ? start : size - block;
}

}  // namespace

int32_t makeThumbnail(uint8_t* thumbnail, const uint8_t* rgb, int32_t thumbWidth, int32_t thumbHeight,
                      int32_t width, int32_t height) {
  if (thumbWidth <= 0 || thumbHeight <= 0) return OZIMAGE_NO_MEMORY;
  if (width / thumbWidth > kMaxReduction || height / thumbHeight > kMaxReduction) {
    return OZIMAGE_THUMBNAIL_TOO_LARGE;
  }
  if (thumbnail == nullptr || rgb == nullptr || width <= 0 || height <= 0) return OZIMAGE_NO_MEMORY;

  const int32_t bx = width / thumbWidth > 0 ? width / thumbWidth : 1;
  const int32_t by = height / thumbHeight > 0 ? height / thumbHeight : 1;
  const double dx = double(width) / double(thumbWidth);
  const double dy = double(height) / double(thumbHeight);
  // At most 2500 x 2500 samples of 255: the sums fit 32 bits unsigned.
  const uint32_t area = uint32_t(bx) * uint32_t(by);
  const std::size_t rowBytes = std::size_t(width) * 3;

  uint8_t* out = thumbnail;
  for (int32_t i = 0; i < thumbHeight; ++i) {
    const int32_t top = blockStart(i, dy, by, height);
    for (int32_t j = 0; j < thumbWidth; ++j) {
      const int32_t left = blockStart(j, dx, bx, width);
      uint32_t sum[3] = {0, 0, 0};
      for (int32_t r = 0; r < by; ++r) {
        const uint8_t* p = rgb + std::size_t(top + r) * rowBytes + std::size_t(left) * 3;
        for (int32_t k = 0; k < bx; ++k, p += 3) {
          sum[0] += p[0];
          sum[1] += p[1];
          sum[2] += p[2];
        }
      }
      *out++ = uint8_t(sum[0] / area);
      *out++ = uint8_t(sum[1] / area);
      *out++ = uint8_t(sum[2] / area);
    }
  }
  return OZIMAGE_OK;
}

}  // namespace oz
