// Edge strength maps (ifn_edge_map) and the combined map of three planes used by the chroma
// noise reduction.
//
// For rows 2..h-3 and columns 2..w-3 the map holds (|gx| + |gy|) / 26 of the two 5 x 5 kernels
// (horizontal: columns weighted 1,1,1,1,1 / 1,2,2,2,1 / 0 / -(1,2,2,2,1) / -(1,1,1,1,1);
// vertical: the same on rows), limited to 255. The two outermost rows and columns copy the
// source plane instead (the two-site border copy); on planes with fewer than 5 rows or
// columns every site is such a border site, so the map is a copy of the plane.
//
// The kernels are separable into sums of integers, so they are evaluated from column sums
// of five and three rows and from row differences (any regrouping of integer sums is
// exact), in tiles of a fixed size so that no allocation is needed.
#include <cstdlib>
#include <initializer_list>

#include "reconstruct/chroma_parts.hpp"
#include "reconstruct/stages.hpp"

namespace oz::chroma {
namespace {

constexpr int kTile = 256;

// Adds the edge strength of `plane` at row r, columns c0 .. c0+count-1, to acc.
// Needs 2 <= r <= h-3 and 2 <= c0, c0 + count <= w - 2, count <= kTile.
void addEdgeStrength(uint16_t* acc, const uint8_t* plane, std::size_t w, int32_t r, int32_t c0, int count) {
  const uint8_t* p0 = plane + std::size_t(r - 2) * w + (c0 - 2);
  const uint8_t* p1 = p0 + w;
  const uint8_t* p2 = p1 + w;
  const uint8_t* p3 = p2 + w;
  const uint8_t* p4 = p3 + w;
  int16_t five[kTile + 4];    // column sum of rows r-2..r+2
  int16_t weighted[kTile + 4];  // column sum with weights 1,2,2,2,1
  int16_t outer[kTile + 4];   // (row r+2 - row r-2) + (row r+1 - row r-1)
  int16_t inner[kTile + 4];   // row r+1 - row r-1
  for (int k = 0; k < count + 4; ++k) {
    const int a = p0[k], b = p1[k], m = p2[k], d = p3[k], e = p4[k];
    const int middle = b + m + d;
    five[k] = int16_t(a + middle + e);
    weighted[k] = int16_t(a + 2 * middle + e);
    inner[k] = int16_t(d - b);
    outer[k] = int16_t(e - a + d - b);
  }
  for (int k = 0; k < count; ++k) {
    const int gx = five[k] + weighted[k + 1] - weighted[k + 3] - five[k + 4];
    const int gy = outer[k] + outer[k + 1] + outer[k + 2] + outer[k + 3] + outer[k + 4] + inner[k + 1] +
                   inner[k + 2] + inner[k + 3];
    acc[k] = uint16_t(acc[k] + (std::abs(gx) + std::abs(gy)) / 26);
  }
}

// Interior of the map: limit(sum over the planes of their edge strengths).
void interiorEdges(uint8_t* map, const uint8_t* const* planes, int planeCount, int32_t width, int32_t height) {
  const std::size_t w = std::size_t(width);
  uint16_t acc[kTile];
  for (int32_t r = 2; r + 2 < height; ++r) {
    for (int32_t c0 = 2; c0 + 2 < width; c0 += kTile) {
      const int count = width - 2 - c0 < kTile ? width - 2 - c0 : kTile;
      for (int k = 0; k < count; ++k) acc[k] = 0;
      for (int p = 0; p < planeCount; ++p) addEdgeStrength(acc, planes[p], w, r, c0, count);
      uint8_t* out = map + std::size_t(r) * w + c0;
      for (int k = 0; k < count; ++k) out[k] = uint8_t(acc[k] > 255 ? 255 : acc[k]);
    }
  }
}

}  // namespace

void combinedEdgeMap(uint8_t* edges, const uint8_t* plane0, const uint8_t* plane1, const uint8_t* plane2,
                     int32_t width, int32_t height) {
  const uint8_t* planes[3] = {plane0, plane1, plane2};
  interiorEdges(edges, planes, 3, width, height);
  // Border sites: the three maps hold the samples themselves there.
  const std::size_t w = std::size_t(width);
  auto combine = [&](std::size_t i) {
    const int sum = plane0[i] + plane1[i] + plane2[i];
    edges[i] = uint8_t(sum > 255 ? 255 : sum);
  };
  for (int32_t r = 0; r < height; ++r) {
    const std::size_t row = std::size_t(r) * w;
    if (r < 2 || r + 2 >= height || width <= 4) {
      for (std::size_t c = 0; c < w; ++c) combine(row + c);
    } else {
      for (std::size_t c : {std::size_t(0), std::size_t(1), w - 2, w - 1}) combine(row + c);
    }
  }
}

}  // namespace oz::chroma

void ifn_edge_map(uint8_t* destination, const uint8_t* source, int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return;
  oz::chroma::interiorEdges(destination, &source, 1, width, height);
  ifn_copy_border(destination, source, width, height);
}
