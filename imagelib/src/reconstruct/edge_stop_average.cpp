// Edge-stopped averaging of a byte plane along rows and columns (ifn_edge_stop_average).
//
// Each output pixel is the integer mean of its source value and of the values met on four
// walks (up, down, left, right) of at most n steps. A walk tests the edge value of the site
// it stands on against the centre's edge value b before it steps on (it stops when the
// difference exceeds the threshold t), so it always takes the first neighbour and includes
// the site where the edge value changes. A pixel closer than n to a side of the picture takes
// no walk toward that side, so no walk ever leaves the picture, whatever its size; a run
// length of 0 or less, a negative threshold, or a run at least as long as both sides leave
// the picture as it is. A call may average a range of the picture's rows alone, given planes
// that reach n rows beyond it where the picture has them: its rows come out as the whole
// picture's.
//
// The plain form steps every walk with 32-bit sums, as do all forms for runs longer than
// 15 and for planes narrower than one block of lanes. The SSE2 (16 lanes) and AVX2 (32 lanes)
// forms are one running-mask kernel (edge_stop_average_lanes.inc) that steps every walk of a
// block of lanes through all its n steps, each lane taking values until its first failed
// test: a fixed number of steps costs less than the mispredicted branches of an early end or
// of a choice between stepping and box sums, since on real pictures about half the walks of
// a block have a lane that stops early. Counts stay below 64; every quotient is a
// single-precision product with a reciprocal just above 1 / count (see Reciprocals), found
// once per block for both planes.

#include <cstring>

#include "reconstruct/chroma_parts.hpp"
#include "reconstruct/raster_size.hpp"
#include "reconstruct/stages.hpp"
#include "reconstruct/vector_ops.hpp"

namespace oz::chroma {
namespace {

constexpr int kFastRunLimit = 15;
constexpr int kMaxCount = 4 * kFastRunLimit + 1;
static_assert(kMaxCount * 255 < 65536, "a lane's count fits a byte and its sum 16 bits");

// Rows [first, last) of a picture `height` rows high; every plane pointer is at row `first`.
struct AveragingJob {
  uint8_t* const* destinations;
  const uint8_t* const* sources;
  const uint8_t* edges;
  int t, n;
  int32_t width, height;
  int32_t first, last;
};

// ---- SSE2: sixteen lanes ----------------------------------------------------------------

namespace sse2 {

using Ops = oz::Sse2Ops;
using Vec = Ops::V;
constexpr int kLanes = 16;

#include "reconstruct/edge_stop_average_lanes.inc"

}  // namespace sse2

// ---- AVX2: thirty-two lanes --------------------------------------------------------------

#if OZ_HAS_AVX2_FORM
OZ_BEGIN_AVX2_FUNCTIONS

namespace avx2 {

using Ops = oz::Avx2Ops;
using Vec = Ops::V;
constexpr int kLanes = 32;

#include "reconstruct/edge_stop_average_lanes.inc"

}  // namespace avx2

OZ_END_AVX2_FUNCTIONS
#endif

// The plain form: every allowed walk is stepped, one pixel at a time.
void steppedAverage(const AveragingJob& job, int planes) {
  const int32_t n = job.n, width = job.width;
  const std::size_t w = std::size_t(width);
  const std::ptrdiff_t stride = std::ptrdiff_t(width);
  for (int32_t i = job.first; i < job.last; ++i) {
    const bool up = i >= n, down = int64_t(i) + n <= int64_t(job.height) - 1;
    for (int32_t j = 0; j < width; ++j) {
      const std::size_t at = std::size_t(i - job.first) * w + std::size_t(j);
      const int b = job.edges[at];
      uint32_t sum[2] = {job.sources[0][at], planes > 1 ? job.sources[1][at] : 0u};
      uint32_t count = 1;
      auto walk = [&](std::ptrdiff_t dir) {
        const uint8_t* e = job.edges + at;
        std::ptrdiff_t offset = 0;
        for (int32_t s = 0; s < n; ++s, offset += dir) {
          const int d = b - e[offset];
          if (d > job.t || -d > job.t) return;
          for (int k = 0; k < planes; ++k) sum[k] += job.sources[k][std::ptrdiff_t(at) + offset + dir];
          ++count;
        }
      };
      if (up) walk(-stride);
      if (down) walk(stride);
      if (j >= n) walk(-1);
      if (int64_t(j) + n <= int64_t(width) - 1) walk(1);
      for (int k = 0; k < planes; ++k) job.destinations[k][at] = uint8_t(sum[k] / count);
    }
  }
}

}  // namespace

void edgeStopAverageRows(Form form, uint8_t* const* destinations, const uint8_t* const* sources, int planes,
                         const uint8_t* edges, int32_t threshold, int32_t runLength, int32_t width, int32_t height,
                         int32_t first, int32_t last) {
  if (first >= last) return;
  if (runLength <= 0 || threshold < 0 || (runLength >= width && runLength >= height)) {
    std::size_t bytes;
    if (!oz::rasterBytes(width, last - first, 1, &bytes)) return;
    for (int k = 0; k < planes; ++k) std::memcpy(destinations[k], sources[k], bytes);
    return;
  }
  const int t = threshold > 255 ? 255 : threshold;
  const AveragingJob job{destinations, sources, edges, t, runLength, width, height, first, last};
  if (runLength <= kFastRunLimit && form != Form::kPlain) {
    const bool twoPlanes = planes == 2, pipelineRun = runLength == 10;
#if OZ_HAS_AVX2_FORM
    if (form == Form::kAvx2 && width >= avx2::kLanes) {
      twoPlanes&& pipelineRun ? avx2::maskedAverage<2, 10>(job)
      : twoPlanes             ? avx2::maskedAverage<2, 0>(job)
                              : avx2::maskedAverage<1, 0>(job);
      return;
    }
#endif
    if (width >= sse2::kLanes) {
      twoPlanes&& pipelineRun ? sse2::maskedAverage<2, 10>(job)
      : twoPlanes             ? sse2::maskedAverage<2, 0>(job)
                              : sse2::maskedAverage<1, 0>(job);
      return;
    }
  }
  steppedAverage(job, planes);
}

void edgeStopAverage(Form form, uint8_t* const* destinations, const uint8_t* const* sources, int planes,
                     const uint8_t* edges, int32_t threshold, int32_t runLength, int32_t width, int32_t height) {
  edgeStopAverageRows(form, destinations, sources, planes, edges, threshold, runLength, width, height, 0, height);
}

}  // namespace oz::chroma

void ifn_edge_stop_average(uint8_t* destination, const uint8_t* source, const uint8_t* edges, int32_t threshold,
                           int32_t runLength, int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return;
  oz::chroma::edgeStopAverage(oz::chosenVectorForm(), &destination, &source, 1, edges, threshold, runLength, width,
                              height);
}
