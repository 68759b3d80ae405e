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
// Runs up to 15 (the pipeline uses 10) take the fast form: the plane is handled in strips of
// 64 columns, 16 lanes at a time, on a ring of the rows i - n - 1 .. i + n copied with a
// margin of 16 columns each side (so that every vector load stays inside the ring, and lanes
// outside the plane are simply masked off). For each direction the extremes of the edge
// values along the full walk and the sum of the values it would take come from sliding
// windows; lanes whose window lies within b +- t take the whole walk at once, the others are
// stepped through together, stopping when none is left. Counts stay below 64 and sums below
// 2^16; a quotient is a multiply-high by a per-count reciprocal when the block shares one
// count (exact for counts below 128 with numerators at most 255 times the count), otherwise
// a single-precision division (exact below 2^16). Longer runs step every walk with 32-bit
// sums. No allocation: all work memory is on the stack.
#include <emmintrin.h>

#include <cstring>

#include "reconstruct/chroma_parts.hpp"
#include "reconstruct/stages.hpp"

namespace oz::chroma {
namespace {

constexpr int kFastRunLimit = 15;
constexpr int kLanes = 16;
constexpr int kStrip = 256;                 // lanes per strip
constexpr int kMargin = 16;                 // columns kept each side of a strip, >= n
constexpr int kRowBytes = kStrip + 80;      // strip + margins + room for window loads
constexpr int kWindowStarts = kStrip + 32;  // local window starts that the walks use
constexpr int kRingRows = 32;               // >= 2n + 2
constexpr int kMaxCount = 4 * kFastRunLimit + 1;

inline __m128i load(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
inline void store(void* p, __m128i v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }

// Exact floor(x / d) for x <= 255 d, d < 128, as (x * multiplier) >> 16 >> shift.
struct Reciprocal {
  uint16_t multiplier;
  int shift;  // -1: d == 1, the quotient is x
};

template <int Planes>
class FastAverager {
 public:
  FastAverager(uint8_t* const* destinations, const uint8_t* const* sources, const uint8_t* edges, int t, int n,
               int32_t width, int32_t height)
      : edges_(edges), width_(width), height_(height), n_(n), w_(std::size_t(width)) {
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
  struct alignas(16) Work {
    uint8_t e[kRingRows][kRowBytes];            // edge rows, column j at j - j0 + kMargin
    uint8_t p[Planes][kRingRows][kRowBytes];    // source rows
    uint8_t colMax[kFastRunLimit][kStrip];      // rows a..a+n-1 in slot a % n
    uint8_t colMin[kFastRunLimit][kStrip];
    uint16_t up[Planes][kStrip];                // sum of rows i-n..i-1
    uint16_t down[Planes][kStrip];              // sum of rows i+1..i+n
    uint8_t leftAllowed[kStrip], rightAllowed[kStrip];
    uint8_t out[Planes][kStrip];
  };

  struct Lanes {
    __m128i hi, lo, count;  // count: u8
    __m128i sum[Planes][2];  // u16 halves
  };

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
    for (int k = 0; k < Planes; ++k) fill(work_.p[k][slot], sources_[k]);
  }
  const uint8_t* eRow(int32_t r) const { return work_.e[r & (kRingRows - 1)]; }
  const uint8_t* pRow(int k, int32_t r) const { return work_.p[k][r & (kRingRows - 1)]; }

  void strip(int32_t j0) {
    const int lanes = width_ - j0 < kStrip ? width_ - j0 : kStrip;
    for (int x = 0; x < kStrip; ++x) {
      const int32_t j = j0 + x;
      work_.leftAllowed[x] = uint8_t(x < lanes && j >= n_ ? 0xFF : 0);
      work_.rightAllowed[x] = uint8_t(x < lanes && int64_t(j) + n_ <= int64_t(width_) - 1 ? 0xFF : 0);
    }
    int32_t loaded = -1;
    for (int32_t i = 0; i < height_; ++i) {
      const int32_t need = int64_t(i) + n_ < int64_t(height_) ? i + n_ : height_ - 1;
      while (loaded < need) loadRow(++loaded, j0);
      const bool up = i >= n_, down = int64_t(i) + n_ <= int64_t(height_) - 1;
      columnWindows(i, up, down);
      if (n_ < width_) rowWindows(i);
      for (int x0 = 0; x0 < lanes; x0 += kLanes) block(i, x0, up, down);
      for (int k = 0; k < Planes; ++k)
        std::memcpy(destinations_[k] + std::size_t(i) * w_ + std::size_t(j0), work_.out[k], std::size_t(lanes));
    }
  }

  // Vertical windows and running sums for row i.
  void columnWindows(int32_t i, bool up, bool down) {
    const __m128i zero = _mm_setzero_si128();
    if (int64_t(i) + n_ <= int64_t(height_)) {
      uint8_t* mx = work_.colMax[i % n_];
      uint8_t* mn = work_.colMin[i % n_];
      for (int x = 0; x < kStrip; x += kLanes) {
        __m128i a = load(eRow(i) + kMargin + x), b = a;
        for (int d = 1; d < n_; ++d) {
          const __m128i v = load(eRow(i + d) + kMargin + x);
          a = _mm_max_epu8(a, v);
          b = _mm_min_epu8(b, v);
        }
        store(mx + x, a);
        store(mn + x, b);
      }
    }
    // sums[x] += add row - remove row (either may be absent), in u16.
    auto slide = [&](uint16_t* sums, const uint8_t* add, const uint8_t* remove) {
      for (int x = 0; x < kStrip; x += kLanes) {
        const __m128i a = load(add + kMargin + x);
        __m128i lo = _mm_add_epi16(load(sums + x), _mm_unpacklo_epi8(a, zero));
        __m128i hi = _mm_add_epi16(load(sums + x + 8), _mm_unpackhi_epi8(a, zero));
        if (remove) {
          const __m128i r = load(remove + kMargin + x);
          lo = _mm_sub_epi16(lo, _mm_unpacklo_epi8(r, zero));
          hi = _mm_sub_epi16(hi, _mm_unpackhi_epi8(r, zero));
        }
        store(sums + x, lo);
        store(sums + x + 8, hi);
      }
    };
    for (int k = 0; k < Planes; ++k) {
      if (up && i == n_) {
        std::memset(work_.up[k], 0, sizeof work_.up[k]);
        for (int32_t r = 0; r < n_; ++r) slide(work_.up[k], pRow(k, r), nullptr);
      } else if (up) {
        slide(work_.up[k], pRow(k, i - 1), pRow(k, i - 1 - n_));
      }
      if (down && i == 0) {
        std::memset(work_.down[k], 0, sizeof work_.down[k]);
        for (int32_t r = 1; r <= n_; ++r) slide(work_.down[k], pRow(k, r), nullptr);
      } else if (down) {
        slide(work_.down[k], pRow(k, i + n_), pRow(k, i));
      }
    }
  }

  // Horizontal windows of row i: windowMax_[q], windowMin_[q] are the extremes of the edge
  // values q .. q+n-1 (direct, n loads per vector), windowSum_[k][q] the sum of the source
  // values q .. q+n-1 (difference of wrapping 16-bit prefix sums: the true sums stay below
  // 2^16, so the wrap cancels).
  void rowWindows(int32_t i) {
    const __m128i zero = _mm_setzero_si128();
    const uint8_t* e = eRow(i);
    for (int q = 0; q < kWindowStarts; q += kLanes) {
      __m128i mx = load(e + q), mn = mx;
      for (int d = 1; d < n_; ++d) {
        const __m128i v = load(e + q + d);
        mx = _mm_max_epu8(mx, v);
        mn = _mm_min_epu8(mn, v);
      }
      store(windowMax_ + q, mx);
      store(windowMin_ + q, mn);
    }
    for (int k = 0; k < Planes; ++k) {
      uint16_t* prefix = prefix_[k];  // prefix[q] = sum of values 0 .. q-1
      const uint8_t* row = pRow(k, i);
      __m128i carry = zero;
      prefix[0] = 0;
      for (int q = 0; q < kWindowStarts + kLanes; q += kLanes) {
        const __m128i v = load(row + q);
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
        store(prefix + q + 1, lo);
        store(prefix + q + 9, hi);
      }
      uint16_t* sums = windowSum_[k];
      for (int q = 0; q < kWindowStarts; q += 8)
        store(sums + q, _mm_sub_epi16(load(prefix + q + n_), load(prefix + q)));
    }
  }

  // --- one block of 16 lanes -----------------------------------------------------------
  void block(int32_t i, int x0, bool up, bool down) {
    const __m128i zero = _mm_setzero_si128();
    const int q0 = kMargin + x0;  // local index of lane 0
    Lanes L;
    const __m128i b = load(eRow(i) + q0);
    L.hi = _mm_adds_epu8(b, t_);
    L.lo = _mm_subs_epu8(b, t_);
    L.count = _mm_set1_epi8(1);
    for (int k = 0; k < Planes; ++k) {
      const __m128i p = load(pRow(k, i) + q0);
      L.sum[k][0] = _mm_unpacklo_epi8(p, zero);
      L.sum[k][1] = _mm_unpackhi_epi8(p, zero);
    }
    const __m128i all = _mm_set1_epi8(char(0xFF));
    const uint16_t* sums[Planes];
    if (up) {
      for (int k = 0; k < Planes; ++k) sums[k] = work_.up[k] + x0;
      if (direction(L, all, work_.colMax[(i + 1) % n_] + x0, work_.colMin[(i + 1) % n_] + x0, sums))
        stepVertical(L, i, q0, -1);
    }
    if (down) {
      for (int k = 0; k < Planes; ++k) sums[k] = work_.down[k] + x0;
      if (direction(L, all, work_.colMax[i % n_] + x0, work_.colMin[i % n_] + x0, sums)) stepVertical(L, i, q0, 1);
    }
    if (n_ < width_) {
      // Left: edge values from j - n + 1, source values from j - n.
      const __m128i left = load(work_.leftAllowed + x0);
      for (int k = 0; k < Planes; ++k) sums[k] = windowSum_[k] + q0 - n_;
      if (direction(L, left, windowMax_ + q0 - n_ + 1, windowMin_ + q0 - n_ + 1, sums))
        stepHorizontal(L, i, q0, -1);
      // Right: edge values from j, source values from j + 1.
      const __m128i right = load(work_.rightAllowed + x0);
      for (int k = 0; k < Planes; ++k) sums[k] = windowSum_[k] + q0 + 1;
      if (direction(L, right, windowMax_ + q0, windowMin_ + q0, sums)) stepHorizontal(L, i, q0, 1);
    }
    finish(L, x0);
  }

  // Lanes in `allowed` whose whole walk stays within b +- t take it from the windows; the
  // rest of them become alive_ for stepping. Returns whether any lane must step.
  bool direction(Lanes& L, __m128i allowed, const uint8_t* wMax, const uint8_t* wMin, const uint16_t* const* sums) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i outside = _mm_or_si128(_mm_subs_epu8(load(wMax), L.hi), _mm_subs_epu8(L.lo, load(wMin)));
    const __m128i full = _mm_and_si128(_mm_cmpeq_epi8(outside, zero), allowed);
    const int fullBits = _mm_movemask_epi8(full);
    if (fullBits) {
      const __m128i maskLo = _mm_unpacklo_epi8(full, full), maskHi = _mm_unpackhi_epi8(full, full);
      for (int k = 0; k < Planes; ++k) {
        L.sum[k][0] = _mm_add_epi16(L.sum[k][0], _mm_and_si128(load(sums[k]), maskLo));
        L.sum[k][1] = _mm_add_epi16(L.sum[k][1], _mm_and_si128(load(sums[k] + 8), maskHi));
      }
      L.count = _mm_add_epi8(L.count, _mm_and_si128(full, _mm_set1_epi8(char(n_))));
    }
    alive_ = _mm_andnot_si128(full, allowed);
    return _mm_movemask_epi8(alive_) != 0;
  }

  // One step of the alive lanes: test the edge values e, then take the source values p.
  bool step(Lanes& L, const uint8_t* e, const uint8_t* const* p) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i v = load(e);
    const __m128i outside = _mm_or_si128(_mm_subs_epu8(v, L.hi), _mm_subs_epu8(L.lo, v));
    alive_ = _mm_and_si128(alive_, _mm_cmpeq_epi8(outside, zero));
    if (!_mm_movemask_epi8(alive_)) return false;
    L.count = _mm_sub_epi8(L.count, alive_);
    for (int k = 0; k < Planes; ++k) {
      const __m128i take = _mm_and_si128(load(p[k]), alive_);
      L.sum[k][0] = _mm_add_epi16(L.sum[k][0], _mm_unpacklo_epi8(take, zero));
      L.sum[k][1] = _mm_add_epi16(L.sum[k][1], _mm_unpackhi_epi8(take, zero));
    }
    return true;
  }

