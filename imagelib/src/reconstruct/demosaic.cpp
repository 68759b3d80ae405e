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
// an SSE2 form for the bulk of every row (the AVX2 form runs it too); all give the same
// bytes. The only allocation is those flag rows and one row copy; failing it returns 1
// before anything is written.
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
// a plain form that goes site by site over a column range, and an SSE2 form that does the
// bulk of the row sixteen columns at a time (the sites of one parity in eight 16-bit lanes)
// and hands the rest of the row to the plain form. The two give the same bytes: every
// intermediate value fits in 16 bits.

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

// Vector forms. Sixteen columns from an even column c: byte i of a load is column c + i, so
// the even bytes hold the even columns and the odd bytes the odd ones; `SitesOdd` says
// which of them are the row's blue or red sites (the even rows).

inline __m128i load16(const uint8_t* p) { return oz::sse2::loadBytes(p); }
inline void store16(uint8_t* p, __m128i v) { oz::sse2::storeBytes(p, v); }
inline __m128i evenBytes(__m128i v) { return _mm_and_si128(v, _mm_set1_epi16(0x00FF)); }
inline __m128i oddBytes(__m128i v) { return _mm_srli_epi16(v, 8); }
template <bool Odd>
inline __m128i bytes(__m128i v) {
  return Odd ? oddBytes(v) : evenBytes(v);
}
// Lane k holds the 16-bit value (0 .. 255) for the column of byte 2k (Odd false) or 2k + 1
// (Odd true): puts the eight values into those bytes, zeros elsewhere.
template <bool Odd>
inline __m128i placeBytes(__m128i values) {
  return Odd ? _mm_slli_epi16(values, 8) : values;
}
// The same, keeping the other bytes of `keep`.
template <bool Odd>
inline __m128i intoBytes(__m128i values, __m128i keep) {
  return _mm_or_si128(placeBytes<Odd>(values), placeBytes<!Odd>(bytes<!Odd>(keep)));
}
inline __m128i absolute16(__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v)); }
inline __m128i times3(__m128i v) { return _mm_add_epi16(_mm_add_epi16(v, v), v); }
// Division by 2^Shift that truncates toward zero, like integer division.
template <int Shift>
inline __m128i divideBy(__m128i v) {
  const __m128i bias = _mm_srli_epi16(_mm_srai_epi16(v, 15), 16 - Shift);
  return _mm_srai_epi16(_mm_add_epi16(v, bias), Shift);
}
inline __m128i select16(__m128i mask, __m128i yes, __m128i no) {
  return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}
inline __m128i clampByte16(__m128i v) {
  return _mm_min_epi16(_mm_max_epi16(v, _mm_setzero_si128()), _mm_set1_epi16(255));
}

// Runs `block` at first, first + 16, ... up to lastStart, and once at lastStart itself when
// the last of those stopped short of it (both have the parity of first). Every block reads
// only what no block writes, so columns done twice come out the same. Returns the first
// column left to the plain form.
template <typename Block>
std::ptrdiff_t sweepBlocks(std::ptrdiff_t first, std::ptrdiff_t lastStart, const Block& block) {
  if (lastStart < first) return first;
  std::ptrdiff_t c = first;
  for (; c <= lastStart; c += 16) block(c);
  if (c - 16 < lastStart) block(lastStart);
  return lastStart + 16;
}

