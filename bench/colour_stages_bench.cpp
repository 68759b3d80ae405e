// Speed of the per-site reconstruction stages (mosaic noise filter, level stretch, colour
// matrix, tone curve) at three picture sizes, the colour matrix on the shared scene.
// Baselines in the same run: a memcpy of the bytes each stage walks (the mosaic or the
// picture), and the shared JPEG baseline (BM_Baseline_JpegQuality90) against which the
// whole reconstruction is budgeted.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "baselines.hpp"
#include "reconstruct/stage_forms.hpp"
#include "reconstruct/stages.hpp"

namespace {

using Bytes = std::vector<uint8_t>;

// Smooth gradients with a little noise, like a real exposure: the noise filter's and the
// stretch's data-dependent work sees realistic value spreads.
Bytes syntheticBytes(std::size_t rowBytes, std::size_t rows) {
  Bytes b(rowBytes * rows);
  uint32_t state = 12345;
  for (std::size_t r = 0; r < rows; ++r) {
    for (std::size_t c = 0; c < rowBytes; ++c) {
      state = state * 1664525u + 1013904223u;
      const int base = int((r * 255) / rows + (c * 127) / rowBytes) / 2 + 40;
      b[r * rowBytes + c] = uint8_t(base + int(state >> 29) - 4);
    }
  }
  return b;
}

struct Picture {
  int width, height;
  std::size_t sites() const { return std::size_t(width) * std::size_t(height); }
};

Picture pictureOf(const benchmark::State& state) { return {int(state.range(0)), int(state.range(1))}; }

// The destination starts a cache line past a page boundary offset of the source: copies
// between buffers whose addresses differ by a multiple of 4 KiB run several times slower
// on some processors, which would make the baseline depend on where malloc put them.
void copyBaseline(benchmark::State& state, std::size_t bytes) {
  const Bytes source = syntheticBytes(bytes, 1);
  Bytes destination(bytes + 64);
  for (auto _ : state) {
    std::memcpy(destination.data() + 64, source.data(), bytes);
    benchmark::DoNotOptimize(destination.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

void BM_MemcpyMosaic(benchmark::State& state) { copyBaseline(state, pictureOf(state).sites()); }
void BM_MemcpyPicture(benchmark::State& state) { copyBaseline(state, pictureOf(state).sites() * 3); }

// The SSE2 form is what processors without AVX2 run. Counting, the filter runs as the
// driver runs it, counting its rows for the level stretch as it goes: against the filter
// alone, what the counting adds.
void noiseFilterIn(benchmark::State& state, oz::VectorForm form, bool counting) {
  if (!oz::processorRuns(form)) {
    state.SkipWithError("form not available on this processor");
    return;
  }
  const Picture p = pictureOf(state);
  const Bytes mosaic = syntheticBytes(std::size_t(p.width), std::size_t(p.height));
  Bytes filtered(mosaic.size());
  uint8_t thresholds[kNoiseTableBytes];
  for (auto _ : state) {
    ifn_noise_tables(thresholds, 0);
    if (counting) {
      oz::mosaic::LevelCounts counts(p.width, p.height);
      oz::mosaic::noiseFilterIn(form, filtered.data(), mosaic.data(), thresholds, p.width, p.height, &counts);
      benchmark::DoNotOptimize(&counts);
    } else {
      oz::mosaic::noiseFilterIn(form, filtered.data(), mosaic.data(), thresholds, p.width, p.height);
    }
    benchmark::DoNotOptimize(filtered.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(p.sites()));
}

void BM_NoiseFilterCounting(benchmark::State& state) { noiseFilterIn(state, oz::chosenVectorForm(), true); }
void BM_NoiseFilter(benchmark::State& state) { noiseFilterIn(state, oz::chosenVectorForm(), false); }
void BM_NoiseFilter_Sse2Form(benchmark::State& state) { noiseFilterIn(state, oz::VectorForm::kSse2, false); }

void BM_LevelStretch(benchmark::State& state) {
  const Picture p = pictureOf(state);
  Bytes mosaic = syntheticBytes(std::size_t(p.width), std::size_t(p.height));
  for (auto _ : state) {
    ifn_level_stretch(mosaic.data(), 0.005, 0.02, p.width, p.height);
    benchmark::DoNotOptimize(mosaic.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(p.sites()));
}

// On the shared photo-like scene, whose colours decide how often the estimate leaves an
// output in doubt; the picture is restored, untimed, before every pass. The SSE2 form is
// what processors without AVX2 run.
void matrixOnScene(benchmark::State& state, oz::VectorForm form) {
  if (!oz::processorRuns(form)) {
    state.SkipWithError("form not available on this processor");
    return;
  }
  const oz::bench::Scene& s = oz::bench::sceneOf(state);
  Bytes picture = s.rgb;
  for (auto _ : state) {
    oz::colour::colourMatrixIn(form, picture.data(), ifn_colour_matrix_for_mode(0), s.height, s.width);
    benchmark::DoNotOptimize(picture.data());
    benchmark::ClobberMemory();
    state.PauseTiming();
    std::memcpy(picture.data(), s.rgb.data(), picture.size());
    state.ResumeTiming();
  }
  oz::bench::countPixels(state, s);
}

void BM_ColourMatrix(benchmark::State& state) { matrixOnScene(state, oz::chosenVectorForm()); }
void BM_ColourMatrix_Sse2Form(benchmark::State& state) { matrixOnScene(state, oz::VectorForm::kSse2); }

// The interpolation's bands end as three planes: interleaved alone (as without the matrix),
// and interleaved through the matrix in one pass (as the pipeline runs the matrix), in the
// process's form and the SSE2 form. Against BM_ColourMatrix plus the interleaving alone.
struct ScenePlanes {
  Bytes red, green, blue;
};
ScenePlanes planesOf(const oz::bench::Scene& s) {
  const std::size_t pixels = std::size_t(s.width) * std::size_t(s.height);
  ScenePlanes p{Bytes(pixels), Bytes(pixels), Bytes(pixels)};
  oz::raster::deinterleaveIn(oz::VectorForm::kPlain, s.rgb.data(), p.red.data(), p.green.data(), p.blue.data(), s.width,
                             s.height);
  return p;
}

void interleavePlanes(benchmark::State& state, oz::VectorForm form, bool throughMatrix) {
  if (!oz::processorRuns(form)) {
    state.SkipWithError("form not available on this processor");
    return;
  }
  const oz::bench::Scene& s = oz::bench::sceneOf(state);
  const ScenePlanes p = planesOf(s);
  Bytes picture(s.rgb.size());
  for (auto _ : state) {
    if (throughMatrix)
      oz::colour::interleaveThroughMatrixIn(form, picture.data(), p.red.data(), p.green.data(), p.blue.data(),
                                            ifn_colour_matrix_for_mode(0), s.height, s.width);
    else
      oz::raster::interleaveIn(form, picture.data(), p.red.data(), p.green.data(), p.blue.data(), s.width, s.height);
    benchmark::DoNotOptimize(picture.data());
    benchmark::ClobberMemory();
  }
  oz::bench::countPixels(state, s);
}

void BM_InterleavePlanes(benchmark::State& state) { interleavePlanes(state, oz::chosenVectorForm(), false); }
void BM_InterleaveThroughMatrix(benchmark::State& state) { interleavePlanes(state, oz::chosenVectorForm(), true); }
void BM_InterleaveThroughMatrix_Sse2Form(benchmark::State& state) {
  interleavePlanes(state, oz::VectorForm::kSse2, true);
}

void BM_ToneCurve(benchmark::State& state) {
  const Picture p = pictureOf(state);
  Bytes picture = syntheticBytes(std::size_t(p.width) * 3, std::size_t(p.height));
  for (auto _ : state) {
    ifn_tone_curve(picture.data(), 2, p.width, p.height);
    benchmark::DoNotOptimize(picture.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(p.sites() * 3));
}

// The library's JPEG settings: RGB in, YCbCr with 2 x 2 chroma subsampling, quality 90,
// baseline, accurate integer DCT; into memory so that no disk is timed.
}  // namespace

BENCHMARK(BM_MemcpyMosaic)->Apply(oz::bench::pictureSizes);
BENCHMARK(BM_NoiseFilter)->Apply(oz::bench::pictureSizes);
BENCHMARK(BM_NoiseFilterCounting)->Apply(oz::bench::pictureSizes);
BENCHMARK(BM_NoiseFilter_Sse2Form)->Apply(oz::bench::pictureSizes);
BENCHMARK(BM_LevelStretch)->Apply(oz::bench::pictureSizes);
BENCHMARK(BM_MemcpyPicture)->Apply(oz::bench::pictureSizes);
BENCHMARK(BM_ColourMatrix)->Apply(oz::bench::pictureSizes);
BENCHMARK(BM_ColourMatrix_Sse2Form)->Apply(oz::bench::pictureSizes);
BENCHMARK(BM_InterleavePlanes)->Apply(oz::bench::pictureSizes);
BENCHMARK(BM_InterleaveThroughMatrix)->Apply(oz::bench::pictureSizes);
BENCHMARK(BM_InterleaveThroughMatrix_Sse2Form)->Apply(oz::bench::pictureSizes);
BENCHMARK(BM_ToneCurve)->Apply(oz::bench::pictureSizes);
