// Edge strength maps (ifn_edge_map) and the combined map of three planes used by the chroma
// noise reduction.
//
// For rows 2..h-3 and columns 2..w-3 the map holds (|gx| + |gy|) / 26 of the two 5 x 5 kernels
// (horizontal: columns weighted 1,1,1,1,1 / 1,2,2,2,1 / 0 / -(1,2,2,2,1) / -(1,1,1,1,1);
// vertical: the same on rows), limited to 255. The two outermost rows and columns copy the
// source plane instead (the two-site border copy); on planes with fewer than 5 rows or
// columns every site is such a border site, so the map is a copy of the plane.
//
// The kernels are separable into sums of integers (any regrouping of integer sums is
// exact; |gx| and |gy| stay below 3316, so 16-bit lanes hold every partial sum). The plain
// form evaluates them column by column from column sums of five rows and from row
// differences; the vector forms (edge_map_rows.inc) from the horizontal sums of each source
// row, made once per row, 16 columns at a time in the SSE2 form and 32 in the AVX2 form.
// Both go tile by tile of a fixed width, so that no allocation is needed.
#include <cstddef>
#include <cstring>
#include <initializer_list>

#include <immintrin.h>

#include "reconstruct/chroma_parts.hpp"
#include "reconstruct/stages.hpp"
#include "reconstruct/vector_ops.hpp"

