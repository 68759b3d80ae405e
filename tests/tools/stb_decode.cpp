// A JPEG decoder other than the JPEG library: decodes IMAGE with stb_image and prints its
// size as WIDTHxHEIGHT; given a REFERENCE picture too (any format stb_image reads, PPM
// included), prints the PSNR of IMAGE against it on a second line.
// Usage: stb_decode IMAGE [REFERENCE]
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

#include <cmath>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: stb_decode IMAGE [REFERENCE]\n");
    return 2;
  }
  int w = 0, h = 0, n = 0;
  unsigned char* image = stbi_load(argv[1], &w, &h, &n, 3);
  if (image == nullptr) {
    std::fprintf(stderr, "stb_decode: %s: %s\n", argv[1], stbi_failure_reason());
    return 1;
  }
  std::printf("%dx%d\n", w, h);
  int status = 0;
  if (argc == 3) {
    int rw = 0, rh = 0, rn = 0;
    unsigned char* reference = stbi_load(argv[2], &rw, &rh, &rn, 3);
    if (reference == nullptr || rw != w || rh != h) {
      std::fprintf(stderr, "stb_decode: %s: unreadable or of another size\n", argv[2]);
      status = 1;
    } else {
      const std::size_t samples = std::size_t(w) * std::size_t(h) * 3;
      double squares = 0;
      for (std::size_t i = 0; i < samples; ++i) {
        const double d = double(image[i]) - double(reference[i]);
        squares += d * d;
      }
      std::printf("%.2f\n", squares == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 * double(samples) / squares));
    }
    stbi_image_free(reference);
  }
  stbi_image_free(image);
  return status;
}
