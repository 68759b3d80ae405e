// Chroma noise reduction (ifn_chroma_denoise).
//
// ifn_chroma_denoise(destination, source, n, t, w, h): the source picture (R, G, B bytes) is
// transformed to a brightness plane L and colour-difference planes D1, D2; D1 and D2 are
// closed and opened (3 x 3), an edge map E is formed from L, D1 and D2, each of D1 and D2
// is averaged along rows and columns up to n sites each way, stopping at edges (threshold
// t), and L, D1, D2 are transformed back into the destination. The source is not changed;
// destination and source must not overlap. The library's own pipeline runs the stage in
// place (chromaDenoiseIn with destination == source).
//
// Rows at a time: the kernels go down the picture together, a few rows at a time, so that
// each works on rows the one before has just made, while they are still in the cache. Each
// kernel keeps a frontier, the picture rows above it finished, and works out every row once,
// each as the whole picture's: every kernel has an entry that carries its rows on as far as
// the rows its reads need allow, with the picture's own sides:
// - the transforms take any rows;
// - the closing and the opening are a wavefront of four passes (closeThenOpenSteps): its step
//   k reads rows up to k + 1 and finishes row k - 3;
// - the edge map's row r reads the planes' rows r - 2 .. r + 2;
// - the averaging's row r reads the colour differences and the map n rows either way.
// Each chunk of rows transformed carries the others on as far as it lets them, and the
// averaged rows go straight back into the picture.
//
// Memory: planes L, D1, D2 and E of a window of rows, the averaged D1 and D2 of one chunk of
// rows, and the wavefront's eight rows for each of D1 and D2. When the chunks reach the
// window's end, the rows that are still to be read, the last T = max(2n + 6, 8), slide to its
// top (the window's height, the band's rows and T, keeps that rare). Each plane starts on a
// 64-byte line (the memory's start is rounded up, each plane's size too): the averaging's
// vectors then split fewer lines, none where the width is a multiple of 64. The source rows
// are read only below every row written, so the stage runs in place without copies. The
// memory is lent by the caller or obtained before anything is written: on failure the result
// is 1 and the destination is untouched.
//
// Forms: the kernels run in SSE2 everywhere, or in AVX2 where the processor has it (chosen
// once per call); every form gives the same bytes.
//
// Tiny pictures: every part works on any size of at least one pixel; a stage simply leaves
// the lines it cannot filter (see morphology.cpp, edge_map.cpp, edge_stop_average.cpp).
// Non-positive sizes mean an empty picture: nothing is read or written and the result is 0.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "reconstruct/chroma_parts.hpp"
#include "reconstruct/raster_size.hpp"
#include "reconstruct/stages.hpp"

