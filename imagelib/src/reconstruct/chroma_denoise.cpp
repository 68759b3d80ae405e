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
// Rounds: the stage runs round by round down the picture, each round on planes of a window
// of rows, with the kernels unchanged, and without working out any row twice where a
// kernel's result can be kept. A kernel treats the first and last lines
// of the plane it is given as the plane's borders, so at a cut (a plane line that is not a
// picture line) some of its rows differ from the whole picture's:
// - the closing and the opening are four 3 x 3 passes, each of which leaves the plane's
//   outermost line as it was: the M = 4 rows nearest a cut differ;
// - the edge map reads 2 rows either side and copies the source into the plane's G = 2
//   outermost rows, which differ (its inputs being exact);
// - a walk of the averaging from row i takes the values of rows up to n away; the averaging
//   has an entry for a range of rows that follows the picture's sides instead of its
//   planes', so it needs no cut.
// The planes hold a window of picture rows. Each kernel keeps a frontier, the rows above it
// finished exactly, and a round carries each frontier down as far as the rows below allow:
// the transforms fill the window's new rows, the morphology runs from M rows above its
// frontier (their raw values kept from the round before, their finished ones put back
// after), the edge map from G rows above its frontier (those G rows put back after), and the
// averaging over the rows not yet written that have their n rows below finished, reading the
// n rows above them; then the rows the next round still reads, the last T = max(2n + 6, 8)
// of the window, slide to its top. Every morphology and edge map call with a cut gets at
// least 5 rows, so neither meets the special cases of planes lower than 5 lines, which
// depend on the height; those that depend on the width see the picture's own width. A
// picture no taller than the window is done in one round, every kernel over all of it.
//
// Memory: planes of the window's height, L, D1, D2, E, the morphology's work rows and then
// the second averaged plane, and the first averaged plane, with 26 rows of kept lines; or,
// where the lent memory holds only less, five planes, L then the first averaged plane, and
// 34 rows of kept lines. With its own plane L goes on to the inverse transform, which then
// need not make it again from the picture. Each plane starts on a 64-byte line (the
// memory's start is rounded up, each plane's size too): the averaging's vectors then split
// fewer lines, none where the width is a multiple of 64. The source rows are read only below
// every row written, so the stage runs in place without copies. The memory is lent by the
// caller or obtained before anything is written: on failure the result is 1 and the
// destination is untouched.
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

constexpr int64_t kMorphologyRows = 4;  // M: rows nearest a cut that the morphology leaves unfinished
constexpr int64_t kEdgeRows = 2;        // G: the same for the edge map
// Kept lines: raw D1 and D2 of 2M rows, finished D1 and D2 of M rows, G rows of E, and,
// when L is not kept, the L of the rows the next round's edge map reads (2G + M).
constexpr int64_t kKeptRows = 4 * kMorphologyRows + 2 * kMorphologyRows + kEdgeRows;
constexpr int64_t kKeptLumaRows = 2 * kEdgeRows + kMorphologyRows;
constexpr uint64_t kPlaneAlignment = 64;

uint64_t alignedUp(uint64_t bytes) { return (bytes + kPlaneAlignment - 1) & ~(kPlaneAlignment - 1); }

// Rows of one round and its planes. int64 throughout: a picture's height plus the slid rows
// may pass int32.
struct Rounds {
  int64_t run;         // n, the averaging's reach (0 without walks)
  int64_t slid;        // T: rows of a window that slide to the top of the next one
  int64_t windowRows;  // rows of the planes
  bool several;        // more than one round: the kept lines are needed
  bool keepsLuma;      // L has a plane of its own, which the inverse transform reads
};

Rounds roundsFor(int32_t runLength, int32_t height, int32_t bandRows, bool keepsLuma) {
  Rounds r;
  r.run = runLength > 0 ? runLength : 0;
  r.slid = std::max<int64_t>(2 * r.run + kMorphologyRows + kEdgeRows, 2 * kMorphologyRows);
  // Every round writes at least n + 5 rows (see above: a kernel's call then gets enough).
  const int64_t rows = std::max<int64_t>(bandRows, r.run + 5);
  r.windowRows = std::min<int64_t>(height, rows + r.slid);
  r.several = r.windowRows < height;
  r.keepsLuma = keepsLuma;
  return r;
}

