#include "write/bmp_writer.hpp"

#include <cstring>
#include <vector>

#include "ozimage.h"
#include "write/little_endian.hpp"

namespace oz {

namespace {

bool writeAll(std::FILE* file, const void* data, std::size_t bytes) {
  return std::fwrite(data, 1, bytes, file) == bytes && !std::ferror(file);
}

}  // namespace

int32_t writeBmpFile(std::FILE* file, const uint8_t* pixels, int32_t width, int32_t height, PixelLayout layout) {
  const uint32_t w = uint32_t(width), h = uint32_t(height);
  const uint32_t stride = bmpRowStride(w);
  const uint32_t imageSize = stride * h;

  uint8_t fileHeader[14] = {'B', 'M'};
  putLe32(fileHeader + 2, 54 + imageSize);
  putLe32(fileHeader + 10, 54);
  uint8_t infoHeader[40] = {};
  putLe32(infoHeader + 0, 40);
  putLe32(infoHeader + 4, w);
  putLe32(infoHeader + 8, h);
  putLe16(infoHeader + 12, 1);
  putLe16(infoHeader + 14, 24);
  putLe32(infoHeader + 20, imageSize);
  if (!writeAll(file, fileHeader, sizeof fileHeader)) return OZIMAGE_WRITE_FAILED;
  if (!writeAll(file, infoHeader, sizeof infoHeader)) return OZIMAGE_WRITE_FAILED;

  const std::size_t rowBytes = std::size_t(w) * 3;
  // Rows in the file's order that need no padding are the file's pixels as they stand:
  // one write, which the stream hands to the system without copying it.
  if (layout == PixelLayout::BottomUpBgr && rowBytes == stride) {
    if (!writeAll(file, pixels, rowBytes * h)) return OZIMAGE_WRITE_FAILED;
    return OZIMAGE_OK;
  }
  // Rows go out through one padded row buffer; the padding bytes stay zero.
  std::vector<uint8_t> row(stride, 0);
  bool ok = true;
  for (uint32_t r = 0; r < h && ok; ++r) {
    const uint8_t* src = pixels + std::size_t(r) * rowBytes;
    if (layout == PixelLayout::BottomUpBgr) {
      std::memcpy(row.data(), src, rowBytes);
    } else {
      for (std::size_t i = 0; i < rowBytes; i += 3) {
        row[i] = src[i + 2];
        row[i + 1] = src[i + 1];
        row[i + 2] = src[i];
      }
    }
    ok = std::fwrite(row.data(), 1, stride, file) == stride;
  }
  if (!ok || std::ferror(file)) return OZIMAGE_WRITE_FAILED;
  return OZIMAGE_OK;
}

}  // namespace oz
