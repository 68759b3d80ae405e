// Chroma noise reduction (ifn_chroma_denoise).
//
// ifn_chroma_denoise(destination, source, n, t, w, h): the source picture (R, G, B bytes) is
// transformed to a brightness plane L and colour-difference planes D1, D2; D1 and D2 are
// closed and opened (3 x 3), an edge map E is formed from L, D1 and D2, each of D1 and D2
// is averaged along rows and columns up to n sites each way, stopping at edges (threshold
// t), and L, D1, D2 are transformed back into the destination. The source is not changed;
// destination and source must not overlap.
//
// Memory: the two colour-difference planes are the only allocation (2 bytes per pixel,
// obtained before anything is written: on failure the result is 1 and the destination is
// untouched), unless the caller lends them; the parts use fixed work memory on the stack.
// The destination's three planes' worth of bytes serve as the rest of the work memory until
// the last step: L, then the morphology's work plane, then E and the two averaged planes; L
// itself is recomputed from the source for the inverse transform.
//
// Forms: the kernels run in SSE2 everywhere, or in AVX2 where the processor has it (chosen
// once per call); every form gives the same bytes.
//
// Tiny pictures: every part works on any size of at least one pixel; a stage simply leaves
// the lines it cannot filter (see morphology.cpp, edge_map.cpp, edge_stop_average.cpp).
// Non-positive sizes mean an empty picture: nothing is read or written and the result is 0.
#include <cstring>
#include <memory>
#include <new>

#include "reconstruct/chroma_parts.hpp"
#include "reconstruct/raster_size.hpp"
#include "reconstruct/stages.hpp"

namespace oz::chroma {

int32_t chromaDenoiseIn(Form form, uint8_t* destination, const uint8_t* source, int32_t runLength,
                        int32_t edgeThreshold, int32_t width, int32_t height, uint8_t* const* planes) {
  std::size_t bytes;
  if (!oz::rasterBytes(width, height, 3, &bytes)) return OZIMAGE_NO_MEMORY;  // no such picture can exist
  if (bytes == 0) return OZIMAGE_OK;
  const std::size_t pixels = bytes / 3;
  std::unique_ptr<uint8_t[]> own[2];
  uint8_t* diff[2];
  for (int k = 0; k < 2; ++k) {
    diff[k] = planes ? planes[k] : nullptr;
    if (!diff[k]) {
      own[k].reset(new (std::nothrow) uint8_t[pixels]);
      if (!own[k]) return OZIMAGE_NO_MEMORY;
      diff[k] = own[k].get();
    }
  }
  uint8_t* d1 = diff[0];
  uint8_t* d2 = diff[1];
  uint8_t* const area0 = destination;               // L, then the averaged D1
  uint8_t* const area1 = destination + pixels;      // morphology work, then the averaged D2
  uint8_t* const area2 = destination + 2 * pixels;  // E

  lumaChromaPlanes(form, area0, d1, d2, source, pixels);

  closeThenOpen(form, d1, area1, width, height);
  closeThenOpen(form, d2, area1, width, height);
  combinedEdgeMap(form, area2, area0, d1, d2, width, height);

  uint8_t* const averaged[2] = {area0, area1};
  const uint8_t* const differences[2] = {d1, d2};
  edgeStopAverage(form, averaged, differences, 2, area2, edgeThreshold, runLength, width, height);
  std::memcpy(d1, area0, pixels);
  std::memcpy(d2, area1, pixels);

  pictureFromLumaChroma(form, destination, source, d1, d2, pixels);
  return OZIMAGE_OK;
}

}  // namespace oz::chroma

int32_t ifn_chroma_denoise(uint8_t* destination, const uint8_t* source, int32_t runLength, int32_t edgeThreshold,
                           int32_t width, int32_t height) {
  using namespace oz::chroma;
  return chromaDenoiseIn(oz::chosenVectorForm(), destination, source, runLength, edgeThreshold, width, height);
}