// The planes' bytes, their sizes rounded up to whole lines, the kept lines, and the slack
// that rounding the memory's start up may take.
bool workBytesOf(const Rounds& r, int32_t width, std::size_t* bytes) {
  std::size_t plane = 0, kept = 0;
  // windowRows stays below the height, an int32.
  if (!oz::rasterBytes(width, int32_t(r.windowRows), 1, &plane)) return false;
  const int64_t keptRows = kKeptRows + (r.keepsLuma ? 0 : kKeptLumaRows);
  if (r.several && !oz::rasterBytes(width, int32_t(keptRows), 1, &kept)) return false;
  const uint64_t planes = r.keepsLuma ? 6 : 5, room = oz::kMaxRasterBytes - (kPlaneAlignment - 1);
  if (kept > room || alignedUp(plane) > (room - kept) / planes) return false;
  *bytes = std::size_t(planes * alignedUp(plane) + kept + (kPlaneAlignment - 1));
  return true;
}

}  // namespace

bool chromaWorkBytes(int32_t runLength, int32_t width, int32_t height, int32_t bandRows, bool keepsLuma,
                     std::size_t* bytes) {
  *bytes = 0;
  if (width <= 0 || height <= 0) return true;
  return workBytesOf(roundsFor(runLength, height, bandRows, keepsLuma), width, bytes);
}