// Green estimates of columns c .. c + 15; reads columns c - 2 .. c + 17.
template <bool SitesOdd>
__attribute__((always_inline)) inline void estimateGreensBlock(const EstimateRows& e, std::ptrdiff_t c, __m128i limit) {
  const __m128i before = load16(e.row + c - 2), here = load16(e.row + c), after = load16(e.row + c + 2);
  const __m128i x = bytes<SitesOdd>(here);
  const __m128i west = SitesOdd ? evenBytes(here) : oddBytes(before);
  const __m128i east = SitesOdd ? evenBytes(after) : oddBytes(here);
  const __m128i north = bytes<SitesOdd>(load16(e.up1 + c));
  const __m128i south = bytes<SitesOdd>(load16(e.down1 + c));
  const __m128i x2 = _mm_add_epi16(x, x);
  const __m128i dv =
      _mm_sub_epi16(_mm_sub_epi16(x2, bytes<SitesOdd>(load16(e.up2 + c))), bytes<SitesOdd>(load16(e.down2 + c)));
  const __m128i dh = _mm_sub_epi16(_mm_sub_epi16(x2, bytes<SitesOdd>(before)), bytes<SitesOdd>(after));
  const __m128i northSouth = absolute16(_mm_sub_epi16(north, south));
  const __m128i westEast = absolute16(_mm_sub_epi16(west, east));
  const __m128i vertical = _mm_add_epi16(_mm_add_epi16(northSouth, northSouth), absolute16(dv));
  const __m128i horizontal = _mm_add_epi16(_mm_add_epi16(westEast, westEast), absolute16(dh));
  const __m128i flat = _mm_cmplt_epi16(_mm_max_epi16(horizontal, vertical), limit);
  const __m128i verticalSum = _mm_slli_epi16(_mm_add_epi16(north, south), 3);
  const __m128i horizontalSum = _mm_slli_epi16(_mm_add_epi16(west, east), 3);
  // The three estimates are clamped to 0 .. 255 below, so they may be floors instead of the
  // truncations of the plain form: the two differ only for a negative quotient, which both
  // leave at or below 0.
  const __m128i fourWay = _mm_srai_epi16(_mm_add_epi16(
      _mm_add_epi16(times3(_mm_add_epi16(dv, dh)), _mm_add_epi16(verticalSum, horizontalSum)), _mm_set1_epi16(16)), 5);
  const __m128i alongVertical =
      _mm_srai_epi16(_mm_add_epi16(_mm_add_epi16(verticalSum, times3(dv)), _mm_set1_epi16(8)), 4);
  const __m128i alongHorizontal =
      _mm_srai_epi16(_mm_add_epi16(_mm_add_epi16(horizontalSum, times3(dh)), _mm_set1_epi16(8)), 4);
  const __m128i directional = select16(_mm_cmplt_epi16(vertical, horizontal), alongVertical, alongHorizontal);
  const __m128i estimate = clampByte16(select16(flat, fourWay, directional));
  store16(e.out + c, intoBytes<SitesOdd>(estimate, here));
  store16(e.flags + c, placeBytes<SitesOdd>(_mm_srli_epi16(flat, 15)));
}

template <bool SitesOdd>
std::ptrdiff_t estimateGreensVector(const EstimateRows& e, std::ptrdiff_t w, int threshold) {
  // Both gradients lie in 0 .. 1020, so comparing with the threshold limited to 0 .. 1021
  // decides alike.
  const __m128i limit = _mm_set1_epi16(int16_t(threshold < 0 ? 0 : (threshold > 1021 ? 1021 : threshold)));
  return sweepBlocks(2, (w - 18) & ~std::ptrdiff_t(1),
                     [&](std::ptrdiff_t c) { estimateGreensBlock<SitesOdd>(e, c, limit); });
}