  void stepVertical(Lanes& L, int32_t i, int q0, int dir) {
    const uint8_t* p[Planes];
    for (int s = 0; s < n_; ++s) {
      for (int k = 0; k < Planes; ++k) p[k] = pRow(k, i + dir * (s + 1)) + q0;
      if (!step(L, eRow(i + dir * s) + q0, p)) return;
    }
  }

  void stepHorizontal(Lanes& L, int32_t i, int q0, int dir) {
    const uint8_t* p[Planes];
    for (int s = 0; s < n_; ++s) {
      for (int k = 0; k < Planes; ++k) p[k] = pRow(k, i) + q0 + dir * (s + 1);
      if (!step(L, eRow(i) + q0 + dir * s, p)) return;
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
        store(work_.out[k] + x0, _mm_packus_epi16(lo, hi));
      }
      return;
    }
    const __m128i countLo = _mm_unpacklo_epi8(L.count, zero), countHi = _mm_unpackhi_epi8(L.count, zero);
    const __m128 c[4] = {_mm_cvtepi32_ps(_mm_unpacklo_epi16(countLo, zero)),
                         _mm_cvtepi32_ps(_mm_unpackhi_epi16(countLo, zero)),
                         _mm_cvtepi32_ps(_mm_unpacklo_epi16(countHi, zero)),
                         _mm_cvtepi32_ps(_mm_unpackhi_epi16(countHi, zero))};
    for (int k = 0; k < Planes; ++k) {
      __m128i q[4];
      for (int h = 0; h < 2; ++h) {
        const __m128 lo = _mm_cvtepi32_ps(_mm_unpacklo_epi16(L.sum[k][h], zero));
        const __m128 hi = _mm_cvtepi32_ps(_mm_unpackhi_epi16(L.sum[k][h], zero));
        q[2 * h] = _mm_cvttps_epi32(_mm_div_ps(lo, c[2 * h]));
        q[2 * h + 1] = _mm_cvttps_epi32(_mm_div_ps(hi, c[2 * h + 1]));
      }
      store(work_.out[k] + x0, _mm_packus_epi16(_mm_packs_epi32(q[0], q[1]), _mm_packs_epi32(q[2], q[3])));
    }
  }

