// Speed of the chroma noise reduction (run 10, threshold 15) and of the colour and tone
// adjustment with the picture-conversion arguments (sharpening 12, saturation 15) on the
// shared photo-like scene at the three picture sizes. Their baselines, a copy of the
// picture's bytes and libjpeg-turbo compressing the same picture at quality 90, are the
// shared BM_Baseline_* of this program, measured in the same run.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "baselines.hpp"
#include "ozimage.h"
#include "reconstruct/stages.hpp"

namespace {

using oz::bench::Scene;
using oz::bench::sceneOf;

void BM_ChromaDenoise(benchmark::State& state) {
  const Scene& s = sceneOf(state);
  std::vector<uint8_t> destination(s.rgb.size());
  for (auto _ : state) {
    if (ifn_chroma_denoise(destination.data(), s.rgb.data(), 10, 15, s.width, s.height) != 0)
      state.SkipWithError("no memory");
    benchmark::ClobberMemory();
  }
  oz::bench::countPixels(state, s);
}

void BM_AdjustImage(benchmark::State& state) {
  const Scene& s = sceneOf(state);
  std::vector<uint8_t> source = s.rgb, destination(s.rgb.size());
  for (auto _ : state) {
    if (ifn_adjust_image(destination.data(), source.data(), s.width, s.height, 0, 0, 0, 12, 15, 0, 0) != 0)
      state.SkipWithError("no memory");
    benchmark::ClobberMemory();
  }
  oz::bench::countPixels(state, s);
}

BENCHMARK(BM_ChromaDenoise)->Apply(oz::bench::pictureSizes);
BENCHMARK(BM_AdjustImage)->Apply(oz::bench::pictureSizes);

}  // namespace
