// Edge-stopped averaging of a byte plane along rows and columns (ifn_edge_stop_average).
//
// Each output pixel is the integer mean of its source value and of the values met on four
// walks (up, down, left, right) of at most n steps. A walk tests the edge value of the site
// it stands on against the centre's edge value b before it steps on (it stops when the
// difference exceeds the threshold t), so it always takes the first neighbour and includes
// the site where the edge value changes. A pixel closer than n to a side of the plane takes
// no walk toward that side, so no walk ever leaves the plane, whatever its size; a run
// length of 0 or less, a negative threshold, or a run at least as long as both sides leave
// the plane as it is.
//
// The plain form steps every walk with 32-bit sums, as do all forms for runs longer than
// 15. Runs up to 15 (the pipeline uses 10) take a fast form otherwise. In the AVX2 form on a
// plane at least 32 wide, that is the running-mask form (see wideAverage below). Otherwise,
// the SSE2 form: the plane is handled in strips of 128 columns, 16 lanes at a time, on a ring
// of the rows i - n - 1 .. i + n copied with a margin of 16 columns each side (so that every
// vector load stays inside the ring; lanes outside the plane are masked off). For each walk,
// the extremes of the edge values it would test come from sliding windows (a ring of n-row
// windows, n-column windows per row) and the sum of the values it would take from wrapping
// 16-bit prefix sums (per column in the ring, per row); every true sum stays below 2^16, so
// the wrap cancels. When all 16 lanes pass the test for both walks of an axis, the axis is
// one box sum; otherwise each walk's passing lanes take their window sum and the rest are
// stepped through together until none is left. Counts stay below 64; a quotient is a
// multiply-high by the count's reciprocal when the block shares one count (exact for counts
// below 128 with numerators at most 255 times the count), otherwise a single-precision
// division (exact for counts below 2^16). The pipeline's run of 10 has its own
// instantiation, in which the loops over the run unroll. No allocation: the work memory
// (about 40 KiB for the SSE2 form) is on the stack.

#include <cstring>

#include "reconstruct/chroma_parts.hpp"
#include "reconstruct/raster_size.hpp"
#include "reconstruct/stages.hpp"
#include "reconstruct/vector_ops.hpp"

namespace oz::chroma {
namespace {

constexpr int kFastRunLimit = 15;
constexpr int kLanes = 16;
constexpr int kStrip = 128;                 // lanes per strip
constexpr int kMargin = 16;                 // columns kept each side of a strip, >= n
constexpr int kRowBytes = kStrip + 80;      // strip + margins + room for window loads
constexpr int kWindowStarts = kStrip + 32;  // local window starts that the walks use
constexpr int kRingRows = 32;               // >= 2n + 2
constexpr int kMaxCount = 4 * kFastRunLimit + 1;

using oz::sse2::loadBytes;
using oz::sse2::storeBytes;

// Exact floor(x / d) for x <= 255 d, d < 128, as (x * multiplier) >> 16 >> shift.
struct Reciprocal {
  uint16_t multiplier;
  int shift;  // -1: d == 1, the quotient is x
};

// Run is the run length when fixed at compile time (the loops over it then unroll), or 0.
template <int Planes, int Run>
class FastAverager {
 public:
  FastAverager(uint8_t* const* destinations, const uint8_t* const* sources, const uint8_t* edges, int t, int n,
               int32_t width, int32_t height)
      : edges_(edges), width_(width), height_(height), runtimeRun_(n), w_(std::size_t(width)) {
    for (int k = 0; k < Planes; ++k) {
      sources_[k] = sources[k];
      destinations_[k] = destinations[k];
    }
    t_ = _mm_set1_epi8(char(uint8_t(t)));
    for (int d = 1; d <= kMaxCount; ++d) {
      Reciprocal& r = reciprocals_[d];
      int s = 0;
      while ((2 << s) <= d) ++s;  // s = floor(log2 d)
      if (d == 1) {
        r = {0, -1};
      } else if ((d & (d - 1)) == 0) {
        r = {uint16_t(1u << 15), s - 1};
      } else {
        r = {uint16_t(((1u << (16 + s)) + unsigned(d) - 1) / unsigned(d)), s};
      }
    }
  }

  void run() {
    std::memset(&work_, 0, sizeof work_);
    for (int32_t j0 = 0; j0 < width_; j0 += kStrip) strip(j0);
  }

 private:
  int n() const { return Run ? Run : runtimeRun_; }

