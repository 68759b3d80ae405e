/*
 * Paints a test picture by formula, pixel by pixel, with noise from an integer generator, so equal
 * sizes and seeds give equal pictures.
 */
#include "synthetic_photo.hpp"

namespace oz::camera {

std::vector<uint8_t> syntheticPhoto(uint16_t width, uint16_t height, uint32_t seed) {
  const int w = width, h = height;
  std::vector<uint8_t> rgb(std::size_t(w) * std::size_t(h) * 3);
  uint32_t state = seed * 2654435761u + 1;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // The state runs on from pixel to pixel, so changing the loop order changes the picture. The
      // noise uses the top four bits, which vary better than the low ones in such a generator, and
      // spans -8 to 7.
      state = state * 1664525u + 1013904223u;
      const int noise = int(state >> 28) - 8;
      const double fx = double(x) / w, fy = double(y) / h;
      int v[3] = {int(40 + 180 * fx), int(30 + 200 * fy), int(200 - 150 * fx * fy)};
      if ((x / 23 + y / 17) % 5 == 0) v[1] = 235;
      if (x > w / 2 && y > h / 3 && y < h / 2) v[0] = v[2] = 12;
      if ((x + y) % 7 == 0) v[2] += 25;
      for (int k = 0; k < 3; ++k) {
        const int c = v[k] + noise;
        rgb[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 3 + std::size_t(k)] = uint8_t(c < 0     ? 0
                                                                                               : c > 255 ? 255
                                                                                                         : c);
      }
    }
  return rgb;
}

}  // namespace oz::camera
