// Speed of three kernels of the chroma noise reduction, each in every form, on the shared
// photo-like scene at the three picture sizes, as the stage runs them: the forward
// transform into the brightness and two colour-difference planes, the closing and opening
// of both colour-difference planes, and the inverse transform of the three planes back into
// a picture. Their figures are read against the same run's BM_Baseline_JpegQuality90 and
// BM_ChromaDenoise.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "baselines.hpp"
#include "reconstruct/chroma_parts.hpp"

namespace {

using oz::VectorForm;
using oz::bench::Scene;
using Bytes = std::vector<uint8_t>;

// The scene's planes as the stage has them when the kernels run.
struct Planes {
  explicit Planes(const Scene& s)
      : pixels(std::size_t(s.width) * std::size_t(s.height)),
        l(pixels),
        d1(pixels),
        d2(pixels),
        work(pixels),
        picture(3 * pixels) {
    oz::chroma::lumaChromaPlanes(VectorForm::kPlain, l.data(), d1.data(), d2.data(), s.rgb.data(), pixels);
  }
  std::size_t pixels;
  Bytes l, d1, d2, work, picture;
};

bool formRuns(benchmark::State& state, VectorForm form) {
  if (oz::processorRuns(form)) return true;
  state.SkipWithError("form not available on this processor");
  return false;
}

void toPlanes(benchmark::State& state, VectorForm form) {
  if (!formRuns(state, form)) return;
  const Scene& s = oz::bench::sceneOf(state);
  Planes p(s);
  for (auto _ : state) {
    oz::chroma::lumaChromaPlanes(form, p.l.data(), p.d1.data(), p.d2.data(), s.rgb.data(), p.pixels);
    benchmark::ClobberMemory();
  }
  oz::bench::countPixels(state, s);
}

void fromThreePlanes(benchmark::State& state, VectorForm form) {
  if (!formRuns(state, form)) return;
  const Scene& s = oz::bench::sceneOf(state);
  Planes p(s);
  for (auto _ : state) {
    oz::chroma::pictureFromPlanes(form, p.picture.data(), p.l.data(), p.d1.data(), p.d2.data(), p.pixels);
    benchmark::ClobberMemory();
  }
  oz::bench::countPixels(state, s);
}

// Both planes, as the stage does. Passes after the first see planes already closed and
// opened; the work, minima and maxima without a branch, does not depend on the values.
void closeThenOpen(benchmark::State& state, VectorForm form) {
  if (!formRuns(state, form)) return;
  const Scene& s = oz::bench::sceneOf(state);
  Planes p(s);
  for (auto _ : state) {
    oz::chroma::closeThenOpen(form, p.d1.data(), p.work.data(), s.width, s.height);
    oz::chroma::closeThenOpen(form, p.d2.data(), p.work.data(), s.width, s.height);
    benchmark::ClobberMemory();
  }
  oz::bench::countPixels(state, s);
}

void BM_ChromaToPlanes_Plain(benchmark::State& state) { toPlanes(state, VectorForm::kPlain); }
void BM_ChromaToPlanes_Sse2(benchmark::State& state) { toPlanes(state, VectorForm::kSse2); }
void BM_ChromaToPlanes_Avx2(benchmark::State& state) { toPlanes(state, VectorForm::kAvx2); }
void BM_ChromaFromThreePlanes_Plain(benchmark::State& state) { fromThreePlanes(state, VectorForm::kPlain); }
void BM_ChromaFromThreePlanes_Sse2(benchmark::State& state) { fromThreePlanes(state, VectorForm::kSse2); }
void BM_ChromaFromThreePlanes_Avx2(benchmark::State& state) { fromThreePlanes(state, VectorForm::kAvx2); }
void BM_ChromaCloseOpen_Plain(benchmark::State& state) { closeThenOpen(state, VectorForm::kPlain); }
void BM_ChromaCloseOpen_Sse2(benchmark::State& state) { closeThenOpen(state, VectorForm::kSse2); }
void BM_ChromaCloseOpen_Avx2(benchmark::State& state) { closeThenOpen(state, VectorForm::kAvx2); }

BENCHMARK(BM_ChromaToPlanes_Plain)->Apply(oz::bench::pictureSizes);
BENCHMARK(BM_ChromaToPlanes_Sse2)->Apply(oz::bench::pictureSizes);
BENCHMARK(BM_ChromaToPlanes_Avx2)->Apply(oz::bench::pictureSizes);
BENCHMARK(BM_ChromaFromThreePlanes_Plain)->Apply(oz::bench::pictureSizes);
BENCHMARK(BM_ChromaFromThreePlanes_Sse2)->Apply(oz::bench::pictureSizes);
BENCHMARK(BM_ChromaFromThreePlanes_Avx2)->Apply(oz::bench::pictureSizes);
BENCHMARK(BM_ChromaCloseOpen_Plain)->Apply(oz::bench::pictureSizes);
BENCHMARK(BM_ChromaCloseOpen_Sse2)->Apply(oz::bench::pictureSizes);
BENCHMARK(BM_ChromaCloseOpen_Avx2)->Apply(oz::bench::pictureSizes);

}  // namespace