  // All 16-bit sums wrap; every difference taken is a true sum below 2^16, so the wrap
  // cancels.
  struct alignas(16) Work {
    uint8_t e[kRingRows][kRowBytes];                         // edge rows, column j at j - j0 + kMargin
    uint8_t p[std::size_t(Planes)][kRingRows][kRowBytes];    // source rows
    uint16_t below[std::size_t(Planes)][kRingRows][kStrip];  // slot r: sum of the source rows 0 .. r-1
    uint8_t colMax[kFastRunLimit][kStrip];                   // edge extremes of rows a .. a+n-1, slot a % n
    uint8_t colMin[kFastRunLimit][kStrip];
    uint8_t rowMax[kWindowStarts];  // edge extremes of columns q .. q+n-1 of row i
    uint8_t rowMin[kWindowStarts];
    uint16_t before[std::size_t(Planes)][kWindowStarts + kLanes + 8];  // q: sum of row i's columns 0 .. q-1
    uint8_t leftAllowed[kStrip], rightAllowed[kStrip];
    uint8_t out[std::size_t(Planes)][kStrip];
  };

  struct Lanes {
    __m128i hi, lo, count;                // count: u8
    __m128i sum[std::size_t(Planes)][2];  // u16 halves
    __m128i centre[std::size_t(Planes)][2];
  };

  // The full walk of each lane: edge extremes, and its sum as plus - minus.
  struct Walk {
    const uint8_t* max;
    const uint8_t* min;
    const uint16_t* plus[std::size_t(Planes)];
    const uint16_t* minus[std::size_t(Planes)];
  };

  // Row i's neighbourhood, set once per row: ring rows i + d at [n + d], and the four walks
  // at lane 0 of the strip (a block adds its lane offset).
  struct Row {
    int32_t i;
    bool up, down;
    const uint8_t* e[2 * kFastRunLimit + 1];
    const uint8_t* p[std::size_t(Planes)][2 * kFastRunLimit + 1];
    Walk upWalk, downWalk, leftWalk, rightWalk;
  };

  static Walk shifted(const Walk& w, int by) {
    Walk s;
    s.max = w.max + by;
    s.min = w.min + by;
    for (int k = 0; k < Planes; ++k) s.plus[k] = w.plus[k] + by, s.minus[k] = w.minus[k] + by;
    return s;
  }

  // --- rows ---------------------------------------------------------------------------
  void loadRow(int32_t r, int32_t j0) {
    const int32_t first = j0 - kMargin;
    const int32_t from = first < 0 ? 0 : first;
    const int32_t to = first + kRowBytes < width_ ? first + kRowBytes : width_;
    const int slot = r & (kRingRows - 1);
    auto fill = [&](uint8_t* dst, const uint8_t* plane) {
      if (from != first || to != first + kRowBytes) std::memset(dst, 0, kRowBytes);
      std::memcpy(dst + (from - first), plane + std::size_t(r) * w_ + std::size_t(from), std::size_t(to - from));
    };
    fill(work_.e[slot], edges_);
    const __m128i zero = _mm_setzero_si128();
    for (int k = 0; k < Planes; ++k) {
      uint8_t* row = work_.p[k][slot];
      fill(row, sources_[k]);
      // below(r + 1) = below(r) + row r
      const uint16_t* prev = work_.below[k][slot];
      uint16_t* next = work_.below[k][(r + 1) & (kRingRows - 1)];
      for (int x = 0; x < kStrip; x += kLanes) {
        const __m128i v = loadBytes(row + kMargin + x);
        storeBytes(next + x, _mm_add_epi16(loadBytes(prev + x), _mm_unpacklo_epi8(v, zero)));
        storeBytes(next + x + 8, _mm_add_epi16(loadBytes(prev + x + 8), _mm_unpackhi_epi8(v, zero)));
      }
    }
  }
  const uint8_t* eRow(int32_t r) const { return work_.e[r & (kRingRows - 1)]; }
  const uint8_t* pRow(int k, int32_t r) const { return work_.p[k][r & (kRingRows - 1)]; }
  const uint16_t* below(int k, int32_t r) const { return work_.below[k][r & (kRingRows - 1)]; }

