// Speed of the chroma noise reduction (run 10, threshold 15) and of the colour and tone
// adjustment with the picture-conversion arguments (sharpening 12, saturation 15) on the
// shared photo-like scene at the three picture sizes: the export in the process's form, its
// SSE2 form (the only one of the 32-bit Windows build), and the driver's call, which puts
// each row through tone curve 2 as well (to set against BM_AdjustImage + BM_ToneCurve), and
// the scene with black and white areas in both forms; and
// the chroma stage's two largest parts alone (the combined edge map, the edge-stopped
// averaging of both colour-difference planes) on the planes the stage gives them for that
// scene, in the process's form and in the SSE2 form. Their baselines, a copy of the
// picture's bytes and libjpeg-turbo compressing the same picture at quality 90, are the
// shared BM_Baseline_* of this program, measured in the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "baselines.hpp"
#include "ozimage.h"
#include "reconstruct/chroma_parts.hpp"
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

// The planes the chroma stage hands to its edge map and its averaging for one scene: L and
// the closed and opened D1, D2, and their combined edge map. Made once per size.
struct ChromaPlanes {
  std::vector<uint8_t> l, d1, d2, edges;
};

const ChromaPlanes& chromaPlanesOf(const Scene& s) {
  static std::map<std::pair<int32_t, int32_t>, ChromaPlanes> made;
  ChromaPlanes& c = made[{s.width, s.height}];
  if (c.l.empty()) {
    const std::size_t pixels = std::size_t(s.width) * std::size_t(s.height);
    const oz::VectorForm form = oz::chosenVectorForm();
    c.l.resize(pixels), c.d1.resize(pixels), c.d2.resize(pixels), c.edges.resize(pixels);
    std::vector<uint8_t> work(pixels);
    oz::chroma::lumaChromaPlanes(form, c.l.data(), c.d1.data(), c.d2.data(), s.rgb.data(), pixels);
    oz::chroma::closeThenOpen(form, c.d1.data(), work.data(), s.width, s.height);
    oz::chroma::closeThenOpen(form, c.d2.data(), work.data(), s.width, s.height);
    oz::chroma::combinedEdgeMap(form, c.edges.data(), c.l.data(), c.d1.data(), c.d2.data(), s.width, s.height);
  }
  return c;
}

void edgeMapInForm(benchmark::State& state, oz::VectorForm form) {
  const Scene& s = sceneOf(state);
  const ChromaPlanes& c = chromaPlanesOf(s);
  std::vector<uint8_t> edges(c.l.size());
  for (auto _ : state) {
    oz::chroma::combinedEdgeMap(form, edges.data(), c.l.data(), c.d1.data(), c.d2.data(), s.width, s.height);
    benchmark::ClobberMemory();
  }
  oz::bench::countPixels(state, s);
}

void averageInForm(benchmark::State& state, oz::VectorForm form) {
  const Scene& s = sceneOf(state);
  const ChromaPlanes& c = chromaPlanesOf(s);
  std::vector<uint8_t> out1(c.l.size()), out2(c.l.size());
  uint8_t* const destinations[2] = {out1.data(), out2.data()};
  const uint8_t* const sources[2] = {c.d1.data(), c.d2.data()};
  for (auto _ : state) {
    oz::chroma::edgeStopAverage(form, destinations, sources, 2, c.edges.data(), 15, 10, s.width, s.height);
    benchmark::ClobberMemory();
  }
  oz::bench::countPixels(state, s);
}

void BM_ChromaEdgeMap(benchmark::State& state) { edgeMapInForm(state, oz::chosenVectorForm()); }
void BM_ChromaEdgeMap_Sse2Form(benchmark::State& state) { edgeMapInForm(state, oz::VectorForm::kSse2); }
void BM_ChromaEdgeStopAverage(benchmark::State& state) { averageInForm(state, oz::chosenVectorForm()); }
void BM_ChromaEdgeStopAverage_Sse2Form(benchmark::State& state) { averageInForm(state, oz::VectorForm::kSse2); }

