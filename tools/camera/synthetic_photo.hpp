// A photo-like test picture made from a seed: smooth colour gradients, bright patches, a
// dark bar with hard edges and fine texture, with a little deterministic noise. Tests,
// benchmarks and the cross-build check all use it, so they see the same kind of scene.
#pragma once

#include <cstdint>
#include <vector>

namespace oz::camera {

// width x height pixels, R,G,B interleaved, top row first.
std::vector<uint8_t> syntheticPhoto(uint16_t width, uint16_t height, uint32_t seed);

}  // namespace oz::camera