  void strip(int32_t j0) {
    const int lanes = width_ - j0 < kStrip ? width_ - j0 : kStrip;
    for (int x = 0; x < kStrip; ++x) {
      const int32_t j = j0 + x;
      work_.leftAllowed[x] = uint8_t(x < lanes && j >= n() ? 0xFF : 0);
      work_.rightAllowed[x] = uint8_t(x < lanes && int64_t(j) + n() <= int64_t(width_) - 1 ? 0xFF : 0);
    }
    for (int k = 0; k < Planes; ++k) std::memset(work_.below[k][0], 0, sizeof work_.below[k][0]);
    int32_t loaded = -1;
    Row row{};
    for (int32_t i = 0; i < height_; ++i) {
      const int32_t need = int64_t(i) + n() < int64_t(height_) ? i + n() : height_ - 1;
      while (loaded < need) loadRow(++loaded, j0);
      setRow(row, i);
      if (int64_t(i) + n() <= int64_t(height_)) columnWindow(row);
      if (n() < width_) rowWindows(row);
      for (int x0 = 0; x0 < lanes; x0 += kLanes) block(row, x0);
      for (int k = 0; k < Planes; ++k)
        std::memcpy(destinations_[k] + std::size_t(i) * w_ + std::size_t(j0), work_.out[k], std::size_t(lanes));
    }
  }

  void setRow(Row& row, int32_t i) {
    row.i = i;
    row.up = i >= n();
    row.down = int64_t(i) + n() <= int64_t(height_) - 1;
    for (int d = -n(); d <= n(); ++d) {
      if (int64_t(i) + d < 0 || int64_t(i) + d >= int64_t(height_)) continue;
      row.e[n() + d] = eRow(i + d);
      for (int k = 0; k < Planes; ++k) row.p[k][n() + d] = pRow(k, i + d);
    }
    if (row.up) {
      row.upWalk.max = work_.colMax[(i + 1) % n()];  // rows i-n+1 .. i
      row.upWalk.min = work_.colMin[(i + 1) % n()];
      for (int k = 0; k < Planes; ++k) row.upWalk.plus[k] = below(k, i), row.upWalk.minus[k] = below(k, i - n());
    }
    if (row.down) {
      row.downWalk.max = work_.colMax[i % n()];  // rows i .. i+n-1
      row.downWalk.min = work_.colMin[i % n()];
      for (int k = 0; k < Planes; ++k)
        row.downWalk.plus[k] = below(k, i + n() + 1), row.downWalk.minus[k] = below(k, i + 1);
    }
    // Local index of column j is j - j0 + kMargin.
    row.leftWalk.max = work_.rowMax + kMargin - n() + 1;  // columns j-n+1 .. j
    row.leftWalk.min = work_.rowMin + kMargin - n() + 1;
    row.rightWalk.max = work_.rowMax + kMargin;  // columns j .. j+n-1
    row.rightWalk.min = work_.rowMin + kMargin;
    for (int k = 0; k < Planes; ++k) {
      row.leftWalk.plus[k] = work_.before[k] + kMargin, row.leftWalk.minus[k] = work_.before[k] + kMargin - n();
      row.rightWalk.plus[k] = work_.before[k] + kMargin + n() + 1;
      row.rightWalk.minus[k] = work_.before[k] + kMargin + 1;
    }
  }

  // Edge extremes of rows i .. i+n-1 into slot i % n.
  void columnWindow(const Row& row) {
    uint8_t* mx = work_.colMax[row.i % n()];
    uint8_t* mn = work_.colMin[row.i % n()];
    const uint8_t* const* e = row.e + n();
    for (int x = 0; x < kStrip; x += kLanes) {
      __m128i a = loadBytes(e[0] + kMargin + x), b = a;
      for (int d = 1; d < n(); ++d) {
        const __m128i v = loadBytes(e[d] + kMargin + x);
        a = _mm_max_epu8(a, v);
        b = _mm_min_epu8(b, v);
      }
      storeBytes(mx + x, a);
      storeBytes(mn + x, b);
    }
  }

