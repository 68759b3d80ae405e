// P6 header parsing: magic, then width, height and maxval as decimal numbers separated by
// white space and comments (from '#' to the end of the line), then exactly one white
// space character before the pixels.
#include "ppm_reader.hpp"

#include <cstddef>
#include <string>

namespace oz::camera {

namespace {

bool isSpace(uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Walks the header with one cursor, so the calls must follow the order of the fields: magic,
// width, height, maxval, pixel start. It refers to the caller's bytes and must not outlive them.
class HeaderScanner {
 public:
  explicit HeaderScanner(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}

  void expectMagic() {
    if (bytes_.size() < 2 || bytes_[0] != 'P' || bytes_[1] != '6') throw PpmError("not a binary PPM file (P6)");
    at_ = 2;
  }

  // A decimal number after white space or comments; at most `limit`.
  uint32_t number(const char* what, uint32_t limit) {
    skipSpaceAndComments();
    if (at_ >= bytes_.size() || bytes_[at_] < '0' || bytes_[at_] > '9') {
      throw PpmError(std::string("PPM header: ") + what + " is missing or not a number");
    }
    uint64_t value = 0;
    while (at_ < bytes_.size() && bytes_[at_] >= '0' && bytes_[at_] <= '9') {
      value = value * 10 + (bytes_[at_++] - '0');
      // Tested after each digit, so a long run of digits is refused before the 64-bit value can
      // overflow: with a limit of 65535, "70000" fails at its fifth digit.
      if (value > limit) throw PpmError(std::string("PPM header: ") + what + " exceeds " + std::to_string(limit));
    }
    return uint32_t(value);
  }

  // Steps over a single character and does not call skipSpaceAndComments, because the first pixel
  // bytes may themselves have the value of a space or '#'.
  std::size_t pixelStart() {
    if (at_ >= bytes_.size() || !isSpace(bytes_[at_])) throw PpmError("PPM header: no white space before the pixels");
    return at_ + 1;
  }

 private:
  void skipSpaceAndComments() {
    while (at_ < bytes_.size()) {
      if (isSpace(bytes_[at_])) {
        // A comment's line end is left for this branch to consume on the next turn.
        ++at_;
      } else if (bytes_[at_] == '#') {
        while (at_ < bytes_.size() && bytes_[at_] != '\n' && bytes_[at_] != '\r') ++at_;
      } else {
        break;
      }
    }
  }

  const std::vector<uint8_t>& bytes_;
  std::size_t at_ = 0;
};

}  // namespace

Photo parsePpm(const std::vector<uint8_t>& bytes) {
  HeaderScanner scanner(bytes);
  scanner.expectMagic();
  Photo photo;
  photo.width = uint16_t(scanner.number("width", 65535));
  photo.height = uint16_t(scanner.number("height", 65535));
  if (photo.width == 0 || photo.height == 0) throw PpmError("PPM header: width and height must not be 0");
  const uint32_t maxval = scanner.number("maxval", 65535);
  if (maxval != 255) throw PpmError("PPM maxval " + std::to_string(maxval) + " is not supported (only 255)");
  const std::size_t start = scanner.pixelStart();
  // Needs 64 bits: 65535 x 65535 x 3 is 12884508675.
  const uint64_t pixelBytes = uint64_t(photo.width) * photo.height * 3;
  // pixelStart found a character before `start`, so the subtraction cannot wrap. The test must
  // precede the copy, whose iterators would otherwise run past the end.
  if (uint64_t(bytes.size() - start) < pixelBytes) {
    throw PpmError("PPM pixel data is truncated: " + std::to_string(bytes.size() - start) + " of " +
                   std::to_string(pixelBytes) + " bytes");
  }
  photo.rgb.assign(bytes.begin() + std::ptrdiff_t(start),
                   bytes.begin() + std::ptrdiff_t(start + std::size_t(pixelBytes)));
  return photo;
}

}  // namespace oz::camera
