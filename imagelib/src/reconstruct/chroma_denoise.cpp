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
// Bands: the stage runs band by band of rows, each band on band-sized planes that stay in
// the processor's cache, with the kernels unchanged. A kernel treats the first and last lines
// of the plane it is given as the plane's borders, so a band's planes also hold C context
// rows above and below (clipped to the picture), and only the band's own rows are kept:
// - the closing and the opening are four 3 x 3 passes, each of which leaves the plane's
//   outermost line as it was: after them the rows within 4 of a cut may differ;
// - the edge map reads 2 rows either side and copies the source into the plane's two
//   outermost rows: its rows within 6 of a cut may differ;
// - a walk of the averaging from row i tests the edge values of rows i .. i - (n - 1) and
//   takes the values of rows i - 1 .. i - n, and takes no walk toward a side closer than n:
//   a row at least max(6 + n - 1, 4 + n) = n + 5 rows from every cut averages exactly as in
//   the whole plane. C = n + 5 (15 for the pipeline's run of 10; 5 when there are no walks).
// The transforms are per pixel. The edge map and the averaging run on the band's rows and
// only n + 1 and n rows beyond a cut: what their results for the band need. Every band with
// a cut leaves each kernel more than n rows, so no kernel meets the special cases of planes
// lower than 5 lines or than the run, which depend on the height; those that depend on the
// width see the picture's own width.
//
// Memory: five planes of a band's height (L, then the first averaged plane; D1; D2; the
// morphology's work plane, then E; the second averaged plane), and in place the C source
// rows above the band (3 bytes per pixel), which the band before has replaced by then. It is
// lent by the caller or obtained before anything is written: on failure the result is 1 and
// the destination is untouched.
//
// Forms: the kernels run in SSE2 everywhere, or in AVX2 where the processor has it (chosen
// once per call); every form gives the same bytes.
//
// Tiny pictures: every part works on any size of at least one pixel; a stage simply leaves
// the lines it cannot filter (see morphology.cpp, edge_map.cpp, edge_stop_average.cpp).
// Non-positive sizes mean an empty picture: nothing is read or written and the result is 0.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "reconstruct/chroma_parts.hpp"
#include "reconstruct/raster_size.hpp"
#include "reconstruct/stages.hpp"