  // Row i: edge extremes of the columns q .. q+n-1 (direct, n loads per vector) and the
  // running sums of the source row.
  void rowWindows(const Row& r) {
    const __m128i zero = _mm_setzero_si128();
    const uint8_t* e = r.e[n()];
    for (int q = 0; q < kWindowStarts; q += kLanes) {
      __m128i mx = loadBytes(e + q), mn = mx;
      for (int d = 1; d < n(); ++d) {
        const __m128i v = loadBytes(e + q + d);
        mx = _mm_max_epu8(mx, v);
        mn = _mm_min_epu8(mn, v);
      }
      storeBytes(work_.rowMax + q, mx);
      storeBytes(work_.rowMin + q, mn);
    }
    for (int k = 0; k < Planes; ++k) {
      uint16_t* before = work_.before[k];
      const uint8_t* row = r.p[k][n()];
      __m128i carry = zero;
      before[0] = 0;
      for (int q = 0; q < kWindowStarts + kLanes; q += kLanes) {
        const __m128i v = loadBytes(row + q);
        __m128i lo = _mm_unpacklo_epi8(v, zero), hi = _mm_unpackhi_epi8(v, zero);
        lo = _mm_add_epi16(lo, _mm_slli_si128(lo, 2));
        hi = _mm_add_epi16(hi, _mm_slli_si128(hi, 2));
        lo = _mm_add_epi16(lo, _mm_slli_si128(lo, 4));
        hi = _mm_add_epi16(hi, _mm_slli_si128(hi, 4));
        lo = _mm_add_epi16(lo, _mm_slli_si128(lo, 8));
        hi = _mm_add_epi16(hi, _mm_slli_si128(hi, 8));
        lo = _mm_add_epi16(lo, carry);
        carry = _mm_shufflehi_epi16(lo, 0xFF);
        carry = _mm_unpackhi_epi64(carry, carry);
        hi = _mm_add_epi16(hi, carry);
        carry = _mm_shufflehi_epi16(hi, 0xFF);
        carry = _mm_unpackhi_epi64(carry, carry);
        storeBytes(before + q + 1, lo);
        storeBytes(before + q + 9, hi);
      }
    }
  }

  // --- one block of 16 lanes -----------------------------------------------------------
  void block(const Row& row, int x0) {
    const __m128i zero = _mm_setzero_si128();
    const int q0 = kMargin + x0;  // local index of lane 0
    Lanes L;
    const __m128i b = loadBytes(row.e[n()] + q0);
    L.hi = _mm_adds_epu8(b, t_);
    L.lo = _mm_subs_epu8(b, t_);
    L.count = _mm_set1_epi8(1);
    for (int k = 0; k < Planes; ++k) {
      const __m128i p = loadBytes(row.p[k][n()] + q0);
      L.centre[k][0] = L.sum[k][0] = _mm_unpacklo_epi8(p, zero);
      L.centre[k][1] = L.sum[k][1] = _mm_unpackhi_epi8(p, zero);
    }
    const __m128i all = _mm_set1_epi8(char(0xFF));
    if (row.up && row.down) {
      const Walk up = shifted(row.upWalk, x0), down = shifted(row.downWalk, x0);
      if (!both(L, up, down)) {
        if (direction(L, all, up)) stepVertical(L, row, q0, -1);
        if (direction(L, all, down)) stepVertical(L, row, q0, 1);
      }
    } else if (row.up) {
      if (direction(L, all, shifted(row.upWalk, x0))) stepVertical(L, row, q0, -1);
    } else if (row.down) {
      if (direction(L, all, shifted(row.downWalk, x0))) stepVertical(L, row, q0, 1);
    }
    if (n() < width_) {
      const __m128i left = loadBytes(work_.leftAllowed + x0), right = loadBytes(work_.rightAllowed + x0);
      const Walk leftWalk = shifted(row.leftWalk, x0), rightWalk = shifted(row.rightWalk, x0);
      const bool inside = _mm_movemask_epi8(_mm_and_si128(left, right)) == 0xFFFF;
      if (!(inside && both(L, leftWalk, rightWalk))) {
        if (_mm_movemask_epi8(left) && direction(L, left, leftWalk)) stepHorizontal(L, row, q0, -1);
        if (_mm_movemask_epi8(right) && direction(L, right, rightWalk)) stepHorizontal(L, row, q0, 1);
      }
    }
    finish(L, x0);
  }

  // Both walks of one axis at once: when every lane's edge values on both stay within
  // b +- t, the lanes take both walks whole (the sum of the box between the two far ends,
  // less the centre counted in both) and this returns true.
  bool both(Lanes& L, const Walk& a, const Walk& b) {
    const __m128i mx = _mm_max_epu8(loadBytes(a.max), loadBytes(b.max));
    const __m128i mn = _mm_min_epu8(loadBytes(a.min), loadBytes(b.min));
    const __m128i outside = _mm_or_si128(_mm_subs_epu8(mx, L.hi), _mm_subs_epu8(L.lo, mn));
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(outside, _mm_setzero_si128())) != 0xFFFF) return false;
    for (int k = 0; k < Planes; ++k) {
      for (int h = 0; h < 2; ++h) {
        const __m128i box = _mm_sub_epi16(loadBytes(b.plus[k] + 8 * h), loadBytes(a.minus[k] + 8 * h));
        L.sum[k][h] = _mm_add_epi16(L.sum[k][h], _mm_sub_epi16(box, L.centre[k][h]));
      }
    }
    L.count = _mm_add_epi8(L.count, _mm_set1_epi8(char(2 * n())));
    return true;
  }

