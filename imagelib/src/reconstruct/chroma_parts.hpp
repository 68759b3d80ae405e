// Internal kernels of the chroma noise reduction, shared by its files (chroma_denoise.cpp,
// luma_chroma.cpp, morphology.cpp, edge_map.cpp, edge_stop_average.cpp). The parts declared
// in stages.hpp wrap these; ifn_chroma_denoise calls them directly with its own work memory.
//
// Every kernel takes planes of width x height bytes, rows without gaps, and needs
// width >= 1 and height >= 1 (callers filter non-positive sizes). Nothing outside the
// planes is read or written, whatever the sizes; lines that a tiny plane lacks are simply
// not filtered (see each kernel).
#pragma once

#include <cstddef>
#include <cstdint>

#include "reconstruct/stage_forms.hpp"

namespace oz::chroma {

// Every kernel takes its vector form first (vector_forms.hpp lists what each form is for each
// kernel). All forms give the same bytes; the stage runs the process's form, and the tests
// run every form the processor runs against their independent expectations.
using Form = VectorForm;

// Brightness and colour differences of one pixel. The double-precision formulas
// (0.25 R + 0.5 G + 0.25 B; 128 - 0.25 R + 0.5 G - 0.25 B; 128 + 0.5 R - 0.5 B, limited to
// 0..255 and truncated) only ever add exact quarters, so these integer forms give the same
// bytes; the colour differences never fall below 0.5 and reach at most 255.5.
inline uint8_t lumaOf(unsigned r, unsigned g, unsigned b) { return uint8_t((r + 2 * g + b) >> 2); }
inline uint8_t diff1Of(unsigned r, unsigned g, unsigned b) { return uint8_t((512 + 2 * g - r - b) >> 2); }
inline uint8_t diff2Of(unsigned r, unsigned b) { return uint8_t((256 + r - b) >> 1); }

inline uint8_t limitToByte(int v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }

// Inverse transform of one pixel into its three bytes (R, G, B).
inline void pixelFromLumaChroma(uint8_t* out, int l, int d1, int d2) {
  out[0] = limitToByte(l - d1 + d2);
  out[1] = limitToByte(l + d1 - 128);
  out[2] = limitToByte(l - d1 - d2 + 256);
}

// Planar forms of the transforms (luma_chroma.cpp): `pixels` pixels of R, G, B bytes to the
// planes L, D1, D2; and back from the three planes. `rgb` must not overlap the planes.
void lumaChromaPlanes(Form form, uint8_t* l, uint8_t* d1, uint8_t* d2, const uint8_t* rgb, std::size_t pixels);
void pictureFromPlanes(Form form, uint8_t* rgb, const uint8_t* l, const uint8_t* d1, const uint8_t* d2,
                       std::size_t pixels);

// Closing (3 x 3 maximum, then minimum) followed by opening (minimum, then maximum) of the
// interior of `plane`; `work` is scratch memory of min(height, 8) rows of the plane's width
// (a plane of the same size will do). Planes narrower or lower than 3 lines have no
// interior and are left as they are.
void closeThenOpen(Form form, uint8_t* plane, uint8_t* work, int32_t width, int32_t height);
// The same a few rows at a time, for a caller that holds a window of the plane's rows: the
// passes go down the plane together, and steps [fromStep, toStep) of closeThenOpenEnd(height)
// (from step 1) carry them on. Step k reads the plane's rows up to k + 1 and then finishes
// row k - 3 (rows 0 and height - 1 are finished as they are); no step reaches a row below
// k - 3 but row 0. `plane` is at the plane's row `top`. `work` (min(height, 8) rows) holds the
// passes' rows between calls, so each plane in progress needs its own.
int64_t closeThenOpenEnd(int32_t height);
void closeThenOpenSteps(Form form, uint8_t* plane, int64_t top, uint8_t* work, int32_t width, int32_t height,
                        int64_t fromStep, int64_t toStep);

// Edge map of one plane (ifn_edge_map): per pixel its edge strength, limited to 255, and
// on the two outermost lines the plane's own values (see edge_map.cpp).
void edgeMap(Form form, uint8_t* edges, const uint8_t* plane, int32_t width, int32_t height);

// Combined edge map: per pixel the sum of the edge maps of the three planes, limited to
// 255. The edge maps' two outermost lines carry the planes' own values, so there the
// combination is the sum of the three samples.
void combinedEdgeMap(Form form, uint8_t* edges, const uint8_t* plane0, const uint8_t* plane1, const uint8_t* plane2,
                     int32_t width, int32_t height);
// Rows [first, last) alone of the combined map of planes `height` rows high, each as the
// whole map's. Every pointer is at row `first`; the planes hold the rows from
// max(0, first - 2) to min(height, last + 2).
void combinedEdgeMapRows(Form form, uint8_t* edges, const uint8_t* plane0, const uint8_t* plane1, const uint8_t* plane2,
                         int32_t width, int32_t height, int32_t first, int32_t last);

// Edge-stopped average of `planes` (1 or 2) source planes along one edge map; destinations
// must not overlap the sources or the map.
void edgeStopAverage(Form form, uint8_t* const* destinations, const uint8_t* const* sources, int planes,
                     const uint8_t* edges, int32_t threshold, int32_t runLength, int32_t width, int32_t height);
// The same average for rows [first, last) alone of a picture `height` rows high, each row as
// the whole picture's (a row closer than n to the picture's top or bottom takes no walk that
// way). Every pointer is at row `first`; the sources and the map hold the picture's rows
// from max(0, first - n) to min(height, last + n), the destinations the range's rows.
void edgeStopAverageRows(Form form, uint8_t* const* destinations, const uint8_t* const* sources, int planes,
                         const uint8_t* edges, int32_t threshold, int32_t runLength, int32_t width, int32_t height,
                         int32_t first, int32_t last);

}  // namespace oz::chroma