namespace oz::chroma {

namespace {

constexpr int kPlanes = 5;

// Rows of one band and its planes. int64 throughout: a picture's height plus context rows
// may pass int32.
struct Bands {
  int64_t context;    // rows above and below a band that its planes hold
  int64_t rows;       // output rows of a band
  int64_t planeRows;  // rows of the tallest band's planes
  bool keepsRows;     // in place with more than one band: source rows kept for the next band
};

Bands bandsFor(int32_t runLength, int32_t height, bool inPlace, int32_t bandRows) {
  Bands b;
  b.context = int64_t(runLength > 0 ? runLength : 0) + 5;
  b.rows = std::max<int64_t>(bandRows, b.context);
  if (b.rows >= height) {
    b.rows = height;
    b.planeRows = height;
    b.keepsRows = false;
  } else {
    b.planeRows = std::min<int64_t>(height, b.rows + 2 * b.context);
    b.keepsRows = inPlace;
  }
  return b;
}

bool workBytesOf(const Bands& b, int32_t width, std::size_t* bytes) {
  std::size_t planes = 0, kept = 0;
  // planeRows and context stay below the height or the band rows, both int32 here.
  if (!oz::rasterBytes(width, int32_t(b.planeRows), kPlanes, &planes)) return false;
  if (b.keepsRows && !oz::rasterBytes(width, int32_t(b.context), 3, &kept)) return false;
  if (planes > SIZE_MAX - kept) return false;
  *bytes = planes + kept;
  return true;
}

}  // namespace

bool chromaWorkBytes(int32_t runLength, int32_t width, int32_t height, bool inPlace, int32_t bandRows,
                     std::size_t* bytes) {
  *bytes = 0;
  if (width <= 0 || height <= 0) return true;
  return workBytesOf(bandsFor(runLength, height, inPlace, bandRows), width, bytes);
}

int32_t chromaDenoiseIn(Form form, uint8_t* destination, const uint8_t* source, int32_t runLength,
                        int32_t edgeThreshold, int32_t width, int32_t height, LentWork work, int32_t bandRows) {
  std::size_t pictureBytes;
  if (!oz::rasterBytes(width, height, 3, &pictureBytes)) return OZIMAGE_NO_MEMORY;  // no such picture can exist
  if (pictureBytes == 0) return OZIMAGE_OK;
  const bool inPlace = destination == source;
  const Bands bands = bandsFor(runLength, height, inPlace, bandRows);
  std::size_t need;
  if (!workBytesOf(bands, width, &need)) return OZIMAGE_NO_MEMORY;
  std::unique_ptr<uint8_t[]> own;
  uint8_t* memory = work.bytes;
  if (!memory || work.size < need) {
    own.reset(new (std::nothrow) uint8_t[need]);
    if (!own) return OZIMAGE_NO_MEMORY;
    memory = own.get();
  }
  const std::size_t w = std::size_t(width);
  const std::size_t planeBytes = std::size_t(bands.planeRows) * w;
  uint8_t* const luma = memory;  // L, then the averaged D1
  uint8_t* const d1 = luma + planeBytes;
  uint8_t* const d2 = d1 + planeBytes;
  uint8_t* const edges = d2 + planeBytes;  // the morphology's work plane, then E
  uint8_t* const averaged2 = edges + planeBytes;
  uint8_t* const kept = averaged2 + planeBytes;  // in place: source rows above the band

  for (int64_t r0 = 0; r0 < height; r0 += bands.rows) {
    const int64_t r1 = std::min<int64_t>(height, r0 + bands.rows);
    const int64_t b0 = std::max<int64_t>(0, r0 - bands.context);
    const int64_t b1 = std::min<int64_t>(height, r1 + bands.context);
    const int32_t rows = int32_t(b1 - b0);
    const std::size_t pixels = std::size_t(rows) * w;
    const std::size_t above = std::size_t(r0 - b0) * w;  // context pixels above the band's own rows

    if (inPlace && above > 0) {
      lumaChromaPlanes(form, luma, d1, d2, kept, above);
      lumaChromaPlanes(form, luma + above, d1 + above, d2 + above, source + 3 * std::size_t(r0) * w, pixels - above);
    } else {
      lumaChromaPlanes(form, luma, d1, d2, source + 3 * std::size_t(b0) * w, pixels);
    }
    closeThenOpen(form, d1, edges, width, rows);
    closeThenOpen(form, d2, edges, width, rows);
    // The edge map and the averaging need fewer context rows than the morphology: each runs
    // on the rows that its results for the band need, n + 1 and n beyond a cut.
    const int64_t run = bands.context - 5;
    const int64_t e0 = std::max<int64_t>(b0, r0 - run - 1), e1 = std::min<int64_t>(b1, r1 + run + 1);
    const int64_t a0 = std::max<int64_t>(b0, r0 - run), a1 = std::min<int64_t>(b1, r1 + run);
    const std::size_t edgeAt = std::size_t(e0 - b0) * w, averageAt = std::size_t(a0 - b0) * w;
    combinedEdgeMap(form, edges + edgeAt, luma + edgeAt, d1 + edgeAt, d2 + edgeAt, width, int32_t(e1 - e0));
    uint8_t* const averaged[2] = {luma + averageAt, averaged2 + averageAt};
    const uint8_t* const differences[2] = {d1 + averageAt, d2 + averageAt};
    edgeStopAverage(form, averaged, differences, 2, edges + averageAt, edgeThreshold, runLength, width,
                    int32_t(a1 - a0));

    // The next band's context above is the last C of these rows (a band is at least C tall),
    // about to be replaced.
    if (bands.keepsRows && r1 < height)
      std::memcpy(kept, source + 3 * std::size_t(r1 - bands.context) * w, 3 * std::size_t(bands.context) * w);
    const std::size_t at = 3 * std::size_t(r0) * w;
    pictureFromLumaChroma(form, destination + at, source + at, luma + above, averaged2 + above,
                          std::size_t(r1 - r0) * w);
  }
  return OZIMAGE_OK;
}

}  // namespace oz::chroma

int32_t ifn_chroma_denoise(uint8_t* destination, const uint8_t* source, int32_t runLength, int32_t edgeThreshold,
                           int32_t width, int32_t height) {
  using namespace oz::chroma;
  return chromaDenoiseIn(oz::chosenVectorForm(), destination, source, runLength, edgeThreshold, width, height);
}