  // Lanes in `allowed` whose whole walk stays within b +- t take it at once; the other
  // allowed lanes become alive_ for stepping. Returns whether any lane must step.
  bool direction(Lanes& L, __m128i allowed, const Walk& walk) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i outside =
        _mm_or_si128(_mm_subs_epu8(loadBytes(walk.max), L.hi), _mm_subs_epu8(L.lo, loadBytes(walk.min)));
    const __m128i full = _mm_and_si128(_mm_cmpeq_epi8(outside, zero), allowed);
    if (_mm_movemask_epi8(full)) {
      const __m128i mask[2] = {_mm_unpacklo_epi8(full, full), _mm_unpackhi_epi8(full, full)};
      for (int k = 0; k < Planes; ++k) {
        for (int h = 0; h < 2; ++h) {
          const __m128i sum = _mm_sub_epi16(loadBytes(walk.plus[k] + 8 * h), loadBytes(walk.minus[k] + 8 * h));
          L.sum[k][h] = _mm_add_epi16(L.sum[k][h], _mm_and_si128(sum, mask[h]));
        }
      }
      L.count = _mm_add_epi8(L.count, _mm_and_si128(full, _mm_set1_epi8(char(n()))));
    }
    alive_ = _mm_andnot_si128(full, allowed);
    return _mm_movemask_epi8(alive_) != 0;
  }

  // One step of the alive lanes: test the edge values e, then take the source values p.
  bool step(Lanes& L, const uint8_t* e, const uint8_t* const* p) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i v = loadBytes(e);
    const __m128i outside = _mm_or_si128(_mm_subs_epu8(v, L.hi), _mm_subs_epu8(L.lo, v));
    alive_ = _mm_and_si128(alive_, _mm_cmpeq_epi8(outside, zero));
    if (!_mm_movemask_epi8(alive_)) return false;
    L.count = _mm_sub_epi8(L.count, alive_);
    for (int k = 0; k < Planes; ++k) {
      const __m128i take = _mm_and_si128(loadBytes(p[k]), alive_);
      L.sum[k][0] = _mm_add_epi16(L.sum[k][0], _mm_unpacklo_epi8(take, zero));
      L.sum[k][1] = _mm_add_epi16(L.sum[k][1], _mm_unpackhi_epi8(take, zero));
    }
    return true;
  }

  void stepVertical(Lanes& L, const Row& row, int q0, int dir) {
    const uint8_t* p[std::size_t(Planes)];
    for (int s = 0; s < n(); ++s) {
      for (int k = 0; k < Planes; ++k) p[k] = row.p[k][n() + dir * (s + 1)] + q0;
      if (!step(L, row.e[n() + dir * s] + q0, p)) return;
    }
  }

  void stepHorizontal(Lanes& L, const Row& row, int q0, int dir) {
    const uint8_t* p[std::size_t(Planes)];
    for (int s = 0; s < n(); ++s) {
      for (int k = 0; k < Planes; ++k) p[k] = row.p[k][n()] + q0 + dir * (s + 1);
      if (!step(L, row.e[n()] + q0 + dir * s, p)) return;
    }
  }

  // out = sum / count per lane.
  void finish(const Lanes& L, int x0) {
    const __m128i zero = _mm_setzero_si128();
    const int first = _mm_cvtsi128_si32(L.count) & 0xFF;
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(L.count, _mm_set1_epi8(char(first)))) == 0xFFFF) {
      const Reciprocal r = reciprocals_[first];
      for (int k = 0; k < Planes; ++k) {
        __m128i lo = L.sum[k][0], hi = L.sum[k][1];
        if (r.shift >= 0) {
          const __m128i m = _mm_set1_epi16(short(r.multiplier));
          const __m128i s = _mm_cvtsi32_si128(r.shift);
          lo = _mm_srl_epi16(_mm_mulhi_epu16(lo, m), s);
          hi = _mm_srl_epi16(_mm_mulhi_epu16(hi, m), s);
        }
        storeBytes(work_.out[k] + x0, _mm_packus_epi16(lo, hi));
      }
      return;
    }
    const __m128i countLo = _mm_unpacklo_epi8(L.count, zero), countHi = _mm_unpackhi_epi8(L.count, zero);
    const __m128 c[4] = {
        _mm_cvtepi32_ps(_mm_unpacklo_epi16(countLo, zero)), _mm_cvtepi32_ps(_mm_unpackhi_epi16(countLo, zero)),
        _mm_cvtepi32_ps(_mm_unpacklo_epi16(countHi, zero)), _mm_cvtepi32_ps(_mm_unpackhi_epi16(countHi, zero))};
    for (int k = 0; k < Planes; ++k) {
      __m128i q[4];
      for (int h = 0; h < 2; ++h) {
        const __m128 lo = _mm_cvtepi32_ps(_mm_unpacklo_epi16(L.sum[k][h], zero));
        const __m128 hi = _mm_cvtepi32_ps(_mm_unpackhi_epi16(L.sum[k][h], zero));
        q[2 * h] = _mm_cvttps_epi32(_mm_div_ps(lo, c[2 * h]));
        q[2 * h + 1] = _mm_cvttps_epi32(_mm_div_ps(hi, c[2 * h + 1]));
      }
      storeBytes(work_.out[k] + x0, _mm_packus_epi16(_mm_packs_epi32(q[0], q[1]), _mm_packs_epi32(q[2], q[3])));
    }
  }

  const uint8_t* edges_;
  const uint8_t* sources_[std::size_t(Planes)];
  uint8_t* destinations_[std::size_t(Planes)];
  int32_t width_, height_;
  int runtimeRun_;
  std::size_t w_;
  __m128i t_;
  __m128i alive_;
  Reciprocal reciprocals_[kMaxCount + 1];
  Work work_;
};

