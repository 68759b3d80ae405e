// A picture as the writers read it: three bytes per pixel, rows without gaps, taken from
// the top row down whichever way they lie in memory. The library's reconstruction leaves
// every picture with its rows bottom-up (the order of the flipped mosaic, which is a BMP
// file's own), and the JPEG encoder and the thumbnail read such a picture from its last
// row back instead of having it flipped first: no pass over the whole picture, the same
// rows in the same order.
#pragma once

#include <cstddef>
#include <cstdint>

namespace oz {

class PictureRows {
 public:
  // rows: pixels of rows `width` wide, top row first.
  static PictureRows topDown(const uint8_t* rows, int32_t width) {
    return PictureRows(rows, rowBytes(width), rows != nullptr);
  }
  // rows: width x height pixels, bottom row first.
  static PictureRows bottomUp(const uint8_t* rows, int32_t width, int32_t height) {
    const std::ptrdiff_t step = rowBytes(width);
    if (height <= 0 || rows == nullptr) return PictureRows(rows, step, rows != nullptr);
    return PictureRows(rows + std::ptrdiff_t(height - 1) * step, -step, true);
  }

  // Row r counted from the top; r below the height the view was made with.
  const uint8_t* row(std::size_t r) const { return top_ + std::ptrdiff_t(r) * step_; }
  // False for a null picture.
  bool valid() const { return valid_; }

 private:
  PictureRows(const uint8_t* top, std::ptrdiff_t step, bool valid) : top_(top), step_(step), valid_(valid) {}
  static std::ptrdiff_t rowBytes(int32_t width) { return width > 0 ? std::ptrdiff_t(width) * 3 : 0; }

  const uint8_t* top_;
  std::ptrdiff_t step_;
  bool valid_;
};

}  // namespace oz
