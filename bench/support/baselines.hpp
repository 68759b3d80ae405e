// What every benchmark of this program is measured against, registered once: a plain copy
// of a picture's bytes and libjpeg-turbo compressing the same RGB picture at quality 90
// (BM_Baseline_CopyPicture, BM_Baseline_JpegQuality90, at the three picture sizes). The
// photo-like test scene is shared too, so that every figure is about the same input.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace oz::bench {

struct Scene {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> rgb;     // the photo, R,G,B, top row first
  std::vector<uint8_t> mosaic;  // as the decoder delivers it
};

// Made once per size and kept for the whole run.
const Scene& sceneOfSize(int32_t width, int32_t height);
inline const Scene& sceneOf(const benchmark::State& state) {
  return sceneOfSize(int32_t(state.range(0)), int32_t(state.range(1)));
}

// The three sizes every stage is measured at: the camera's, and two larger ones.
void pictureSizes(benchmark::internal::Benchmark* b);

// One quality-90 compression into memory with the library's defaults; returns its size.
unsigned long compressJpegQuality90(const uint8_t* rgb, int32_t width, int32_t height);

void countPixels(benchmark::State& state, const Scene& scene);

}  // namespace oz::bench
