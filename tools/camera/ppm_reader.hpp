// Reading the photos the camera tools start from: binary PPM (P6) with 8-bit samples.
// Malformed input is refused with a message that says what is wrong.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace oz::camera {

struct Photo {
  uint16_t width = 0;
  uint16_t height = 0;
  std::vector<uint8_t> rgb;  // R,G,B interleaved, top row first
};

class PpmError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Takes the first picture of the file; anything after its pixels is ignored. Sizes above
// 65535 (a picture header holds 16 bits) and maxvals other than 255 are refused.
Photo parsePpm(const std::vector<uint8_t>& bytes);

}  // namespace oz::camera
