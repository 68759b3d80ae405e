// 3 x 3 closing and opening of a byte plane (ifn_close3, ifn_open3, and the chroma stage's
// closeThenOpen).
//
// A closing replaces the interior (rows 1..h-2, columns 1..w-2) by the 3 x 3 minimum of the
// 3 x 3 maximum, an opening by the maximum of the minimum. Each pass reads the whole result
// of the pass before it, whose outermost line on every side holds the plane's unfiltered
// values, so the plane's outermost line never changes. Planes with fewer than 3 rows or
// columns have no interior and are returned unchanged.
//
// The passes run together down the plane as a wavefront: at step k the first pass makes
// its row k, the second its row k - 1, and so on, each from the three rows around it of the
// pass before, which that pass has just finished. The passes' results alternate between
// the plane itself and a ring of work rows (a pass's row k lands in ring row k mod 8), and
// a row is overwritten only once no later pass will read it: pass s + 2 writes row k - s - 2
// of the buffer that pass s + 1 has just read for the last time, and pass s + 1 writes row
// k - s - 1 after pass s has read it for the last time. So all the passes together make
// the bytes of the passes one after the other, over a few rows that stay in the cache,
// and need only eight rows of work memory. The outermost rows of every pass's result are
// the plane's own, read from it; the outermost columns are copied into every row made.
//
// The row kernel goes site by site in the plain form; morphology_rows.inc makes 16 sites at
// a time in the SSE2 form and 32 in the AVX2 form.
#include <immintrin.h>

#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <new>

#include "reconstruct/chroma_parts.hpp"
#include "reconstruct/raster_size.hpp"
#include "reconstruct/stages.hpp"
#include "reconstruct/vector_ops.hpp"

namespace oz::chroma {
namespace {

constexpr int32_t kRingRows = 8;  // a power of two

// The wavefront of `count` passes over a plane `height` rows high ends before this step.
int64_t wavefrontSteps(int32_t height, int count) { return int64_t(height) - 1 + count - 1; }

namespace plain {

template <bool kMaximum>
uint8_t pick(uint8_t a, uint8_t b) {
  return kMaximum ? (a > b ? a : b) : (a < b ? a : b);
}

template <bool kMaximum>
void extremeRow(uint8_t* out, const uint8_t* above, const uint8_t* here, const uint8_t* below, int32_t width) {
  out[0] = here[0];
  out[width - 1] = here[width - 1];
  for (int32_t c = 1; c + 1 < width; ++c) {
    uint8_t e = here[c];
    for (const uint8_t* row : {above, here, below})
      e = pick<kMaximum>(pick<kMaximum>(e, row[c - 1]), pick<kMaximum>(row[c], row[c + 1]));
    out[c] = e;
  }
}

}  // namespace plain

namespace sse2 {

using Ops = oz::Sse2Ops;
constexpr int32_t kLanes = 16;

#include "reconstruct/morphology_rows.inc"

}  // namespace sse2

#if OZ_HAS_AVX2_FORM
OZ_BEGIN_AVX2_FUNCTIONS

namespace avx2 {

using Ops = oz::Avx2Ops;
constexpr int32_t kLanes = 32;

#include "reconstruct/morphology_rows.inc"

}  // namespace avx2

OZ_END_AVX2_FUNCTIONS
#endif

using RowPass = void (*)(uint8_t* out, const uint8_t* above, const uint8_t* here, const uint8_t* below, int32_t width);

struct Passes {
  RowPass maximum, minimum;
};

Passes passesOf(Form form) {
#if OZ_HAS_AVX2_FORM
  if (form == Form::kAvx2) return {avx2::extremeRow<true>, avx2::extremeRow<false>};
#endif
  if (form == Form::kSse2) return {sse2::extremeRow<true>, sse2::extremeRow<false>};
  return {plain::extremeRow<true>, plain::extremeRow<false>};
}

// Steps [fromStep, toStep) of `count` passes (an even number, so that the last one writes
// the plane) as the wavefront described above, on a plane `height` rows high whose row r is
// at plane + (r - top) x width; `work` holds min(height, kRingRows) rows. A caller may run
// the steps a few at a time: between calls the ring and the plane hold all the state.
void runPasses(const RowPass* passes, int count, uint8_t* plane, int64_t top, uint8_t* work, int32_t width,
               int32_t height, int64_t fromStep, int64_t toStep) {
  if (width < 3 || height < 3) return;
  const std::size_t w = std::size_t(width);
  // Lower planes have a work row for every row.
  const uint32_t ringMask = height < kRingRows ? ~0u : uint32_t(kRingRows - 1);
  const auto planeRow = [&](int32_t r) { return plane + std::ptrdiff_t(r - top) * std::ptrdiff_t(w); };
  const auto workRow = [&](int32_t r) {
    return r == 0 || r == height - 1 ? planeRow(r) : work + std::size_t(uint32_t(r) & ringMask) * w;
  };
  for (int64_t step = fromStep < 1 ? 1 : fromStep; step < toStep && step < wavefrontSteps(height, count); ++step) {
    for (int s = 0; s < count; ++s) {
      if (step - s < 1 || step - s > height - 2) continue;
      const int32_t r = int32_t(step - s);
      if (s % 2 == 0) {
        passes[s](workRow(r), planeRow(r - 1), planeRow(r), planeRow(r + 1), width);
      } else {
        passes[s](planeRow(r), workRow(r - 1), workRow(r), workRow(r + 1), width);
      }
    }
  }
}

template <bool kClosing>
int32_t morphWithOwnWork(uint8_t* plane, int32_t width, int32_t height) {
  if (width < 3 || height < 3) return OZIMAGE_OK;
  std::size_t bytes;
  if (!oz::rasterBytes(width, height < kRingRows ? height : kRingRows, 1, &bytes)) return OZIMAGE_NO_MEMORY;
  std::unique_ptr<uint8_t[]> work(new (std::nothrow) uint8_t[bytes]);
  if (!work) return OZIMAGE_NO_MEMORY;
  const Passes p = passesOf(oz::chosenVectorForm());
  const RowPass passes[2] = {kClosing ? p.maximum : p.minimum, kClosing ? p.minimum : p.maximum};
  runPasses(passes, 2, plane, 0, work.get(), width, height, 1, wavefrontSteps(height, 2));
  return OZIMAGE_OK;
}

}  // namespace

int64_t closeThenOpenEnd(int32_t height) { return wavefrontSteps(height, 4); }

void closeThenOpenSteps(Form form, uint8_t* plane, int64_t top, uint8_t* work, int32_t width, int32_t height,
                        int64_t fromStep, int64_t toStep) {
  const Passes p = passesOf(form);
  const RowPass passes[4] = {p.maximum, p.minimum, p.minimum, p.maximum};
  runPasses(passes, 4, plane, top, work, width, height, fromStep, toStep);
}

void closeThenOpen(Form form, uint8_t* plane, uint8_t* work, int32_t width, int32_t height) {
  closeThenOpenSteps(form, plane, 0, work, width, height, 1, closeThenOpenEnd(height));
}

}  // namespace oz::chroma

int32_t ifn_open3(uint8_t* plane, int32_t width, int32_t height) {
  return oz::chroma::morphWithOwnWork<false>(plane, width, height);
}

int32_t ifn_close3(uint8_t* plane, int32_t width, int32_t height) {
  return oz::chroma::morphWithOwnWork<true>(plane, width, height);
}