  const uint8_t* edges_;
  const uint8_t* sources_[Planes];
  uint8_t* destinations_[Planes];
  int32_t width_, height_;
  int n_;
  std::size_t w_;
  __m128i t_;
  __m128i alive_;
  Reciprocal reciprocals_[kMaxCount + 1];
  alignas(16) uint8_t windowMax_[kWindowStarts];
  alignas(16) uint8_t windowMin_[kWindowStarts];
  alignas(16) uint16_t windowSum_[Planes][kWindowStarts];
  alignas(16) uint16_t prefix_[Planes][kWindowStarts + kLanes + 8];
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

}  // namespace

void edgeStopAverage(uint8_t* const* destinations, const uint8_t* const* sources, int planes,
                     const uint8_t* edges, int32_t threshold, int32_t runLength, int32_t width, int32_t height) {
  if (runLength <= 0 || threshold < 0 || (runLength >= width && runLength >= height)) {
    const std::size_t bytes = std::size_t(uint64_t(width) * uint64_t(height));
    for (int k = 0; k < planes; ++k) std::memcpy(destinations[k], sources[k], bytes);
    return;
  }
  const int t = threshold > 255 ? 255 : threshold;
  if (runLength > kFastRunLimit) {
    steppedAverage(destinations, sources, planes, edges, t, runLength, width, height);
  } else if (planes == 2) {
    FastAverager<2>(destinations, sources, edges, t, runLength, width, height).run();
  } else {
    FastAverager<1>(destinations, sources, edges, t, runLength, width, height).run();
  }
}

}  // namespace oz::chroma

void ifn_edge_stop_average(uint8_t* destination, const uint8_t* source, const uint8_t* edges, int32_t threshold,
                           int32_t runLength, int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return;
  oz::chroma::edgeStopAverage(&destination, &source, 1, edges, threshold, runLength, width, height);
}