// Runs longer than the fast form's ring: every allowed walk is stepped, one lane at a time.
void steppedAverage(uint8_t* const* destinations, const uint8_t* const* sources, int planes, const uint8_t* edges,
                    int t, int32_t n, int32_t width, int32_t height) {
  const std::size_t w = std::size_t(width);
  const std::ptrdiff_t stride = std::ptrdiff_t(width);
  for (int32_t i = 0; i < height; ++i) {
    const bool up = i >= n, down = int64_t(i) + n <= int64_t(height) - 1;
    for (int32_t j = 0; j < width; ++j) {
      const std::size_t at = std::size_t(i) * w + std::size_t(j);
      const int b = edges[at];
      uint32_t sum[2] = {sources[0][at], planes > 1 ? sources[1][at] : 0u};
      uint32_t count = 1;
      auto walk = [&](std::ptrdiff_t dir) {
        const uint8_t* e = edges + at;
        std::ptrdiff_t offset = 0;
        for (int32_t s = 0; s < n; ++s, offset += dir) {
          const int d = b - e[offset];
          if (d > t || -d > t) return;
          for (int k = 0; k < planes; ++k) sum[k] += sources[k][std::ptrdiff_t(at) + offset + dir];
          ++count;
        }
      };
      if (up) walk(-stride);
      if (down) walk(stride);
      if (j >= n) walk(-1);
      if (int64_t(j) + n <= int64_t(width) - 1) walk(1);
      for (int k = 0; k < planes; ++k) destinations[k][at] = uint8_t(sum[k] / count);
    }
  }
}

#if OZ_HAS_AVX2_FORM
// AVX2 form, 32 lanes (columns j0 .. j0+31) at a time, reading the planes in place: every
// walk is stepped with a running mask (once a lane fails a test it takes nothing more), so
// there are no window extremes and no prefix sums. The 16-bit sums wrap: `all` adds the
// masked bytes as words (even lane + 256 x odd lane) and `odd` adds the odd lanes alone, so
// the even lanes' sum is all - 256 x odd, exact because every true sum is below 2^16. Blocks
// whose row walks could reach outside the plane read a zero-padded copy of their columns
// instead, with the lanes that may not walk that way masked off from the start. Needs
// width >= 32 and n <= kFastRunLimit.
template <int Planes>
struct WideLanes {
  __m256i all[std::size_t(Planes)], odd[std::size_t(Planes)];
  __m256i count;     // u8
  __m256i lo, span;  // lane passes a test when (e - lo) mod 256 <= span
};

// One step of a walk: the edge value at e decides, the source values at p[k] are taken.
template <int Planes>
OZ_WITH_AVX2 inline void wideStep(WideLanes<Planes>& L, __m256i& bad, const uint8_t* e, const uint8_t* const* p,
                                  std::ptrdiff_t offset) {
  bad = _mm256_or_si256(bad, _mm256_subs_epu8(_mm256_sub_epi8(oz::avx2::loadBytes(e), L.lo), L.span));
  const __m256i take = _mm256_cmpeq_epi8(bad, _mm256_setzero_si256());
  L.count = _mm256_sub_epi8(L.count, take);
  __asm__("" : "+x"(L.count));
  for (int k = 0; k < Planes; ++k) {
    const __m256i v = _mm256_and_si256(oz::avx2::loadBytes(p[k] + offset), take);
    L.all[k] = _mm256_add_epi16(L.all[k], v);
    L.odd[k] = _mm256_add_epi16(L.odd[k], _mm256_srli_epi16(v, 8));
    // Keeps the sums a chain of adds: regrouped, they spill every step's terms to memory.
    __asm__("" : "+x"(L.all[k]), "+x"(L.odd[k]));
  }
}