// Smoothing of columns c .. c + 15 (c odd); reads columns c - 1 .. c + 16.
__attribute__((always_inline)) inline void smoothGreensBlock(const SmoothRows& s, std::ptrdiff_t c,
                                                             __m128i greenColumns) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i count = _mm_add_epi8(_mm_add_epi8(load16(s.flagsUp + c), load16(s.flagsDown + c)),
                                     _mm_add_epi8(load16(s.flagsRow + c - 1), load16(s.flagsRow + c + 1)));
  const __m128i smooth = _mm_and_si128(_mm_cmpgt_epi8(count, _mm_set1_epi8(1)), greenColumns);
  const __m128i west = load16(s.row + c - 1), east = load16(s.row + c + 1);
  const __m128i north = load16(s.up + c), south = load16(s.down + c);
  const __m128i low = _mm_add_epi16(_mm_add_epi16(_mm_unpacklo_epi8(west, zero), _mm_unpacklo_epi8(east, zero)),
                                    _mm_add_epi16(_mm_unpacklo_epi8(north, zero), _mm_unpacklo_epi8(south, zero)));
  const __m128i high = _mm_add_epi16(_mm_add_epi16(_mm_unpackhi_epi8(west, zero), _mm_unpackhi_epi8(east, zero)),
                                     _mm_add_epi16(_mm_unpackhi_epi8(north, zero), _mm_unpackhi_epi8(south, zero)));
  const __m128i mean = _mm_packus_epi16(_mm_srli_epi16(low, 2), _mm_srli_epi16(high, 2));
  store16(s.out + c, select16(smooth, mean, load16(s.row + c)));
}

std::ptrdiff_t smoothGreensVector(const SmoothRows& s, std::ptrdiff_t last, std::ptrdiff_t greenParity) {
  // Column c + i (c odd) is green where i is even in odd rows and odd in even rows.
  const __m128i greenColumns = greenParity ? _mm_set1_epi16(0x00FF) : _mm_set1_epi16(int16_t(0xFF00));
  const std::ptrdiff_t lastStart = (last - 15) - ((last - 15 + 1) & 1);  // odd
  return sweepBlocks(1, lastStart, [&](std::ptrdiff_t c) { smoothGreensBlock(s, c, greenColumns); });
}

template <bool Odd>
inline __m128i differences(const uint8_t* s, const uint8_t* g) {
  return _mm_sub_epi16(bytes<Odd>(load16(s)), bytes<Odd>(load16(g)));
}

// Blue and red of columns c .. c + 15 (c even); reads columns c - 2 .. c + 17.
template <bool SitesOdd>
__attribute__((always_inline)) inline void colourDifferencesBlock(const DifferenceRows& d, std::ptrdiff_t c) {
  constexpr bool GreensOdd = !SitesOdd;
  // For the green lanes: the row's differences at the sites to the left and right and the
  // vertical pair at the green itself; for the site lanes: the vertical pairs to the left
  // and right.
  const std::ptrdiff_t leftSite = SitesOdd ? c - 2 : c, rightSite = SitesOdd ? c : c + 2;
  const std::ptrdiff_t leftGreen = SitesOdd ? c : c - 2, rightGreen = SitesOdd ? c + 2 : c;
  const auto verticalPair = [&](std::ptrdiff_t at) {
    return _mm_add_epi16(differences<GreensOdd>(d.sUp + at, d.gUp + at),
                         differences<GreensOdd>(d.sDown + at, d.gDown + at));
  };
  const __m128i pairHere = verticalPair(c);
  const __m128i pairLeft = leftGreen == c ? pairHere : verticalPair(leftGreen);
  const __m128i pairRight = rightGreen == c ? pairHere : verticalPair(rightGreen);
  const __m128i besideGreen = _mm_add_epi16(differences<SitesOdd>(d.sRow + leftSite, d.gRow + leftSite),
                                            differences<SitesOdd>(d.sRow + rightSite, d.gRow + rightSite));
  const __m128i gHere = load16(d.gRow + c);
  const __m128i gGreens = bytes<GreensOdd>(gHere), gSites = bytes<SitesOdd>(gHere);
  const __m128i ownAtGreens = clampByte16(_mm_add_epi16(gGreens, divideBy<1>(besideGreen)));
  const __m128i otherAtGreens = clampByte16(_mm_add_epi16(gGreens, divideBy<1>(pairHere)));
  const __m128i otherAtSites = clampByte16(_mm_add_epi16(gSites, divideBy<2>(_mm_add_epi16(pairLeft, pairRight))));
  store16(d.own + c, intoBytes<GreensOdd>(ownAtGreens, load16(d.sRow + c)));
  store16(d.other + c, _mm_or_si128(placeBytes<GreensOdd>(otherAtGreens), placeBytes<SitesOdd>(otherAtSites)));
}