namespace oz::chroma {

namespace {

constexpr int64_t kEdgeReach = 2;  // the edge map reads this many rows either way
constexpr int64_t kRingRows = 8;   // the wavefront's rows for each plane in progress
constexpr uint64_t kPlaneAlignment = 64;
// A chunk of rows is about this many bytes of a plane (between 16 and 64 rows): enough rows
// that the edge map's tiles, which make the sums of four rows again at each call, stay long,
// few enough that a chunk's planes stay in the cache from one kernel to the next.
constexpr int64_t kChunkBytes = 128 * 1024;
constexpr int64_t kFewestChunkRows = 16, kMostChunkRows = 64;

uint64_t alignedUp(uint64_t bytes) { return (bytes + kPlaneAlignment - 1) & ~(kPlaneAlignment - 1); }

// Rows of the window, of a chunk and of the rings. int64 throughout: a picture's height plus
// the slid rows may pass int32.
struct Rounds {
  int64_t run;         // n, the averaging's reach (0 without walks)
  int64_t windowRows;  // rows of the planes L, D1, D2, E
  int64_t chunkRows;   // rows transformed, and averaged, at a time
  int64_t ringRows;    // the wavefront's rows of each plane
};

Rounds roundsFor(int32_t runLength, int32_t width, int32_t height, int32_t bandRows) {
  Rounds r;
  r.run = runLength > 0 ? runLength : 0;
  const int64_t slid = std::max<int64_t>(2 * r.run + 6, 8);
  // Every window adds at least n + 5 rows to those that slid.
  const int64_t rows = std::max<int64_t>(bandRows, r.run + 5);
  r.windowRows = std::min<int64_t>(height, rows + slid);
  r.chunkRows = std::min<int64_t>(height, std::clamp<int64_t>(kChunkBytes / width, kFewestChunkRows, kMostChunkRows));
  r.ringRows = std::min<int64_t>(height, kRingRows);
  return r;
}

// The planes' bytes, their sizes rounded up to whole lines, and the slack that rounding the
// memory's start up may take.
bool workBytesOf(const Rounds& r, int32_t width, std::size_t* bytes) {
  std::size_t plane = 0, chunk = 0, ring = 0;
  // Each count of rows stays below the height, an int32.
  if (!oz::rasterBytes(width, int32_t(r.windowRows), 1, &plane) ||
      !oz::rasterBytes(width, int32_t(r.chunkRows), 1, &chunk) ||
      !oz::rasterBytes(width, int32_t(r.ringRows), 1, &ring))
    return false;
  const uint64_t room = oz::kMaxRasterBytes - (kPlaneAlignment - 1);
  if (alignedUp(plane) > room / 8 || alignedUp(chunk) > room / 8 || alignedUp(ring) > room / 8) return false;
  *bytes = std::size_t(4 * alignedUp(plane) + 2 * alignedUp(chunk) + 2 * alignedUp(ring) + (kPlaneAlignment - 1));
  return true;
}

}  // namespace

bool chromaWorkBytes(int32_t runLength, int32_t width, int32_t height, int32_t bandRows, std::size_t* bytes) {
  *bytes = 0;
  if (width <= 0 || height <= 0) return true;
  return workBytesOf(roundsFor(runLength, width, height, bandRows), width, bytes);
}

int32_t chromaDenoiseIn(Form form, uint8_t* destination, const uint8_t* source, int32_t runLength,
                        int32_t edgeThreshold, int32_t width, int32_t height, LentWork work, int32_t bandRows) {
  std::size_t pictureBytes;
  if (!oz::rasterBytes(width, height, 3, &pictureBytes)) return OZIMAGE_NO_MEMORY;  // no such picture can exist
  if (pictureBytes == 0) return OZIMAGE_OK;
  const Rounds rounds = roundsFor(runLength, width, height, bandRows);
  std::size_t workBytes;
  if (!workBytesOf(rounds, width, &workBytes)) return OZIMAGE_NO_MEMORY;
  std::unique_ptr<uint8_t[]> own;
  uint8_t* memory = work.bytes;
  if (!memory || work.size < workBytes) {
    own.reset(new (std::nothrow) uint8_t[workBytes]);
    if (!own) return OZIMAGE_NO_MEMORY;
    memory = own.get();
  }
  const std::size_t w = std::size_t(width);
  const std::size_t planeBytes = std::size_t(alignedUp(uint64_t(rounds.windowRows) * w));
  const std::size_t chunkBytes = std::size_t(alignedUp(uint64_t(rounds.chunkRows) * w));
  const std::size_t ringBytes = std::size_t(alignedUp(uint64_t(rounds.ringRows) * w));
  const std::size_t offset =
      std::size_t(alignedUp(reinterpret_cast<uintptr_t>(memory)) - reinterpret_cast<uintptr_t>(memory));
  uint8_t* const luma = memory + offset;
  uint8_t* const d1 = luma + planeBytes;
  uint8_t* const d2 = d1 + planeBytes;
  uint8_t* const edges = d2 + planeBytes;
  uint8_t* const averaged1 = edges + planeBytes;  // a chunk's rows
  uint8_t* const averaged2 = averaged1 + chunkBytes;
  uint8_t* const ring1 = averaged2 + chunkBytes;  // the wavefront's rows of D1, then of D2
  uint8_t* const ring2 = ring1 + ringBytes;

  const int64_t n = rounds.run;
  const int64_t lastStep = closeThenOpenEnd(height);
  // Picture rows: the window's first; the frontiers (rows above them finished) of the
  // transforms, the edge map and the result; and the wavefront's next step.
  int64_t top = 0, transformed = 0, edged = 0, written = 0, step = 1;
  auto at = [&](uint8_t* plane, int64_t row) { return plane + std::size_t(row - top) * w; };
  while (written < height) {
    const int64_t end = std::min<int64_t>(height, top + rounds.windowRows);
    while (transformed < end) {
      const int64_t next = std::min(end, transformed + rounds.chunkRows);
      lumaChromaPlanes(form, at(luma, transformed), at(d1, transformed), at(d2, transformed),
                       source + 3 * std::size_t(transformed) * w, std::size_t(next - transformed) * w);
      transformed = next;
      const bool all = transformed == height;

      const int64_t toStep = all ? lastStep : transformed - 1;
      if (toStep > step) {
        closeThenOpenSteps(form, d1, top, ring1, width, height, step, toStep);
        closeThenOpenSteps(form, d2, top, ring2, width, height, step, toStep);
        step = toStep;
      }
      const int64_t closed = all ? height : step - 3;

      const int64_t nowEdged = all ? height : closed - kEdgeReach;
      if (nowEdged > edged) {
        combinedEdgeMapRows(form, at(edges, edged), at(luma, edged), at(d1, edged), at(d2, edged), width, height,
                            int32_t(edged), int32_t(nowEdged));
        edged = nowEdged;
      }

      const int64_t nowWritten = all ? height : edged - n;
      while (written < nowWritten) {
        const int64_t to = std::min(nowWritten, written + rounds.chunkRows);
        uint8_t* const averaged[2] = {averaged1, averaged2};
        const uint8_t* const differences[2] = {at(d1, written), at(d2, written)};
        edgeStopAverageRows(form, averaged, differences, 2, at(edges, written), edgeThreshold, runLength, width, height,
                            int32_t(written), int32_t(to));
        pictureFromPlanes(form, destination + 3 * std::size_t(written) * w, at(luma, written), averaged1, averaged2,
                          std::size_t(to - written) * w);
        written = to;
      }
    }
    if (written < height) {
      // The rows still to be read slide to the window's top: the averaging's from n above its
      // frontier, the edge map's from 2 above its own, the wavefront's from 3 above its step.
      const int64_t nextTop = std::max(top, std::min({written - n, edged - kEdgeReach, step - 3}));
      for (uint8_t* plane : {luma, d1, d2, edges})
        std::memmove(plane, at(plane, nextTop), std::size_t(end - nextTop) * w);
      top = nextTop;
    }
  }
  return OZIMAGE_OK;
}

}  // namespace oz::chroma

int32_t ifn_chroma_denoise(uint8_t* destination, const uint8_t* source, int32_t runLength, int32_t edgeThreshold,
                           int32_t width, int32_t height) {
  using namespace oz::chroma;
  return chromaDenoiseIn(oz::chosenVectorForm(), destination, source, runLength, edgeThreshold, width, height);
}