// A walk from the edge row e (lane 0 at column j0) in steps of `stride`; `bad` starts with
// the lanes that may not take it.
template <int Planes, int Run>
OZ_WITH_AVX2 inline void wideWalk(WideLanes<Planes>& L, __m256i bad, const uint8_t* e, const uint8_t* const* p,
                                  std::ptrdiff_t stride, int runtimeRun) {
  const int n = Run ? Run : runtimeRun;
  for (int s = 0; s < n; ++s) wideStep(L, bad, e + s * stride, p, (s + 1) * stride);
}

// Lanes of out = sum / count, for 16 words of sums, as the product with a reciprocal of
// the count (low and high halves) just above 1 / count: r = (1 + 2^-17) / c rounded lies in
// (1 / c, (1 + 2^-16) / c), so the rounded product x r is at least x / c (exact quotients are
// kept) and exceeds it by less than x 2^-16 / c < 1 / c for x < 2^16, less than the distance
// of a non-whole x / c from the next whole number.
OZ_WITH_AVX2 inline __m256i wideQuotient(__m256i sum, const __m256 (&reciprocal)[2]) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256 lo = _mm256_cvtepi32_ps(_mm256_unpacklo_epi16(sum, zero));
  const __m256 hi = _mm256_cvtepi32_ps(_mm256_unpackhi_epi16(sum, zero));
  return _mm256_packs_epi32(_mm256_cvttps_epi32(_mm256_mul_ps(lo, reciprocal[0])),
                            _mm256_cvttps_epi32(_mm256_mul_ps(hi, reciprocal[1])));
}

OZ_WITH_AVX2 inline __m256 wideReciprocal(__m256i count) {
  return _mm256_div_ps(_mm256_set1_ps(1.0f + 1.0f / 131072.0f), _mm256_cvtepi32_ps(count));
}

