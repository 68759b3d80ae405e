// Colour filter array interpolation: the filtered, stretched mosaic (green at (even, even)
// and (odd, odd), blue at (even, odd), red at (odd, even)) becomes three full planes, blue,
// green and red, each width x height bytes, one after the other in the caller's buffer.
//
// Green at the blue and red sites takes a horizontal, vertical or four-way estimate from
// gradients of the green neighbours and the site's own second difference; a green site at
// least two of whose four neighbours chose the four-way estimate is then replaced by their
// mean. Blue and red follow as differences to green. The outer two rows and columns, where
// the five-site windows do not fit, get a simpler fill (ifn_demosaic_border).
//
// Sizes: both odd is refused with 1 before anything is written, as is any side below 4
// (the border rules need four lines) or a raster no buffer can hold; non-positive sizes
// write nothing. With one side odd every rule still applies by the parity of its site; a
// blue or red site whose five-site window would pass the last column (the site in column
// w - 2 of the even rows when w is odd) belongs to the border fill instead, so nothing is
// read across the end of a row.
//
// The interior steps run as one sweep down the picture: the green estimate of row r + 1,
// the smoothing of row r and the colour differences of the cell rows ending at r, so that
// the rows a step needs are still in cache. The four-way choices live in three rows of
// flags, not in a plane of the picture's size. Each step has a plain site-by-site form and
// a vector form for the bulk of every row (demosaic_lanes.inc, sixteen columns at a time with
// SSE2 and thirty-two with AVX2); all give the same bytes. The only allocation is those flag rows and one row copy;
// failing it returns 1 before anything is written.
//
// The pipeline's form (demosaicIntoPicture) runs the same sweep with its planes in a ring of
// eight rows, handing each row to the interleaving as soon as it is final, so the rows it
// reads and writes stay in cache and no plane of the picture's size is made.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <new>

#include "reconstruct/raster_size.hpp"
#include "reconstruct/stage_forms.hpp"
#include "reconstruct/stages.hpp"
#include "reconstruct/vector_ops.hpp"

