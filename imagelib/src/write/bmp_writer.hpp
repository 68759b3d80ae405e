// Uncompressed 24-bit BMP files: a 14-byte file header, a 40-byte information header and
// the pixel rows, bottom row first, B,G,R, each row padded with zeros to four bytes.
#pragma once

#include <cstdint>
#include <cstdio>

namespace oz {

// The reconstruction leaves every picture's rows bottom-up, in the file's order; only the
// channels differ with the output type.
enum class PixelLayout {
  BottomUpBgr,  // already in file order (what the reconstruction gives for type 0)
  BottomUpRgb,  // channels turned around while writing (every other type's picture)
};

constexpr uint32_t bmpRowStride(uint32_t width) { return ((width * 24 + 31) / 32) * 4; }

// Results: 0, or 12 when a write fails.
int32_t writeBmpFile(std::FILE* file, const uint8_t* pixels, int32_t width, int32_t height, PixelLayout layout);

}  // namespace oz