template <int Planes, int Run>
OZ_WITH_AVX2 void wideAverage(uint8_t* const* destinations, const uint8_t* const* sources, const uint8_t* edges, int t,
                              int runtimeRun, int32_t width, int32_t height) {
  const int n = Run ? Run : runtimeRun;
  const std::ptrdiff_t w = width;
  const __m256i zero = _mm256_setzero_si256();
  const __m256i all = _mm256_set1_epi8(char(0xFF));
  const __m256i words = _mm256_set1_epi16(0x00FF);
  const __m256i tv = _mm256_set1_epi8(char(uint8_t(t)));
  // Columns j0 - kMargin .. j0 + 32 + kMargin of one row, for blocks near a side.
  constexpr int kPadded = 32 + 2 * kMargin;
  uint8_t padded[std::size_t(Planes) + 1][kPadded];
  uint8_t allowed[2][32];
  for (int32_t i = 0; i < height; ++i) {
    const bool up = i >= n, down = int64_t(i) + n <= int64_t(height) - 1;
    for (int32_t j0 = 0; j0 < width; j0 += 32) {
      if (j0 > width - 32) j0 = width - 32;  // the last block overlaps the one before
      const std::ptrdiff_t at = std::ptrdiff_t(i) * w + j0;
      WideLanes<Planes> L;
      const __m256i b = oz::avx2::loadBytes(edges + at);
      L.lo = _mm256_subs_epu8(b, tv);
      L.span = _mm256_sub_epi8(_mm256_adds_epu8(b, tv), L.lo);
      L.count = _mm256_set1_epi8(1);
      const uint8_t* p[std::size_t(Planes)];
      for (int k = 0; k < Planes; ++k) {
        p[k] = sources[k] + at;
        const __m256i v = oz::avx2::loadBytes(p[k]);
        L.all[k] = v;
        L.odd[k] = _mm256_srli_epi16(v, 8);
      }
      if (up) wideWalk<Planes, Run>(L, zero, edges + at, p, -w, n);
      if (down) wideWalk<Planes, Run>(L, zero, edges + at, p, w, n);
      // Row walks: in place when every load stays inside the row, else from the padded copy.
      if (n < width) {
        const uint8_t* re = edges + at;
        const uint8_t* rp[std::size_t(Planes)];
        for (int k = 0; k < Planes; ++k) rp[k] = p[k];
        __m256i leftBad = zero, rightBad = zero;
        if (j0 < kMargin || int64_t(j0) + 32 + kMargin > int64_t(width)) {
          const int32_t first = j0 - kMargin;
          const int32_t from = first < 0 ? 0 : first;
          const int32_t to = first + kPadded < width ? first + kPadded : width;
          const std::ptrdiff_t row = std::ptrdiff_t(i) * w;
          for (int k = 0; k <= Planes; ++k) {
            const uint8_t* plane = k < Planes ? sources[k] : edges;
            std::memset(padded[k], 0, kPadded);
            std::memcpy(padded[k] + (from - first), plane + row + from, std::size_t(to - from));
          }
          for (int x = 0; x < 32; ++x) {
            const int32_t j = j0 + x;
            allowed[0][x] = uint8_t(j >= n ? 0xFF : 0);
            allowed[1][x] = uint8_t(int64_t(j) + n <= int64_t(width) - 1 ? 0xFF : 0);
          }
          leftBad = _mm256_xor_si256(oz::avx2::loadBytes(allowed[0]), all);
          rightBad = _mm256_xor_si256(oz::avx2::loadBytes(allowed[1]), all);
          re = padded[std::size_t(Planes)] + kMargin;
          for (int k = 0; k < Planes; ++k) rp[k] = padded[k] + kMargin;
        }
        wideWalk<Planes, Run>(L, leftBad, re, rp, -1, n);
        wideWalk<Planes, Run>(L, rightBad, re, rp, 1, n);
      }
      __m256 count[2][2];  // reciprocals of the even, odd lanes' counts; low, high halves
      const __m256i countEven = _mm256_and_si256(L.count, words), countOdd = _mm256_srli_epi16(L.count, 8);
      count[0][0] = wideReciprocal(_mm256_unpacklo_epi16(countEven, zero));
      count[0][1] = wideReciprocal(_mm256_unpackhi_epi16(countEven, zero));
      count[1][0] = wideReciprocal(_mm256_unpacklo_epi16(countOdd, zero));
      count[1][1] = wideReciprocal(_mm256_unpackhi_epi16(countOdd, zero));
      for (int k = 0; k < Planes; ++k) {
        const __m256i even = _mm256_sub_epi16(L.all[k], _mm256_slli_epi16(L.odd[k], 8));
        const __m256i q =
            _mm256_or_si256(wideQuotient(even, count[0]), _mm256_slli_epi16(wideQuotient(L.odd[k], count[1]), 8));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(destinations[k] + at), q);
      }
    }
  }
}
#endif
}  // namespace

void edgeStopAverage(Form form, uint8_t* const* destinations, const uint8_t* const* sources, int planes,
                     const uint8_t* edges, int32_t threshold, int32_t runLength, int32_t width, int32_t height) {
  if (runLength <= 0 || threshold < 0 || (runLength >= width && runLength >= height)) {
    std::size_t bytes;
    if (!oz::rasterBytes(width, height, 1, &bytes)) return;
    for (int k = 0; k < planes; ++k) std::memcpy(destinations[k], sources[k], bytes);
    return;
  }
  const int t = threshold > 255 ? 255 : threshold;
  if (runLength > kFastRunLimit || form == Form::kPlain) {
    steppedAverage(destinations, sources, planes, edges, t, runLength, width, height);
    return;
  }
#if OZ_HAS_AVX2_FORM
  if (form == Form::kAvx2 && width >= 32) {
    if (planes == 2 && runLength == 10) {  // the pipeline's run
      wideAverage<2, 10>(destinations, sources, edges, t, runLength, width, height);
    } else if (planes == 2) {
      wideAverage<2, 0>(destinations, sources, edges, t, runLength, width, height);
    } else {
      wideAverage<1, 0>(destinations, sources, edges, t, runLength, width, height);
    }
    return;
  }
#endif
  if (planes == 2 && runLength == 10) {
    FastAverager<2, 10>(destinations, sources, edges, t, runLength, width, height).run();
  } else if (planes == 2) {
    FastAverager<2, 0>(destinations, sources, edges, t, runLength, width, height).run();
  } else {
    FastAverager<1, 0>(destinations, sources, edges, t, runLength, width, height).run();
  }
}

}  // namespace oz::chroma

void ifn_edge_stop_average(uint8_t* destination, const uint8_t* source, const uint8_t* edges, int32_t threshold,
                           int32_t runLength, int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return;
  oz::chroma::edgeStopAverage(oz::chosenVectorForm(), &destination, &source, 1, edges, threshold, runLength, width,
                              height);
}