namespace oz::chroma {
namespace {

constexpr int kTile = 256;

// Per-column partial sums of the five rows around r, for the columns of a tile (local
// column k is column c0 - 2 + k).
struct Columns {
  int16_t five[kTile + 4];      // rows r-2..r+2
  int16_t weighted[kTile + 4];  // weights 1, 2, 2, 2, 1
  int16_t outer[kTile + 4];     // (row r+2 - row r-2) + (row r+1 - row r-1)
  int16_t both[kTile + 4];      // outer + (row r+1 - row r-1)
};

// Column sums around row r for the columns c0-2 .. c0+count+1, from `above`, the plane's row
// r - 2 at column c0 - 2. Needs the plane's rows r-2 .. r+2 and 2 <= c0, c0 + count <= w - 2,
// count <= kTile.
void columnSums(Columns& col, const uint8_t* above, std::size_t w, int count) {
  for (int k = 0; k < count + 4; ++k) {
    const uint8_t* p = above + k;
    const int a = p[0], b = p[w], m = p[2 * w], d = p[3 * w], e = p[4 * w];
    const int middle = b + m + d;
    col.five[k] = int16_t(a + middle + e);
    col.weighted[k] = int16_t(a + 2 * middle + e);
    col.outer[k] = int16_t(e - a + d - b);
    col.both[k] = int16_t(e - a + 2 * (d - b));
  }
}

// line[0 .. count-1] = limit(sum over the planes' edge strengths (|gx| + |gy|) / 26), one
// column at a time.
void edgeStrengthsPlain(uint8_t* line, const Columns* cols, int planeCount, int count) {
  for (int x = 0; x < count; ++x) {
    int total = 0;
    for (int p = 0; p < planeCount; ++p) {
      const Columns& col = cols[p];
      const int gx = col.five[x] + col.weighted[x + 1] - col.weighted[x + 3] - col.five[x + 4];
      const int gy = col.outer[x] + col.both[x + 1] + col.both[x + 2] + col.both[x + 3] + col.outer[x + 4];
      total += ((gx < 0 ? -gx : gx) + (gy < 0 ? -gy : gy)) / 26;
    }
    line[x] = uint8_t(total > 255 ? 255 : total);
  }
}

// The rows a call works on: rows [first, last) of the map, of planes `height` rows high, and
// their pointers at row `first` (the planes' rows above and below it lie at negative and
// further offsets).
struct RowRange {
  std::size_t w;
  int32_t first, last, height;
  std::ptrdiff_t offset(int32_t r) const { return std::ptrdiff_t(r - first) * std::ptrdiff_t(w); }
  template <class T>
  T* at(T* base, int32_t r) const {
    return base + offset(r);
  }
  // The range's interior rows, those with two rows either way: [interiorFirst(), interiorLast()).
  int32_t interiorFirst() const { return first < 2 ? 2 : first; }
  int32_t interiorLast() const { return last > height - 2 ? height - 2 : last; }
};

// Interior of the map in the plain form: limit(sum over the planes (at most 3) of their
// edge strengths), tile by tile of each row.
void interiorEdgesPlain(uint8_t* map, const uint8_t* const* planes, int planeCount, int32_t width,
                        const RowRange& rows) {
  Columns cols[3] = {};
  uint8_t line[kTile];
  for (int32_t r = rows.interiorFirst(); r < rows.interiorLast(); ++r) {
    for (int32_t c0 = 2; c0 + 2 < width; c0 += kTile) {
      const int count = width - 2 - c0 < kTile ? width - 2 - c0 : kTile;
      for (int p = 0; p < planeCount; ++p) columnSums(cols[p], rows.at(planes[p], r - 2) + c0 - 2, rows.w, count);
      edgeStrengthsPlain(line, cols, planeCount, count);
      std::memcpy(rows.at(map, r) + c0, line, std::size_t(count));
    }
  }
}

// The vector forms go the other way round: each source row's horizontal sums (per column,
// over the five columns around it) are made once, and each output row combines those of its
// five rows, kept in a ring per plane (22.5 KB in all, on the stack: the ring and the rows
// streaming through fit the first-level cache, which 256-column tiles overfilled). A tile
// walks down a band of rows, so that the rows it reads stay few enough for the processor's
// caches and address translation; a band's first output row makes again the sums of the four
// rows before it. While a row is made, the lines of the next source row of the tile are
// fetched: its rows lie far apart, and the processor's own prefetching, which follows runs of
// lines, does not bring them in time.
constexpr int32_t kRowTile = 192;  // a multiple of both vector forms' widths
constexpr int32_t kBandRows = 64;
constexpr int32_t kRingRows = 5;

struct alignas(32) RowSums {
  int16_t box[kRowTile];           // columns -2 .. +2
  int16_t weighted[kRowTile];      // weights 1, 2, 2, 2, 1
  int16_t diff[kRowTile];          // (column -2 - column +2) + (column -1 - column +1)
  int16_t weightedDiff[kRowTile];  // diff + (column -1 - column +1)
};

namespace sse2 {

using Ops = oz::Sse2Ops;
constexpr int32_t kLanes = 16;

#include "reconstruct/edge_map_rows.inc"

}  // namespace sse2

#if OZ_HAS_AVX2_FORM
OZ_BEGIN_AVX2_FUNCTIONS

namespace avx2 {

using Ops = oz::Avx2Ops;
constexpr int32_t kLanes = 32;

#include "reconstruct/edge_map_rows.inc"

}  // namespace avx2

OZ_END_AVX2_FUNCTIONS
#endif

struct RowKernels {
  int32_t lanes;
  void (*sums)(RowSums&, const uint8_t*, int32_t);
  void (*edges)(uint8_t*, RowSums* const*, const uint8_t* const*, int32_t);  // of planeCount planes
};

// Asks for the cache lines that hold the bytes [from, to).
inline void prefetchLines(const uint8_t* from, const uint8_t* to) {
  const uintptr_t end = reinterpret_cast<uintptr_t>(to);
  for (uintptr_t line = reinterpret_cast<uintptr_t>(from) & ~uintptr_t(63); line < end; line += 64)
    _mm_prefetch(reinterpret_cast<const char*>(line), _MM_HINT_T0);
}

// Interior of the map in a vector form, as interiorEdgesPlain. Planes whose interior is
// narrower than one vector take the plain form.
void interiorEdgesIn(const RowKernels& k, uint8_t* map, const uint8_t* const* planes, int planeCount, int32_t width,
                     const RowRange& rows) {
  if (rows.height < 5 || width < 5) return;
  if (width - 4 < k.lanes) return interiorEdgesPlain(map, planes, planeCount, width, rows);
  RowSums ring[3 * kRingRows];  // plane by plane
  const int32_t end = rows.interiorLast();
  for (int32_t r0 = rows.interiorFirst(); r0 < end; r0 += kBandRows) {
    const int32_t r1 = end - r0 < kBandRows ? end : r0 + kBandRows;
    for (int32_t c0 = 2; c0 + 2 < width; c0 += kRowTile) {
      int32_t count = width - 2 - c0 < kRowTile ? width - 2 - c0 : kRowTile;
      if (count < k.lanes) {  // the last tile overlaps the one before instead
        c0 = width - 2 - k.lanes;
        count = k.lanes;
      }
      const auto sumsOfRow = [&](int32_t r) {
        for (int p = 0; p < planeCount; ++p)
          k.sums(ring[p * kRingRows + r % kRingRows], rows.at(planes[p], r) + c0, count);
      };
      for (int32_t r = r0 - 2; r < r0 + 2; ++r) sumsOfRow(r);
      for (int32_t r = r0; r < r1; ++r) {
        RowSums* ringRows[kRingRows];
        for (int i = 0; i < kRingRows; ++i) ringRows[i] = &ring[(r - 2 + i) % kRingRows];
        const uint8_t* below[3];
        for (int p = 0; p < planeCount; ++p) below[p] = rows.at(planes[p], r + 2) + c0;
        if (r + 1 < r1)
          for (int p = 0; p < planeCount; ++p) prefetchLines(below[p] + rows.w - 2, below[p] + rows.w + count + 2);
        k.edges(rows.at(map, r) + c0, ringRows, below, count);
      }
    }
  }
}

void interiorEdges(Form form, uint8_t* map, const uint8_t* const* planes, int planeCount, int32_t width,
                   const RowRange& rows) {
#if OZ_HAS_AVX2_FORM
  if (form == Form::kAvx2)
    return interiorEdgesIn({avx2::kLanes, avx2::rowSums, planeCount == 1 ? avx2::edgeRow<1> : avx2::edgeRow<3>}, map,
                           planes, planeCount, width, rows);
#endif
  if (form == Form::kSse2)
    return interiorEdgesIn({sse2::kLanes, sse2::rowSums, planeCount == 1 ? sse2::edgeRow<1> : sse2::edgeRow<3>}, map,
                           planes, planeCount, width, rows);
  interiorEdgesPlain(map, planes, planeCount, width, rows);
}

}  // namespace

void edgeMap(Form form, uint8_t* edges, const uint8_t* plane, int32_t width, int32_t height) {
  interiorEdges(form, edges, &plane, 1, width, {std::size_t(width), 0, height, height});
  ifn_copy_border(edges, plane, width, height);
}

void combinedEdgeMapRows(Form form, uint8_t* edges, const uint8_t* plane0, const uint8_t* plane1, const uint8_t* plane2,
                         int32_t width, int32_t height, int32_t first, int32_t last) {
  const uint8_t* planes[3] = {plane0, plane1, plane2};
  const RowRange rows = {std::size_t(width), first, last, height};
  interiorEdges(form, edges, planes, 3, width, rows);
  // Border sites: the three maps hold the samples themselves there.
  const std::size_t w = std::size_t(width);
  for (int32_t r = first; r < last; ++r) {
    const std::ptrdiff_t row = rows.offset(r);
    auto combine = [&](std::size_t c) {
      const std::ptrdiff_t i = row + std::ptrdiff_t(c);
      const int sum = plane0[i] + plane1[i] + plane2[i];
      edges[i] = uint8_t(sum > 255 ? 255 : sum);
    };
    if (r < 2 || r + 2 >= height || width <= 4) {
      for (std::size_t c = 0; c < w; ++c) combine(c);
    } else {
      for (std::size_t c : {std::size_t(0), std::size_t(1), w - 2, w - 1}) combine(c);
    }
  }
}

void combinedEdgeMap(Form form, uint8_t* edges, const uint8_t* plane0, const uint8_t* plane1, const uint8_t* plane2,
                     int32_t width, int32_t height) {
  combinedEdgeMapRows(form, edges, plane0, plane1, plane2, width, height, 0, height);
}

}  // namespace oz::chroma

void ifn_edge_map(uint8_t* destination, const uint8_t* source, int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return;
  oz::chroma::edgeMap(oz::chosenVectorForm(), destination, source, width, height);
}
