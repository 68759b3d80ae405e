// The camera's half of a picture: sampling a photo through the colour filter and
// compressing the mosaic the way the camera does, into the four segments the raw decoder
// reads. The encoder predicts from the values the decoder will reconstruct, so the
// reconstruction it reports is exactly what the decoder makes of its output.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace oz::camera {

// `rgb`: width x height pixels, R,G,B interleaved, top row first. Returns the mosaic in
// the decoder's layout: even rows G R G R ..., odd rows B G B G ..., each site taking its
// own channel of the photo.
std::vector<uint8_t> sampleMosaic(const uint8_t* rgb, uint16_t width, uint16_t height);

struct EncodedMosaic {
  std::vector<uint8_t> data;               // the four segments back to back, segment 0 first
  std::array<uint32_t, 4> segmentBytes{};  // their lengths
  std::vector<uint8_t> reconstruction;     // width x height: what the decoder will deliver
};

// `mosaic`: width x height bytes. Sizes too small for a plane (width or height below 2)
// give empty segments; sites no plane covers (odd sizes) reconstruct as 0.
EncodedMosaic encodeMosaic(const uint8_t* mosaic, uint16_t width, uint16_t height);

}  // namespace oz::camera
