// Speed of the chroma noise reduction (run 10, threshold 15) and of the colour and tone
// adjustment with the picture-conversion arguments (sharpening 12, saturation 15) on the
// shared photo-like scene at the three picture sizes: the export in the process's form, its
// SSE2 form (the only one of the 32-bit Windows build), and the driver's call, which puts
// each row through tone curve 2 as well (to set against BM_AdjustImage + BM_ToneCurve). Their baselines, a copy of the
// picture's bytes and libjpeg-turbo compressing the same picture at quality 90, are the
// shared BM_Baseline_* of this program, measured in the same run.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "baselines.hpp"
#include "ozimage.h"
#include "reconstruct/stage_forms.hpp"
#include "reconstruct/stages.hpp"
#include "reconstruct/tone_curve.hpp"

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

void adjustInForm(benchmark::State& state, oz::VectorForm form, const uint16_t* toneCurve) {
  if (!oz::processorRuns(form)) {
    state.SkipWithError("the processor does not run this form");
    return;
  }
  const Scene& s = sceneOf(state);
  std::vector<uint8_t> source = s.rgb, destination(s.rgb.size());
  for (auto _ : state) {
    if (oz::adjust::adjustImageIn(form, destination.data(), source.data(), s.width, s.height, 0, 0, 0, 12, 15, 0, 0,
                                  toneCurve) != 0)
      state.SkipWithError("no memory");
    benchmark::ClobberMemory();
  }
  oz::bench::countPixels(state, s);
}

void BM_AdjustImage_Sse2Form(benchmark::State& state) { adjustInForm(state, oz::VectorForm::kSse2, nullptr); }

void BM_AdjustImageWithToneCurve(benchmark::State& state) {
  const oz::tone::CurvePairs curve = oz::tone::curvePairsFor(2);
  adjustInForm(state, oz::chosenVectorForm(), curve.get());
}

BENCHMARK(BM_ChromaDenoise)->Apply(oz::bench::pictureSizes);
BENCHMARK(BM_AdjustImage)->Apply(oz::bench::pictureSizes);
BENCHMARK(BM_AdjustImage_Sse2Form)->Apply(oz::bench::pictureSizes);
BENCHMARK(BM_AdjustImageWithToneCurve)->Apply(oz::bench::pictureSizes);

}  // namespace