int32_t chromaDenoiseIn(Form form, uint8_t* destination, const uint8_t* source, int32_t runLength,
                        int32_t edgeThreshold, int32_t width, int32_t height, LentWork work, int32_t bandRows) {
  std::size_t pictureBytes;
  if (!oz::rasterBytes(width, height, 3, &pictureBytes)) return OZIMAGE_NO_MEMORY;  // no such picture can exist
  if (pictureBytes == 0) return OZIMAGE_OK;
  // L keeps a plane when the lent memory holds it or the stage's own memory is to be had.
  const Rounds keeping = roundsFor(runLength, height, bandRows, true);
  const Rounds lean = roundsFor(runLength, height, bandRows, false);
  std::size_t keepingBytes, leanBytes;
  if (!workBytesOf(keeping, width, &keepingBytes) || !workBytesOf(lean, width, &leanBytes)) return OZIMAGE_NO_MEMORY;
  std::unique_ptr<uint8_t[]> own;
  uint8_t* memory = work.bytes;
  bool keepsLuma = memory && work.size >= keepingBytes;
  if (!memory || work.size < leanBytes) {
    own.reset(new (std::nothrow) uint8_t[keepingBytes]);
    keepsLuma = own != nullptr;
    if (!own) own.reset(new (std::nothrow) uint8_t[leanBytes]);
    if (!own) return OZIMAGE_NO_MEMORY;
    memory = own.get();
  }
  const Rounds& rounds = keepsLuma ? keeping : lean;
  const std::size_t w = std::size_t(width);
  const std::size_t planeBytes = std::size_t(alignedUp(uint64_t(rounds.windowRows) * w));
  const std::size_t offset =
      std::size_t(alignedUp(reinterpret_cast<uintptr_t>(memory)) - reinterpret_cast<uintptr_t>(memory));
  uint8_t* const luma = memory + offset;  // L, then the averaged D1 unless L is kept
  uint8_t* const d1 = luma + planeBytes;
  uint8_t* const d2 = d1 + planeBytes;
  uint8_t* const edges = d2 + planeBytes;
  uint8_t* const averaged2 = edges + planeBytes;  // the morphology's work rows, then the averaged D2
  uint8_t* const averaged1 = keepsLuma ? averaged2 + planeBytes : luma;
  uint8_t* const rawKept = averaged2 + (keepsLuma ? 2 : 1) * planeBytes;  // D1's 2M rows, then D2's
  uint8_t* const finishedKept = rawKept + 4 * kMorphologyRows * w;
  uint8_t* const edgesKept = finishedKept + 2 * kMorphologyRows * w;
  uint8_t* const lumaKept = edgesKept + kEdgeRows * w;

  const int64_t M = kMorphologyRows, G = kEdgeRows, n = rounds.run;
  // Picture rows: the window's first; and the frontiers (rows above them finished) of the
  // transforms, the morphology, the edge map and the result.
  int64_t top = 0, transformed = 0, closed = 0, edged = 0, written = 0;
  auto at = [&](uint8_t* plane, int64_t row) { return plane + std::size_t(row - top) * w; };
  auto copyRows = [&](uint8_t* to, const uint8_t* from, int64_t rows) { std::memcpy(to, from, std::size_t(rows) * w); };
  while (written < height) {
    const int64_t end = std::min<int64_t>(height, top + rounds.windowRows);
    const bool last = end == height;
    const int64_t nowClosed = last ? height : end - M;
    const int64_t nowEdged = last ? height : nowClosed - G;
    const int64_t nowWritten = last ? height : nowEdged - n;

    lumaChromaPlanes(form, at(luma, transformed), at(d1, transformed), at(d2, transformed),
                     source + 3 * std::size_t(transformed) * w, std::size_t(end - transformed) * w);

    // The morphology from M rows above its frontier: those rows' finished values are put
    // aside and their raw ones (and those of the M rows below, which the last call left
    // unfinished) put back for the call.
    const int64_t closeFrom = closed > 0 ? closed - M : 0;
    if (closed > 0) {
      copyRows(finishedKept, at(d1, closeFrom), M), copyRows(finishedKept + M * w, at(d2, closeFrom), M);
      copyRows(at(d1, closeFrom), rawKept, 2 * M), copyRows(at(d2, closeFrom), rawKept + 2 * M * w, 2 * M);
    }
    if (!last) copyRows(rawKept, at(d1, end - 2 * M), 2 * M), copyRows(rawKept + 2 * M * w, at(d2, end - 2 * M), 2 * M);
    closeThenOpen(form, at(d1, closeFrom), averaged2, width, int32_t(end - closeFrom));
    closeThenOpen(form, at(d2, closeFrom), averaged2, width, int32_t(end - closeFrom));
    if (closed > 0) copyRows(at(d1, closeFrom), finishedKept, M), copyRows(at(d2, closeFrom), finishedKept + M * w, M);

    const int64_t edgeFrom = edged > 0 ? edged - G : 0;
    if (edged > 0) copyRows(edgesKept, at(edges, edgeFrom), G);
    combinedEdgeMap(form, at(edges, edgeFrom), at(luma, edgeFrom), at(d1, edgeFrom), at(d2, edgeFrom), width,
                    int32_t(nowClosed - edgeFrom));
    if (edged > 0) copyRows(at(edges, edgeFrom), edgesKept, G);

    // Without a plane of its own, the L that the next round's edge map reads goes aside
    // before the averaging writes over it.
    if (!last && !keepsLuma) copyRows(lumaKept, at(luma, nowEdged - G), end - (nowEdged - G));
    uint8_t* const averaged[2] = {at(averaged1, written), at(averaged2, written)};
    const uint8_t* const differences[2] = {at(d1, written), at(d2, written)};
    edgeStopAverageRows(form, averaged, differences, 2, at(edges, written), edgeThreshold, runLength, width, height,
                        int32_t(written), int32_t(nowWritten));
    const std::size_t first = 3 * std::size_t(written) * w;
    const std::size_t pixels = std::size_t(nowWritten - written) * w;
    if (keepsLuma) {
      pictureFromPlanes(form, destination + first, at(luma, written), at(averaged1, written), at(averaged2, written),
                        pixels);
    } else {
      pictureFromLumaChroma(form, destination + first, source + first, at(luma, written), at(averaged2, written),
                            pixels);
    }

    if (!last) {
      // The rows the next round reads slide to the window's top.
      const int64_t nextTop = std::min(nowWritten - n, end - 2 * M);
      for (uint8_t* plane : {d1, d2, edges, keepsLuma ? luma : nullptr})
        if (plane) std::memmove(plane, at(plane, nextTop), std::size_t(end - nextTop) * w);
      top = nextTop;
      if (!keepsLuma) copyRows(at(luma, nowEdged - G), lumaKept, end - (nowEdged - G));
    }
    transformed = end, closed = nowClosed, edged = nowEdged, written = nowWritten;
  }
  return OZIMAGE_OK;
}

}  // namespace oz::chroma

int32_t ifn_chroma_denoise(uint8_t* destination, const uint8_t* source, int32_t runLength, int32_t edgeThreshold,
                           int32_t width, int32_t height) {
  using namespace oz::chroma;
  return chromaDenoiseIn(oz::chosenVectorForm(), destination, source, runLength, edgeThreshold, width, height);
}