template <bool SitesOdd>
std::ptrdiff_t colourDifferencesVector(const DifferenceRows& d, std::ptrdiff_t w, std::ptrdiff_t last) {
  const std::ptrdiff_t lastStart = std::min(last - 15, w - 18) & ~std::ptrdiff_t(1);
  return sweepBlocks(2, lastStart, [&](std::ptrdiff_t c) { colourDifferencesBlock<SitesOdd>(d, c); });
}

void estimateGreens(bool vectors, const uint8_t* s, uint8_t* green, uint8_t* fourWay, std::ptrdiff_t w,
                    std::ptrdiff_t r, int threshold) {
  const EstimateRows e{s + (r - 2) * w, s + (r - 1) * w, s + r * w, s + (r + 1) * w, s + (r + 2) * w, green, fourWay};
  std::ptrdiff_t from = 2;
  if (vectors)
    from = (r & 1) ? estimateGreensVector<false>(e, w, threshold) : estimateGreensVector<true>(e, w, threshold);
  estimateGreensPlain(e, from, w - 3, (r + 1) & 1, threshold);
}

// Rows 1 .. h - 3; columns up to w - 2 in even rows and up to w - 3 in odd rows. The four
// neighbours of a green site are blue or red sites, which this step does not change, so the
// row is read from a copy and written in one go.
void smoothGreens(bool vectors, const uint8_t* up, uint8_t* out, const uint8_t* down, uint8_t* rowCopy,
                  const uint8_t* flagsUp, const uint8_t* flagsRow, const uint8_t* flagsDown, std::ptrdiff_t w,
                  std::ptrdiff_t r) {
  std::memcpy(rowCopy, out, std::size_t(w));
  const SmoothRows s{up, rowCopy, down, flagsUp, flagsRow, flagsDown, out};
  const std::ptrdiff_t last = (r & 1) ? w - 3 : w - 2;
  std::ptrdiff_t from = 1;
  if (vectors) from = smoothGreensVector(s, last, r & 1);
  smoothGreensPlain(s, from, last, r & 1);
}

void colourDifferences(bool vectors, const uint8_t* s, const Planes& p, uint8_t* own, uint8_t* other,
                       std::ptrdiff_t w, std::ptrdiff_t r, std::ptrdiff_t last) {
  const DifferenceRows d{s + (r - 1) * w,        s + r * w,         s + (r + 1) * w,   p.row(p.green, r - 1),
                         p.row(p.green, r),      p.row(p.green, r + 1), p.row(own, r), p.row(other, r)};
  std::ptrdiff_t from = 2;
  if (vectors) from = (r & 1) ? colourDifferencesVector<false>(d, w, last) : colourDifferencesVector<true>(d, w, last);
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
void sweep(VectorForm form, const Planes& p, const uint8_t* mosaic, int32_t threshold, std::ptrdiff_t h,
           uint8_t* work, const Finished& finished) {
  const std::ptrdiff_t w = p.w;
  std::memset(work, 0, 3 * std::size_t(w));
  uint8_t* flags[3] = {work, work + w, work + 2 * w};
  uint8_t* rowCopy = work + 3 * w;
  const bool vectors = form != oz::VectorForm::kPlain;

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
      estimateGreens(vectors, mosaic, p.row(p.green, r + 1), next, w, r + 1, threshold);
    } else {
      std::memset(next, 0, std::size_t(w));
    }
    if (r <= h - 3)
      smoothGreens(vectors, p.row(p.green, r - 1), p.row(p.green, r), p.row(p.green, r + 1), rowCopy,
                   flags[(r - 1) % 3], flags[r % 3], next, w, r);
    if ((r & 1) && r >= 3 && r <= lastCellRow) {
      colourDifferences(vectors, mosaic, p, p.blue, p.red, w, r - 1, lastCellColumn);
      colourDifferences(vectors, mosaic, p, p.red, p.blue, w, r, lastCellColumn);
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
