// The two-site border copy shared by the noise filter, the morphology and the edge map:
// rows 0, 1, h-2, h-1 in full, then columns 0, 1, w-2, w-1 of the rows between. Lines
// that coincide on tiny planes are simply copied twice; nothing outside the plane is
// touched. The noise filter's source may be rows that lie elsewhere (MosaicRows), read
// where they say.
#include <cstddef>
#include <cstring>

#include "reconstruct/stage_forms.hpp"
#include "reconstruct/stages.hpp"

namespace oz::mosaic {

void copyBorder(uint8_t* destination, const MosaicRows& source, int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return;
  const std::size_t w = std::size_t(width);
  const int32_t rows[4] = {0, 1, height - 2, height - 1};
  for (int32_t r : rows) {
    if (r < 0 || r >= height) continue;
    uint8_t* const out = destination + std::size_t(r) * w;
    const uint8_t* const in = source.first + std::ptrdiff_t(r) * source.stride;
    if (source.lastFromThird) {
      std::memcpy(out, in, w - 1);
      out[w - 1] = out[w - 3];
    } else {
      std::memcpy(out, in, w);
    }
  }
  const int32_t columns[4] = {0, 1, width - 2, width - 1};
  for (int32_t r = 0; r <= height - 3; ++r) {
    const std::size_t row = std::size_t(r) * w;
    for (int32_t c : columns) {
      if (c < 0 || c >= width) continue;
      destination[row + std::size_t(c)] = source.at(r, c, width);
    }
  }
}

}  // namespace oz::mosaic

void ifn_copy_border(uint8_t* destination, const uint8_t* source, int32_t width, int32_t height) {
  oz::mosaic::copyBorder(destination, oz::mosaic::MosaicRows{source, width, false}, width, height);
}
