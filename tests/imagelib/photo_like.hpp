// Deterministic pictures for comparing fast stages with their plain forms and for the
// benchmarks: random bytes, and photo-like pictures (smooth shading, a few hard-edged
// shapes, sensor-like noise). Only the raw output of std::mt19937 is used, so every
// platform makes the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace oz::test {

inline std::vector<uint8_t> randomBytes(std::size_t count, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> bytes(count);
  for (auto& b : bytes) b = uint8_t(rng() >> 24);
  return bytes;
}

// width x height pixels of three bytes.
inline std::vector<uint8_t> photoLikePicture(int width, int height, uint32_t seed) {
  std::mt19937 rng(seed);
  struct Shape {
    int x0, y0, x1, y1;
    int colour[3];
    bool disc;
  };
  std::vector<Shape> shapes;
  for (int s = 0; s < 6; ++s) {
    Shape sh{};
    sh.x0 = int(rng() % uint32_t(width));
    sh.y0 = int(rng() % uint32_t(height));
    sh.x1 = sh.x0 + 1 + int(rng() % uint32_t(width / 3 + 1));
    sh.y1 = sh.y0 + 1 + int(rng() % uint32_t(height / 3 + 1));
    for (int& c : sh.colour) c = int(rng() % 256);
    sh.disc = (rng() & 1) != 0;
    shapes.push_back(sh);
  }
  std::vector<uint8_t> picture(std::size_t(width) * std::size_t(height) * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      int v[3] = {40 + 150 * x / width + 30 * y / height, 60 + 120 * y / height, 200 - 140 * x / width};
      for (const Shape& sh : shapes) {
        bool inside = x >= sh.x0 && x < sh.x1 && y >= sh.y0 && y < sh.y1;
        if (inside && sh.disc) {
          const int64_t rx = sh.x1 - sh.x0, ry = sh.y1 - sh.y0;
          const int64_t dx = 2 * x - sh.x0 - sh.x1 + 1, dy = 2 * y - sh.y0 - sh.y1 + 1;
          inside = dx * dx * ry * ry + dy * dy * rx * rx <= rx * rx * ry * ry;
        }
        if (inside)
          for (int c = 0; c < 3; ++c) v[c] = sh.colour[c];
      }
      uint8_t* p = &picture[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3];
      for (int c = 0; c < 3; ++c) {
        const int noisy = v[c] + int(rng() % 13) - 6;
        p[c] = uint8_t(noisy < 0 ? 0 : noisy > 255 ? 255 : noisy);
      }
    }
  }
  return picture;
}

}  // namespace oz::test
