// Decoding a whole camera picture (the shared photo-like scene at the three sizes, through
// the camera-side encoder), next to a baseline measured in the same run: copying the
// compressed data and writing the mosaic once, the least any decoder must do (named so
// that a filter on "Decode" shows both).
#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "baselines.hpp"
#include "decode/raw_decoder.hpp"
#include "mosaic_encoder.hpp"

namespace {

struct Encoded {
  oz::camera::EncodedMosaic encoded;
  oz::SegmentLengths lengths{};
};

const Encoded& encodedScene(const oz::bench::Scene& scene) {
  static std::map<std::pair<int32_t, int32_t>, Encoded> made;
  Encoded& e = made[{scene.width, scene.height}];
  if (e.encoded.data.empty()) {
    e.encoded = oz::camera::encodeMosaic(scene.mosaic.data(), uint16_t(scene.width), uint16_t(scene.height));
    for (std::size_t s = 0; s < 4; ++s) e.lengths.bytes[s] = e.encoded.segmentBytes[s];
  }
  return e;
}

void BM_DecodeCopyBaseline(benchmark::State& state) {
  const oz::bench::Scene& scene = oz::bench::sceneOf(state);
  const Encoded& e = encodedScene(scene);
  std::vector<uint8_t> copy(e.encoded.data.size());
  std::vector<uint8_t> mosaic(scene.mosaic.size());
  for (auto _ : state) {
    std::memcpy(copy.data(), e.encoded.data.data(), copy.size());
    std::memset(mosaic.data(), copy[0], mosaic.size());
    benchmark::DoNotOptimize(mosaic.data());
    benchmark::ClobberMemory();
  }
  oz::bench::countPixels(state, scene);
}
BENCHMARK(BM_DecodeCopyBaseline)->Apply(oz::bench::pictureSizes);

void BM_DecodeMosaic(benchmark::State& state) {
  const oz::bench::Scene& scene = oz::bench::sceneOf(state);
  const Encoded& e = encodedScene(scene);
  std::vector<uint8_t> mosaic(scene.mosaic.size());
  for (auto _ : state) {
    benchmark::DoNotOptimize(oz::decodeMosaic(mosaic.data(), e.encoded.data.data(), e.encoded.data.size(), e.lengths,
                                              scene.width, scene.height));
    benchmark::ClobberMemory();
  }
  oz::bench::countPixels(state, scene);
}
BENCHMARK(BM_DecodeMosaic)->Apply(oz::bench::pictureSizes);

}  // namespace