namespace {

using oz::VectorForm;

// The three planes: row r of a plane lies at row (r & rowMask) of it, so that whole planes
// (rowMask all ones) and a ring of the last few rows (the pipeline's sweep) take the same
// code.
struct Planes {
  uint8_t* blue;
  uint8_t* green;
  uint8_t* red;
  std::ptrdiff_t w;
  std::ptrdiff_t rowMask;
  uint8_t* row(uint8_t* plane, std::ptrdiff_t r) const { return plane + (r & rowMask) * w; }
};
constexpr std::ptrdiff_t kEveryRow = -1;

enum class SizeCheck { Empty, Usable, Refused };

SizeCheck checkSizes(int32_t width, int32_t height, std::size_t* planeBytes) {
  if (width <= 0 || height <= 0) return SizeCheck::Empty;
  if ((width & 1) && (height & 1)) return SizeCheck::Refused;
  if (width < 4 || height < 4) return SizeCheck::Refused;
  std::size_t bytes = 0;
  if (!oz::rasterBytes(width, height, 3, &bytes)) return SizeCheck::Refused;
  *planeBytes = bytes / 3;
  return SizeCheck::Usable;
}

inline int clampByte(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }
inline int absolute(int v) { return v < 0 ? -v : v; }

// --- border fill ----------------------------------------------------------------------------
// Halves and thirds of non-negative sums: plain integer division is their floor.

// The top two rows, or the bottom two.
void fillRowBand(const Planes& p, const uint8_t* s, std::ptrdiff_t w, std::ptrdiff_t h, bool bottom) {
  const std::ptrdiff_t rows[4] = {0, 1, h - 2, h - 1};
  for (int k = bottom ? 2 : 0; k < (bottom ? 4 : 2); ++k) {
    const std::ptrdiff_t r = rows[k];
    const uint8_t* m = s + r * w;
    const uint8_t* n = s + (k < 2 ? r + 1 : r - 1) * w;  // the neighbouring row inward
    uint8_t* b = p.row(p.blue, r);
    uint8_t* g = p.row(p.green, r);
    uint8_t* red = p.row(p.red, r);
    for (std::ptrdiff_t c = 2; c <= w - 3; ++c) {
      const int across = (m[c - 1] + m[c + 1]) / 2;
      if ((r & 1) == 0 && (c & 1) == 1) {  // blue
        b[c] = m[c];
        g[c] = uint8_t(across);
        red[c] = uint8_t((n[c - 1] + n[c + 1]) / 2);
      } else if ((r & 1) == 0) {  // green on a blue row
        b[c] = uint8_t(across);
        g[c] = m[c];
        red[c] = uint8_t((n[c - 2] + n[c] + n[c + 2]) / 3);
      } else if ((c & 1) == 1) {  // green on a red row
        b[c] = uint8_t((n[c - 2] + n[c] + n[c + 2]) / 3);
        g[c] = m[c];
        red[c] = uint8_t(across);
      } else {  // red
        b[c] = uint8_t((n[c - 1] + n[c + 1]) / 2);
        g[c] = uint8_t((n[c] + m[c - 1] + m[c + 1]) / 3);
        red[c] = m[c];
      }
    }
  }
}

// Columns 0, 1, w - 2 and w - 1 of row r (2 <= r <= h - 3).
void fillColumnBandRow(const Planes& p, const uint8_t* s, std::ptrdiff_t w, std::ptrdiff_t r) {
  const std::ptrdiff_t columns[4] = {0, 1, w - 2, w - 1};
  const uint8_t* up = s + (r - 1) * w;
  const uint8_t* m = s + r * w;
  const uint8_t* down = s + (r + 1) * w;
  uint8_t* const blue = p.row(p.blue, r);
  uint8_t* const green = p.row(p.green, r);
  uint8_t* const red = p.row(p.red, r);
  for (int k = 0; k < 4; ++k) {
    const std::ptrdiff_t c = columns[k];
    const std::ptrdiff_t in = k < 2 ? c + 1 : c - 1;  // the neighbouring column inward
    const int along = (up[c] + down[c]) / 2;
    const int inwardPair = (up[in] + down[in]) / 2;
    const int inwardThree = (s[(r - 2) * w + in] + m[in] + s[(r + 2) * w + in]) / 3;
    if ((r & 1) == 0 && (c & 1) == 1) {  // blue
      blue[c] = m[c];
      green[c] = uint8_t(along);
      red[c] = uint8_t(inwardPair);
    } else if ((r & 1) == 0) {  // green on a blue row
      blue[c] = uint8_t(inwardThree);
      green[c] = m[c];
      red[c] = uint8_t(along);
    } else if ((c & 1) == 1) {  // green on a red row
      blue[c] = uint8_t(along);
      green[c] = m[c];
      red[c] = uint8_t(inwardThree);
    } else {  // red
      blue[c] = uint8_t(inwardPair);
      green[c] = uint8_t(along);
      red[c] = m[c];
    }
  }
}

// Each corner block takes one blue, one green and one red sample of its own 2 x 2 cell.
// The two at the top, or the two at the bottom.
void fillCorners(const Planes& p, const uint8_t* s, std::ptrdiff_t w, std::ptrdiff_t h, bool bottom) {
  const std::ptrdiff_t corners[4][2] = {{0, 0}, {0, w - 2}, {h - 2, 0}, {h - 2, w - 2}};
  for (int k = bottom ? 2 : 0; k < (bottom ? 4 : 2); ++k) {
    const std::ptrdiff_t r = corners[k][0], c = corners[k][1];
    const uint8_t* cell = s + r * w + c;
    const uint8_t blue = cell[1];
    const uint8_t green = cell[0];
    const uint8_t red = cell[w];
    for (std::ptrdiff_t row : {r, r + 1}) {
      for (std::ptrdiff_t column : {c, c + 1}) {
        p.row(p.blue, row)[column] = blue;
        p.row(p.green, row)[column] = green;
        p.row(p.red, row)[column] = red;
      }
    }
  }
}

void fillBorder(const Planes& p, const uint8_t* s, std::ptrdiff_t w, std::ptrdiff_t h) {
  for (bool bottom : {false, true}) fillRowBand(p, s, w, h, bottom);
  for (std::ptrdiff_t r = 2; r <= h - 3; ++r) fillColumnBandRow(p, s, w, r);
  for (bool bottom : {false, true}) fillCorners(p, s, w, h, bottom);
}

// --- interior -------------------------------------------------------------------------------
// A site (r, c) is blue or red where r + c is odd, green where it is even. Each row step has
// a plain form that goes site by site over a column range, and a vector form that does the
// bulk of the row sixteen (SSE2) or thirty-two (AVX2) columns at a time, the sites of one
// parity in 16-bit lanes, and hands the rest of the row to the plain form. They give the
// same bytes: every intermediate value fits in 16 bits.

struct EstimateRows {
  const uint8_t* up2;
  const uint8_t* up1;
  const uint8_t* row;
  const uint8_t* down1;
  const uint8_t* down2;
  uint8_t* out;    // the green plane's row
  uint8_t* flags;  // 1 where a site took the four-way estimate
};

// Green of row r in columns from .. to: the estimate at the blue and red sites, the measured
// value at the green ones.
void estimateGreensPlain(const EstimateRows& e, std::ptrdiff_t from, std::ptrdiff_t to, std::ptrdiff_t siteParity,
                         int threshold) {
  for (std::ptrdiff_t c = from; c <= to; ++c) {
    const int x = e.row[c];
    if ((c & 1) != siteParity) {
      e.out[c] = uint8_t(x);
      e.flags[c] = 0;
      continue;
    }
    const int north = e.up1[c], south = e.down1[c], west = e.row[c - 1], east = e.row[c + 1];
    const int dv = 2 * x - e.up2[c] - e.down2[c];
    const int dh = 2 * x - e.row[c - 2] - e.row[c + 2];
    const int vertical = 2 * absolute(north - south) + absolute(dv);
    const int horizontal = 2 * absolute(west - east) + absolute(dh);
    const bool flat = horizontal < threshold && vertical < threshold;
    int estimate;
    if (flat)
      estimate = (3 * (dv + dh) + 8 * (north + south + west + east) + 16) / 32;
    else if (vertical < horizontal)
      estimate = (8 * (north + south) + 3 * dv + 8) / 16;
    else
      estimate = (8 * (west + east) + 3 * dh + 8) / 16;
    e.out[c] = uint8_t(clampByte(estimate));
    e.flags[c] = uint8_t(flat);
  }
}

struct SmoothRows {
  const uint8_t* up;
  const uint8_t* row;  // a copy of the row being smoothed
  const uint8_t* down;
  const uint8_t* flagsUp;
  const uint8_t* flagsRow;
  const uint8_t* flagsDown;
  uint8_t* out;
};

// A green site whose neighbours chose the four-way estimate at least twice takes the mean of
// its four neighbours; every other column keeps its value.
void smoothGreensPlain(const SmoothRows& s, std::ptrdiff_t from, std::ptrdiff_t to, std::ptrdiff_t greenParity) {
  for (std::ptrdiff_t c = from; c <= to; ++c) {
    const int fourWayNeighbours = s.flagsUp[c] + s.flagsDown[c] + s.flagsRow[c - 1] + s.flagsRow[c + 1];
    if ((c & 1) == greenParity && fourWayNeighbours >= 2)
      s.out[c] = uint8_t((s.row[c - 1] + s.up[c] + s.row[c + 1] + s.down[c]) / 4);
    else
      s.out[c] = s.row[c];
  }
}

struct DifferenceRows {
  const uint8_t* sUp;
  const uint8_t* sRow;
  const uint8_t* sDown;
  const uint8_t* gUp;
  const uint8_t* gRow;
  const uint8_t* gDown;
  uint8_t* own;    // the plane of the row's own colour: blue on even rows, red on odd rows
  uint8_t* other;  // the plane of the colour of the rows above and below
};

// Blue and red of row r as differences to green. The row's own colour is measured at its
// sites and is the mean of the two differences beside a green site; the other colour is the
// mean of the four diagonal differences at a site and of the two vertical ones at a green
// site. Each mean is formed before green is added.
void colourDifferencesPlain(const DifferenceRows& d, std::ptrdiff_t from, std::ptrdiff_t to,
                            std::ptrdiff_t siteParity) {
  const auto rowDifference = [&](std::ptrdiff_t c) { return d.sRow[c] - d.gRow[c]; };
  const auto verticalPair = [&](std::ptrdiff_t c) { return (d.sUp[c] - d.gUp[c]) + (d.sDown[c] - d.gDown[c]); };
  for (std::ptrdiff_t c = from; c <= to; ++c) {
    const int g = d.gRow[c];
    if ((c & 1) == siteParity) {
      d.own[c] = d.sRow[c];
      d.other[c] = uint8_t(clampByte(g + (verticalPair(c - 1) + verticalPair(c + 1)) / 4));
    } else {
      d.own[c] = uint8_t(clampByte(g + (rowDifference(c - 1) + rowDifference(c + 1)) / 2));
      d.other[c] = uint8_t(clampByte(g + verticalPair(c) / 2));
    }
  }
}

// ---- SSE2: sixteen columns at a time ----------------------------------------------------------

namespace sse2 {

using Ops = oz::Sse2Ops;
using Vec = Ops::V;
constexpr std::ptrdiff_t kLanes = 16;

#include "reconstruct/demosaic_lanes.inc"

}  // namespace sse2

// ---- AVX2: thirty-two columns at a time -------------------------------------------------------

#if OZ_HAS_AVX2_FORM
OZ_BEGIN_AVX2_FUNCTIONS

namespace avx2 {

using Ops = oz::Avx2Ops;
using Vec = Ops::V;
constexpr std::ptrdiff_t kLanes = 32;

#include "reconstruct/demosaic_lanes.inc"

}  // namespace avx2

OZ_END_AVX2_FUNCTIONS
#endif

// Each step's vector form does the bulk of the row and returns the first column it leaves
// to the plain form; the plain form alone does it all.
void estimateGreens(VectorForm form, const uint8_t* s, uint8_t* green, uint8_t* fourWay, std::ptrdiff_t w,
                    std::ptrdiff_t r, int threshold) {
  const EstimateRows e{s + (r - 2) * w, s + (r - 1) * w, s + r * w, s + (r + 1) * w, s + (r + 2) * w, green, fourWay};
  std::ptrdiff_t from = 2;
#if OZ_HAS_AVX2_FORM
  if (form == VectorForm::kAvx2)
    from = (r & 1) ? avx2::estimateGreensVector<false>(e, w, threshold)
                   : avx2::estimateGreensVector<true>(e, w, threshold);
#endif
  if (form == VectorForm::kSse2)
    from = (r & 1) ? sse2::estimateGreensVector<false>(e, w, threshold)
                   : sse2::estimateGreensVector<true>(e, w, threshold);
  estimateGreensPlain(e, from, w - 3, (r + 1) & 1, threshold);
}

// Rows 1 .. h - 3; columns up to w - 2 in even rows and up to w - 3 in odd rows. The four
// neighbours of a green site are blue or red sites, which this step does not change, so the
// row is read from a copy and written in one go.
void smoothGreens(VectorForm form, const uint8_t* up, uint8_t* out, const uint8_t* down, uint8_t* rowCopy,
                  const uint8_t* flagsUp, const uint8_t* flagsRow, const uint8_t* flagsDown, std::ptrdiff_t w,
                  std::ptrdiff_t r) {
  std::memcpy(rowCopy, out, std::size_t(w));
  const SmoothRows s{up, rowCopy, down, flagsUp, flagsRow, flagsDown, out};
  const std::ptrdiff_t last = (r & 1) ? w - 3 : w - 2;
  std::ptrdiff_t from = 1;
#if OZ_HAS_AVX2_FORM
  if (form == VectorForm::kAvx2) from = avx2::smoothGreensVector(s, last, r & 1);
#endif
  if (form == VectorForm::kSse2) from = sse2::smoothGreensVector(s, last, r & 1);
  smoothGreensPlain(s, from, last, r & 1);
}

void colourDifferences(VectorForm form, const uint8_t* s, const Planes& p, uint8_t* own, uint8_t* other,
                       std::ptrdiff_t w, std::ptrdiff_t r, std::ptrdiff_t last) {
  const DifferenceRows d{s + (r - 1) * w,       s + r * w,         s + (r + 1) * w,
                         p.row(p.green, r - 1), p.row(p.green, r), p.row(p.green, r + 1),
                         p.row(own, r),         p.row(other, r)};
  std::ptrdiff_t from = 2;
#if OZ_HAS_AVX2_FORM
  if (form == VectorForm::kAvx2)
    from = (r & 1) ? avx2::colourDifferencesVector<false>(d, w, last) : avx2::colourDifferencesVector<true>(d, w, last);
#endif
  if (form == VectorForm::kSse2)
    from = (r & 1) ? sse2::colourDifferencesVector<false>(d, w, last) : sse2::colourDifferencesVector<true>(d, w, last);
  colourDifferencesPlain(d, from, last, (r + 1) & 1);
}

}  // namespace

