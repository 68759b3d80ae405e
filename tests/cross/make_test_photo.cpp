// Writes the synthetic photo-like test picture as a binary PPM to standard output.
// Usage: make_test_photo WIDTH HEIGHT SEED
#include <cstdio>
#include <cstdlib>

#include "synthetic_photo.hpp"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: make_test_photo WIDTH HEIGHT SEED\n");
    return 2;
  }
  const long w = std::strtol(argv[1], nullptr, 10), h = std::strtol(argv[2], nullptr, 10);
  if (w < 1 || h < 1 || w > 65535 || h > 65535) {
    std::fprintf(stderr, "make_test_photo: size out of range\n");
    return 2;
  }
  auto rgb = oz::camera::syntheticPhoto(uint16_t(w), uint16_t(h), uint32_t(std::strtoul(argv[3], nullptr, 10)));
  std::printf("P6\n%ld %ld\n255\n", w, h);
  std::fwrite(rgb.data(), 1, rgb.size(), stdout);
  return 0;
}
