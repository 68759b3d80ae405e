// The reconstruction driver with the library's own settings for a JPEG file, the
// interpolation, the mosaic's orientation and the channel exchange alone, on the mosaic of a photo-like scene at three
// picture sizes; next to them, in the same run, the shared baselines (support/baselines.hpp): a plain copy of the
// picture and libjpeg-turbo compressing it at quality 90, against which the whole
// reconstruction is budgeted (at most twice its time).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "baselines.hpp"
#include "ozimage.h"
#include "reconstruct/reconstruction_driver.hpp"
#include "reconstruct/stage_forms.hpp"
#include "reconstruct/stages.hpp"

namespace {

using Bytes = std::vector<uint8_t>;
using oz::bench::countPixels;
using oz::bench::Scene;
using oz::bench::sceneOf;

// Includes restoring the mosaic, which the driver changes in place (a copy of a third of
// the baseline's bytes).
void runDriver(benchmark::State& state, const oz::ReconstructOptions& options) {
  const Scene& s = sceneOf(state);
  Bytes mosaic(s.mosaic.size());
  Bytes picture(s.rgb.size());
  for (auto _ : state) {
    std::memcpy(mosaic.data(), s.mosaic.data(), mosaic.size());
    const int32_t result = oz::reconstructPicture(mosaic.data(), picture.data(), options);
    if (result != 0) state.SkipWithError("reconstruction failed");
    benchmark::ClobberMemory();
  }
  countPixels(state, s);
}

// The library's setting for a JPEG file: every stage on, tone curve 2.
void BM_DriverReconstruct(benchmark::State& state) {
  const Scene& s = sceneOf(state);
  runDriver(state, oz::conversionOptions(s.width, s.height, 0, false));
}
// The stages before the chroma noise reduction with the library's setting: orientation,
// noise filter, level stretch, interpolation and colour matrix (mosaic restored as above).
void BM_ReconstructFront(benchmark::State& state) {
  const Scene& s = sceneOf(state);
  const oz::ReconstructOptions options = oz::conversionOptions(s.width, s.height, 0, false);
  Bytes mosaic(s.mosaic.size());
  Bytes picture(s.rgb.size());
  for (auto _ : state) {
    std::memcpy(mosaic.data(), s.mosaic.data(), mosaic.size());
    if (oz::reconstructFront(mosaic.data(), picture.data(), options) != 0) state.SkipWithError("reconstruction failed");
    benchmark::ClobberMemory();
  }
  countPixels(state, s);
}
// The driver's own share: orientation, interpolation, interleaving and the final flip, with
// the noise filter, the colour stages and the chroma noise reduction off.
void BM_DriverOwnSteps(benchmark::State& state) {
  const Scene& s = sceneOf(state);
  oz::ReconstructOptions options = oz::conversionOptions(s.width, s.height, 0, false);
  options.noiseFilter = options.colourWork = options.chromaDenoise = false;
  runDriver(state, options);
}

void BM_DriverDemosaic(benchmark::State& state) {
  const Scene& s = sceneOf(state);
  Bytes planes(s.rgb.size());
  for (auto _ : state) {
    if (ifn_demosaic(planes.data(), s.mosaic.data(), 80, s.width, s.height) != 0)
      state.SkipWithError("interpolation failed");
    benchmark::ClobberMemory();
  }
  countPixels(state, s);
}

// The orientation of the library's setting (flip top to bottom, then one column left):
// in one pass as the driver runs it, and as the two steps one after the other.
void BM_OrientMosaic(benchmark::State& state) {
  const Scene& s = sceneOf(state);
  Bytes mosaic = s.mosaic;
  for (auto _ : state) {
    oz::raster::flipAndShiftColumnLeft(mosaic.data(), s.width, s.height);
    benchmark::ClobberMemory();
  }
  countPixels(state, s);
}
void BM_OrientMosaicTwoSteps(benchmark::State& state) {
  const Scene& s = sceneOf(state);
  Bytes mosaic = s.mosaic;
  for (auto _ : state) {
    ifileflip(mosaic.data(), s.width, s.height, 0);
    ifn_shift_mosaic(mosaic.data(), s.width, s.height, 1);
    benchmark::ClobberMemory();
  }
  countPixels(state, s);
}

// The channel exchange of a picture bound for a BMP file, in the process's form and in
// the SSE2 form that the 32-bit Windows build runs.
void swapRedBlue(benchmark::State& state, oz::VectorForm form) {
  const Scene& s = sceneOf(state);
  Bytes picture = s.rgb;
  for (auto _ : state) {
    oz::raster::swapRedBlueIn(form, picture.data(), s.width, s.height);
    benchmark::ClobberMemory();
  }
  countPixels(state, s);
}
void BM_SwapRedBlue(benchmark::State& state) { swapRedBlue(state, oz::chosenVectorForm()); }
void BM_SwapRedBlue_Sse2Form(benchmark::State& state) { swapRedBlue(state, oz::VectorForm::kSse2); }

BENCHMARK(BM_DriverReconstruct)->Apply(oz::bench::pictureSizes);
BENCHMARK(BM_DriverOwnSteps)->Apply(oz::bench::pictureSizes);
BENCHMARK(BM_ReconstructFront)->Apply(oz::bench::pictureSizes);
BENCHMARK(BM_DriverDemosaic)->Apply(oz::bench::pictureSizes);
BENCHMARK(BM_OrientMosaic)->Apply(oz::bench::pictureSizes);
BENCHMARK(BM_OrientMosaicTwoSteps)->Apply(oz::bench::pictureSizes);
BENCHMARK(BM_SwapRedBlue)->Apply(oz::bench::pictureSizes);
BENCHMARK(BM_SwapRedBlue_Sse2Form)->Apply(oz::bench::pictureSizes);

}  // namespace