int32_t ifn_demosaic_border(uint8_t* planes, const uint8_t* mosaic, int32_t width, int32_t height) {
  std::size_t planeBytes = 0;
  const SizeCheck sizes = checkSizes(width, height, &planeBytes);
  if (sizes == SizeCheck::Refused) return OZIMAGE_NO_MEMORY;
  if (sizes == SizeCheck::Empty) return OZIMAGE_OK;
  fillBorder({planes, planes + planeBytes, planes + 2 * planeBytes, width, kEveryRow}, mosaic, width, height);
  return OZIMAGE_OK;
}

namespace oz::mosaic {

namespace {

// The interpolation's sweep down the mosaic into the planes p (whole, or a ring of at least
// kRingRows rows). `work` holds 4 x width bytes: three rows of four-way flags (row r in slot
// r mod 3) and a copy of the row being smoothed. finished(r0, r1) is called as soon as rows
// r0 .. r1 - 1 of all three planes hold their final bytes (two at a time from an even row,
// the rest at the end), every row once and in order;
// a ring's row is not written again until kRingRows - 2 further rows have been finished.
//
// The border fill writes every site outside rows 2 .. h - 3 and columns 2 .. w - 3, and the
// green estimate every site inside, so the green plane needs no copy of the mosaic first.
// Each row's side columns are filled in the sweep while the row is in cache, the top two
// rows first and the bottom two just before the sweep reads them. At step r the sweep
// estimates row r + 1, smooths row r and forms the colours of the cell rows ending at r, so
// rows up to r - 1 are then final; no step reads a row more than two above the one it
// estimates.
constexpr std::ptrdiff_t kRingRows = 8;

template <typename Finished>
void sweep(VectorForm form, const Planes& p, const uint8_t* mosaic, int32_t threshold, std::ptrdiff_t h, uint8_t* work,
           const Finished& finished) {
  const std::ptrdiff_t w = p.w;
  std::memset(work, 0, 3 * std::size_t(w));
  uint8_t* flags[3] = {work, work + w, work + 2 * w};
  uint8_t* rowCopy = work + 3 * w;

  fillRowBand(p, mosaic, w, h, false);
  fillCorners(p, mosaic, w, h, false);
  // The bottom rows go in at step h - 4: the first that reads them is h - 3, and the ring's
  // rows that they replace were finished by step h - 8.
  const std::ptrdiff_t bottomStep = std::max<std::ptrdiff_t>(1, h - 4);

  // Cells of blue and red start on the even rows from 2 while the row is below h - 2, and on
  // the even columns from 2 while the column is below w - 2; each covers two rows and two columns.
  const std::ptrdiff_t lastCellRow = ((h - 3) & ~std::ptrdiff_t(1)) + 1;
  const std::ptrdiff_t lastCellColumn = ((w - 3) & ~std::ptrdiff_t(1)) + 1;
  std::ptrdiff_t done = 0;  // rows handed to `finished`
  for (std::ptrdiff_t r = 1; r <= h - 2; ++r) {
    if (r == bottomStep) {
      fillRowBand(p, mosaic, w, h, true);
      fillCorners(p, mosaic, w, h, true);
    }
    uint8_t* next = flags[(r + 1) % 3];
    if (r + 1 <= h - 3) {
      fillColumnBandRow(p, mosaic, w, r + 1);
      estimateGreens(form, mosaic, p.row(p.green, r + 1), next, w, r + 1, threshold);
    } else {
      std::memset(next, 0, std::size_t(w));
    }
    if (r <= h - 3)
      smoothGreens(form, p.row(p.green, r - 1), p.row(p.green, r), p.row(p.green, r + 1), rowCopy, flags[(r - 1) % 3],
                   flags[r % 3], next, w, r);
    if ((r & 1) && r >= 3 && r <= lastCellRow) {
      colourDifferences(form, mosaic, p, p.blue, p.red, w, r - 1, lastCellColumn);
      colourDifferences(form, mosaic, p, p.red, p.blue, w, r, lastCellColumn);
    }
    // In pairs from an even row, which lie side by side in a ring.
    if ((r & 1) && r - 1 > done) {
      finished(done, r - 1);
      done = r - 1;
    }
  }
  finished(done, h);
}

}  // namespace

int32_t demosaicIn(VectorForm form, uint8_t* planes, const uint8_t* mosaic, int32_t threshold, int32_t width,
                   int32_t height) {
  std::size_t planeBytes = 0;
  const SizeCheck sizes = checkSizes(width, height, &planeBytes);
  if (sizes == SizeCheck::Refused) return OZIMAGE_NO_MEMORY;
  if (sizes == SizeCheck::Empty) return OZIMAGE_OK;
  std::unique_ptr<uint8_t[]> work(new (std::nothrow) uint8_t[4 * std::size_t(width)]);
  if (!work) return OZIMAGE_NO_MEMORY;
  const Planes p{planes, planes + planeBytes, planes + 2 * planeBytes, width, kEveryRow};
  sweep(form, p, mosaic, threshold, height, work.get(), [](std::ptrdiff_t, std::ptrdiff_t) {});
  return OZIMAGE_OK;
}

int32_t demosaicIntoPicture(VectorForm form, uint8_t* picture, const uint8_t* mosaic, int32_t threshold,
                            const double* colourMatrix, int32_t width, int32_t height) {
  std::size_t pixels = 0;
  const SizeCheck sizes = checkSizes(width, height, &pixels);
  if (sizes == SizeCheck::Refused) return OZIMAGE_NO_MEMORY;
  if (sizes == SizeCheck::Empty) return OZIMAGE_OK;
  const std::size_t w = std::size_t(width);
  const std::size_t ringBytes = std::size_t(kRingRows) * w;
  std::unique_ptr<uint8_t[]> memory(new (std::nothrow) uint8_t[3 * ringBytes + 4 * w]);
  if (!memory) return OZIMAGE_NO_MEMORY;
  uint8_t* const ring = memory.get();
  const Planes p{ring, ring + ringBytes, ring + 2 * ringBytes, width, kRingRows - 1};
  sweep(form, p, mosaic, threshold, height, ring + 3 * ringBytes, [&](std::ptrdiff_t r0, std::ptrdiff_t r1) {
    // Rows that lie side by side in the ring go in one call.
    for (std::ptrdiff_t r = r0, rows = 0; r < r1; r += rows) {
      rows = std::min(r1 - r, kRingRows - (r & (kRingRows - 1)));
      uint8_t* const out = picture + 3 * std::size_t(r) * w;
      // Planes blue, green, red; the picture takes red, green, blue.
      const uint8_t *const red = p.row(p.red, r), *const green = p.row(p.green, r), *const blue = p.row(p.blue, r);
      if (colourMatrix)
        colour::interleaveThroughMatrixIn(form, out, red, green, blue, colourMatrix, int32_t(rows), width);
      else
        raster::interleaveIn(form, out, red, green, blue, width, int32_t(rows));
    }
  });
  return OZIMAGE_OK;
}

}  // namespace oz::mosaic

int32_t ifn_demosaic(uint8_t* planes, const uint8_t* mosaic, int32_t threshold, int32_t width, int32_t height) {
  return oz::mosaic::demosaicIn(oz::chosenVectorForm(), planes, mosaic, threshold, width, height);
}