// The stage as the pipeline runs it: in place, in a sliding window of rows; the third
// argument is the rows the window brings in each time it slides (0: the stage's own; 100000:
// the whole picture in one window; 57 at 640 x 480: the window the pipeline has there, the
// tallest that fits in the spent mosaic), so that heights can be compared in one run.
void BM_ChromaDenoiseInPlace(benchmark::State& state) {
  const Scene& s = sceneOf(state);
  const int32_t band = state.range(2) > 0 ? int32_t(state.range(2)) : oz::chroma::kChromaBandRows;
  // Lent as the pipeline lends it, the spent mosaic (a byte a pixel), where the window fits
  // there; else as much as the stage takes of its own.
  std::size_t bytes = 0;
  oz::chroma::chromaWorkBytes(10, s.width, s.height, band, &bytes);
  const std::size_t mosaic = std::size_t(s.width) * std::size_t(s.height);
  std::vector<uint8_t> picture = s.rgb, work(std::max(bytes, mosaic));
  for (auto _ : state) {
    state.PauseTiming();
    picture = s.rgb;
    state.ResumeTiming();
    if (oz::chroma::chromaDenoiseIn(oz::chosenVectorForm(), picture.data(), picture.data(), 10, 15, s.width, s.height,
                                    {work.data(), work.size()}, band) != 0)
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

// The scene with a quarter of its rows black and an eighth white, as in under- and
// over-exposed parts of a photo: greys are where the adjustment's conversions are in doubt.
void adjustGreyAreasInForm(benchmark::State& state, oz::VectorForm form) {
  if (!oz::processorRuns(form)) {
    state.SkipWithError("the processor does not run this form");
    return;
  }
  const Scene& s = sceneOf(state);
  std::vector<uint8_t> source = s.rgb, destination(s.rgb.size());
  const std::size_t row = std::size_t(s.width) * 3, height = std::size_t(s.height);
  std::fill(source.begin(), source.begin() + std::ptrdiff_t(row * (height / 4)), uint8_t(0));
  std::fill(source.end() - std::ptrdiff_t(row * (height / 8)), source.end(), uint8_t(255));
  for (auto _ : state) {
    if (oz::adjust::adjustImageIn(form, destination.data(), source.data(), s.width, s.height, 0, 0, 0, 12, 15, 0, 0,
                                  nullptr) != 0)
      state.SkipWithError("no memory");
    benchmark::ClobberMemory();
  }
  oz::bench::countPixels(state, s);
}

void BM_AdjustImageGreyAreas(benchmark::State& state) { adjustGreyAreasInForm(state, oz::chosenVectorForm()); }
void BM_AdjustImageGreyAreas_Sse2Form(benchmark::State& state) { adjustGreyAreasInForm(state, oz::VectorForm::kSse2); }

void BM_AdjustImageWithToneCurve(benchmark::State& state) {
  const oz::tone::CurvePairs curve = oz::tone::curvePairsFor(2);
  adjustInForm(state, oz::chosenVectorForm(), curve.get());
}

BENCHMARK(BM_ChromaDenoise)->Apply(oz::bench::pictureSizes);
BENCHMARK(BM_ChromaEdgeMap)->Apply(oz::bench::pictureSizes);
BENCHMARK(BM_ChromaEdgeMap_Sse2Form)->Apply(oz::bench::pictureSizes);
BENCHMARK(BM_ChromaEdgeStopAverage)->Apply(oz::bench::pictureSizes);
BENCHMARK(BM_ChromaEdgeStopAverage_Sse2Form)->Apply(oz::bench::pictureSizes);
BENCHMARK(BM_ChromaDenoiseInPlace)
    ->ArgsProduct({{640}, {480}, {0, 57, 100000}})
    ->ArgsProduct({{1600}, {1200}, {0, 100000}})
    ->ArgsProduct({{4000}, {3000}, {0, 100000}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AdjustImage)->Apply(oz::bench::pictureSizes);
BENCHMARK(BM_AdjustImage_Sse2Form)->Apply(oz::bench::pictureSizes);
BENCHMARK(BM_AdjustImageWithToneCurve)->Apply(oz::bench::pictureSizes);
BENCHMARK(BM_AdjustImageGreyAreas)->Apply(oz::bench::pictureSizes);
BENCHMARK(BM_AdjustImageGreyAreas_Sse2Form)->Apply(oz::bench::pictureSizes);

}  // namespace
