// Decoding a full camera picture (640 x 480, photo-like content from the camera-side
// encoder), next to a baseline measured in the same run: copying the compressed data and
// writing the mosaic once, the least any decoder must do (named so that a filter on
// "Decode" shows both).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "decode/raw_decoder.hpp"
#include "mosaic_encoder.hpp"

namespace {

constexpr uint16_t kWidth = 640;
constexpr uint16_t kHeight = 480;

struct Fixture {
  oz::camera::EncodedMosaic encoded;
  oz::SegmentLengths lengths{};

  Fixture() {
    std::vector<uint8_t> mosaic(std::size_t(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const double v = 128 + 60 * std::sin(x / 23.0) * std::cos(y / 17.0) + ((x * 7 + y * 13) % 11) - 5;
        mosaic[std::size_t(y) * kWidth + std::size_t(x)] = uint8_t(v);
      }
    }
    encoded = oz::camera::encodeMosaic(mosaic.data(), kWidth, kHeight);
    for (std::size_t s = 0; s < 4; ++s) lengths.bytes[s] = encoded.segmentBytes[s];
  }
};

const Fixture& fixture() {
  static const Fixture f;
  return f;
}

void BM_DecodeCopyBaseline(benchmark::State& state) {
  const Fixture& f = fixture();
  std::vector<uint8_t> copy(f.encoded.data.size());
  std::vector<uint8_t> mosaic(std::size_t(kWidth) * kHeight);
  for (auto _ : state) {
    std::memcpy(copy.data(), f.encoded.data.data(), copy.size());
    std::memset(mosaic.data(), copy[0], mosaic.size());
    benchmark::DoNotOptimize(mosaic.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * int64_t(mosaic.size()));
}
BENCHMARK(BM_DecodeCopyBaseline);

void BM_DecodeMosaic(benchmark::State& state) {
  const Fixture& f = fixture();
  std::vector<uint8_t> mosaic(std::size_t(kWidth) * kHeight);
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        oz::decodeMosaic(mosaic.data(), f.encoded.data.data(), f.encoded.data.size(), f.lengths, kWidth, kHeight));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * int64_t(mosaic.size()));
}
BENCHMARK(BM_DecodeMosaic);

}  // namespace
