// Writes a photo-like test picture as a binary PPM to standard output: smooth colour
// gradients, a few hard edges and fine texture, with deterministic noise from a seed.
// Usage: make_test_photo WIDTH HEIGHT SEED
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: make_test_photo WIDTH HEIGHT SEED\n");
    return 2;
  }
  const int w = std::atoi(argv[1]), h = std::atoi(argv[2]);
  uint32_t state = uint32_t(std::strtoul(argv[3], nullptr, 10)) * 2654435761u + 1;
  if (w < 1 || h < 1 || w > 20000 || h > 20000) {
    std::fprintf(stderr, "make_test_photo: size out of range\n");
    return 2;
  }
  std::vector<uint8_t> rgb(std::size_t(w) * h * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      state = state * 1664525u + 1013904223u;
      const int noise = int(state >> 28) - 8;
      const double fx = double(x) / w, fy = double(y) / h;
      int v[3] = {int(40 + 180 * fx), int(30 + 200 * fy), int(200 - 150 * fx * fy)};
      if ((x / 23 + y / 17) % 5 == 0) v[1] = 235;                  // bright patches
      if (x > w / 2 && y > h / 3 && y < h / 2) v[0] = v[2] = 12;   // a dark bar with hard edges
      if ((x + y) % 7 == 0) v[2] += 25;                             // fine texture
      for (int k = 0; k < 3; ++k) {
        int c = v[k] + noise;
        rgb[(std::size_t(y) * w + x) * 3 + k] = uint8_t(c < 0 ? 0 : c > 255 ? 255 : c);
      }
    }
  std::printf("P6\n%d %d\n255\n", w, h);
  std::fwrite(rgb.data(), 1, rgb.size(), stdout);
  return 0;
}
