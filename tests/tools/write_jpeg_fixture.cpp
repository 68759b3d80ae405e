// Writes a JPEG file with the library's writer from a synthetic picture, for the checks
// that outside readers run on it. Next to OUT it leaves OUT.header (the 83-byte picture
// header, which the file must carry as its maker note) and OUT.ppm (the picture itself).
// Usage: write_jpeg_fixture OUT WIDTH HEIGHT SIZEFLAG
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "write/jpeg_writer.hpp"
#include "write/thumbnail.hpp"

namespace {

// An empty head is allowed: writing nothing returns 0, which equals its size. The file is closed
// even after a short write, and success needs both the writes and the closing.
bool writeWhole(const std::string& path, const std::string& head, const std::vector<uint8_t>& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(head.data(), 1, head.size(), f) == head.size() &&
                  std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: write_jpeg_fixture OUT WIDTH HEIGHT SIZEFLAG\n");
    return 2;
  }
  const std::string out = argv[1];
  const int w = std::atoi(argv[2]), h = std::atoi(argv[3]);
  // Text that is no number becomes 0 and is refused here. The upper bound also makes each size fit
  // the header's two bytes.
  if (w < 1 || h < 1 || w > 8000 || h > 8000) {
    std::fprintf(stderr, "write_jpeg_fixture: size out of range\n");
    return 2;
  }

  std::vector<uint8_t> header(83);
  // Because 29 is odd, the 83 filler values all differ, so a shifted or shortened maker note shows
  // up in a comparison. The fields set below replace some of them.
  for (std::size_t i = 0; i < header.size(); ++i) header[i] = uint8_t(i * 29 + 3);
  const uint8_t fields[] = {6, 15, 20, 1, 9, 5, 7};  // 2001-06-15 09:05:07
  for (std::size_t i = 0; i < sizeof fields; ++i) header[i] = fields[i];
  // Width and height are stored low byte first: 1600 is 0x0640 and becomes 0x40, 0x06.
  header[8] = uint8_t(w);
  header[9] = uint8_t(w >> 8);
  header[10] = uint8_t(h);
  header[11] = uint8_t(h >> 8);
  header[43] = uint8_t(std::atoi(argv[4]));
  const uint8_t firmware[] = {1, 0, 1, 5};
  for (std::size_t i = 0; i < 4; ++i) header[44 + i] = firmware[i];

  std::vector<uint8_t> rgb(std::size_t(w) * std::size_t(h) * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &rgb[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 3];
      // Red rises from left to right and green from top to bottom, each from 30 to at most 219;
      // blue alternates between 90 and 170 in blocks of 40 x 30. A flipped, mirrored or
      // channel-swapped result therefore looks different.
      p[0] = uint8_t(30 + 190 * x / w);
      p[1] = uint8_t(30 + 190 * y / h);
      p[2] = uint8_t(((x / 40 + y / 30) % 2) ? 170 : 90);
    }
  std::vector<uint8_t> thumbnail(oz::kThumbnailBytes);
  int32_t result = oz::makeThumbnail(thumbnail.data(), oz::PictureRows::topDown(rgb.data(), w), oz::kThumbnailWidth,
                                     oz::kThumbnailHeight, w, h);
  if (result != 0) {
    std::fprintf(stderr, "write_jpeg_fixture: thumbnail result %d\n", int(result));
    return 1;
  }

  std::FILE* f = std::fopen(out.c_str(), "wb");
  if (f == nullptr) {
    std::perror(out.c_str());
    return 1;
  }
  result = oz::writeJpegFile(f, oz::PictureRows::topDown(rgb.data(), w), w, h, thumbnail.data(), header.data(), 90);
  // The file is closed in every case, but the closing error takes the place of the result only if
  // the writer itself succeeded, so its own code is not lost.
  if (std::fclose(f) != 0 && result == 0) result = 12;
  if (result != 0) {
    std::fprintf(stderr, "write_jpeg_fixture: writer result %d\n", int(result));
    return 1;
  }
  // The side files come last, after the JPEG has been written and closed without error.
  const std::string ppmHead = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
  if (!writeWhole(out + ".header", "", header) || !writeWhole(out + ".ppm", ppmHead, rgb)) {
    std::fprintf(stderr, "write_jpeg_fixture: cannot write the side files\n");
    return 1;
  }
  return 0;
}
