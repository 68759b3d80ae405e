// Edge-stopped averaging of a byte plane along rows and columns (ifn_edge_stop_average).
//
// Each output pixel is the integer mean of its source value and of the values met on four
// walks (up, down, left, right) of at most n steps. A walk tests the edge value of the site
// it stands on against the centre's edge value b before it steps on (stops when the
// difference exceeds the threshold t), so it always takes the first neighbour and includes
// the site where the edge value changes. A pixel closer than n to a side of the plane
// takes no walk toward that side, so no walk ever leaves the plane, whatever its size; a
// run length of 0 or less, or a negative threshold, leaves the plane as it is.
//
// Speed: pixels are handled in strips of 64 columns and blocks of 16 lanes. For run lengths
// up to 63 the minimum and maximum of the edge values along each full walk, and the sum of
// the values it would take, come from sliding windows (a ring of window rows for the
// columns, window arrays per row); when every lane of a block passes the window test
// (all edge values within b +- t) the walk is complete and its sum is the window's sum.
// Otherwise the walk is stepped through for the whole block at once. Sums of such runs fit
// 16 bits, and their quotients are formed in single precision, which is exact for counts
// below 2^16 with numerators at most 255 times the count. Longer runs always step and use
// 32-bit sums and integer division. No allocation: the work memory is on the stack.
#include <cstring>

#include "reconstruct/chroma_parts.hpp"
#include "reconstruct/stages.hpp"

namespace oz::chroma {
namespace {

constexpr int kLanes = 16;
constexpr int kStrip = 64;
constexpr int kWindowRunLimit = 63;  // (4 x 63 + 1) x 255 < 2^16

inline uint8_t quotient(uint16_t sum, uint16_t count) { return uint8_t(float(sum) / float(count)); }
inline uint8_t quotient(uint32_t sum, uint32_t count) { return uint8_t(sum / count); }

template <typename Acc, int Planes>
struct Averager {
  // Window shortcuts only where the sums fit Acc = 16 bits.
  static constexpr bool kWindows = sizeof(Acc) == 2;

  const uint8_t* edges;
  const uint8_t* const* sources;
  uint8_t* const* destinations;
  std::size_t w;
  int32_t width, height, n;
  int t;

  // Per strip: windows of n rows, (max, min) of the edge values of rows a..a+n-1 in slot a % n,
  // and the running sums of the source rows that a full upward and downward walk takes.
  struct Columns {
    uint8_t max[kWindowRunLimit][kStrip];
    uint8_t min[kWindowRunLimit][kStrip];
    Acc up[Planes][kStrip];
    Acc down[Planes][kStrip];
  };
  // Per row of a strip: windows of n columns around the strip, indexed from column j0 - n.
  static constexpr int kRowSpan = kStrip + kWindowRunLimit + 1;
  struct Rows {
    uint8_t max[kRowSpan];
    uint8_t min[kRowSpan];
    Acc sum[Planes][kRowSpan];
  };
  // The full walk of every lane x: edge extremes max[x], min[x] and sums sum[k][start + x].
  struct Window {
    const uint8_t* max = nullptr;
    const uint8_t* min = nullptr;
    const Acc* sum[Planes] = {};
  };
  template <std::size_t N>
  static Window window(const uint8_t* max, const uint8_t* min, const Acc (&sums)[Planes][N], int start) {
    Window win;
    win.max = max;
    win.min = min;
    for (int k = 0; k < Planes; ++k) win.sum[k] = sums[k] + start;
    return win;
  }
  // One block of lanes.
  struct Block {
    uint8_t hi[kLanes], lo[kLanes];
    Acc sum[Planes][kLanes];
    Acc count[kLanes];
  };

  const uint8_t* row(const uint8_t* plane, int32_t r) const { return plane + std::size_t(r) * w; }

  void run() const {
    for (int32_t j0 = 0; j0 < width; j0 += kStrip) strip(j0, width - j0 < kStrip ? width : j0 + kStrip);
  }

  void strip(int32_t j0, int32_t j1) const {
    Columns columns;
    Rows rows;
    const bool vertical = n < height, horizontal = n < width;
    for (int32_t i = 0; i < height; ++i) {
      const bool up = i >= n, down = int64_t(i) + n < int64_t(height);
      if (kWindows && vertical) columnWindows(columns, i, j0, j1, up, down);
      if (kWindows && horizontal) rowWindows(rows, i, j0, j1);
      for (int32_t b0 = j0; b0 < j1; b0 += kLanes)
        block(columns, rows, i, j0, b0, j1 - b0 < kLanes ? j1 : b0 + kLanes, up, down);
    }
  }

  void columnWindows(Columns& c, int32_t i, int32_t j0, int32_t j1, bool up, bool down) const {
    const int lanes = j1 - j0;
    if (int64_t(i) + n <= int64_t(height)) {
      uint8_t* mx = c.max[i % n];
      uint8_t* mn = c.min[i % n];
      const uint8_t* e = row(edges, i) + j0;
      for (int x = 0; x < lanes; ++x) mx[x] = mn[x] = e[x];
      for (int d = 1; d < n; ++d) {
        e += w;
        for (int x = 0; x < lanes; ++x) {
          mx[x] = e[x] > mx[x] ? e[x] : mx[x];
          mn[x] = e[x] < mn[x] ? e[x] : mn[x];
        }
      }
    }
    for (int k = 0; k < Planes; ++k) {
      const uint8_t* src = sources[k] + j0;
      if (up && i == n) {
        Acc* s = c.up[k];
        for (int x = 0; x < lanes; ++x) s[x] = 0;
        for (int32_t r = 0; r < n; ++r) addRow(s, row(src, r), lanes);
      } else if (up) {
        slide(c.up[k], row(src, i - 1), row(src, i - 1 - n), lanes);
      }
      if (down && i == 0) {
        Acc* s = c.down[k];
        for (int x = 0; x < lanes; ++x) s[x] = 0;
        for (int32_t r = 1; r <= n; ++r) addRow(s, row(src, r), lanes);
      } else if (down) {
        slide(c.down[k], row(src, i + n), row(src, i), lanes);
      }
    }
  }

  static void addRow(Acc* s, const uint8_t* add, int lanes) {
    for (int x = 0; x < lanes; ++x) s[x] = Acc(s[x] + add[x]);
  }
  static void slide(Acc* s, const uint8_t* add, const uint8_t* remove, int lanes) {
    for (int x = 0; x < lanes; ++x) s[x] = Acc(s[x] + add[x] - remove[x]);
  }

  // Windows of n columns starting at a, for the starts that the strip's walks use.
  void rowWindows(Rows& rw, int32_t i, int32_t j0, int32_t j1) const {
    const int32_t base = j0 - n;  // column of local index 0
    const uint8_t* e = row(edges, i);
    {
      const int32_t a0 = j0 - n + 1 > 0 ? j0 - n + 1 : 0;
      const int32_t a1 = j1 - 1 < width - n ? j1 - 1 : width - n;  // inclusive
      if (a0 <= a1) {
        uint8_t* mx = rw.max + (a0 - base);
        uint8_t* mn = rw.min + (a0 - base);
        const int count = a1 - a0 + 1;
        const uint8_t* ea = e + a0;
        for (int x = 0; x < count; ++x) mx[x] = mn[x] = ea[x];
        for (int d = 1; d < n; ++d) {
          const uint8_t* ed = ea + d;
          for (int x = 0; x < count; ++x) {
            mx[x] = ed[x] > mx[x] ? ed[x] : mx[x];
            mn[x] = ed[x] < mn[x] ? ed[x] : mn[x];
          }
        }
      }
    }
    const int32_t a0 = j0 - n > 0 ? j0 - n : 0;
    const int32_t a1 = j1 < width - n ? j1 : width - n;  // inclusive
    if (a0 > a1) return;
    const int count = a1 - a0 + 1;
    for (int k = 0; k < Planes; ++k) {
      Acc* s = rw.sum[k] + (a0 - base);
      const uint8_t* p = row(sources[k], i) + a0;
      for (int x = 0; x < count; ++x) s[x] = p[x];
      for (int d = 1; d < n; ++d) addRow(s, p + d, count);
    }
  }

  void block(const Columns& c, const Rows& rw, int32_t i, int32_t j0, int32_t b0, int32_t b1, bool up,
             bool down) const {
    const int lanes = b1 - b0;
    const std::size_t at = std::size_t(i) * w + std::size_t(b0);
    const uint8_t* e = edges + at;
    const uint8_t* p[Planes];
    for (int k = 0; k < Planes; ++k) p[k] = sources[k] + at;
    Block blk;
    for (int x = 0; x < lanes; ++x) {
      const int b = e[x];
      blk.hi[x] = uint8_t(b + t > 255 ? 255 : b + t);
      blk.lo[x] = uint8_t(b - t < 0 ? 0 : b - t);
      blk.count[x] = 1;
    }
    for (int k = 0; k < Planes; ++k)
      for (int x = 0; x < lanes; ++x) blk.sum[k][x] = p[k][x];

    // Window arrays only exist for the shortcut; lane x of the block is column b0 + x.
    const int offset = b0 - j0;
    const std::ptrdiff_t stride = std::ptrdiff_t(w);
    Window win;
    if (up) {
      if (kWindows) win = window(c.max[(i + 1) % n] + offset, c.min[(i + 1) % n] + offset, c.up, offset);
      walk(blk, 0, lanes, e, p, -stride, win);
    }
    if (down) {
      if (kWindows) win = window(c.max[i % n] + offset, c.min[i % n] + offset, c.down, offset);
      walk(blk, 0, lanes, e, p, stride, win);
    }
    // Local index of column a in the row windows is a - (j0 - n).
    const int32_t firstLeft = n - b0;  // lanes x >= firstLeft have j >= n
    if (firstLeft < lanes) {
      // Edge values from column j - n + 1, source values from j - n.
      if (kWindows) win = window(rw.max + offset + 1, rw.min + offset + 1, rw.sum, offset);
      walk(blk, firstLeft > 0 ? firstLeft : 0, lanes, e, p, -1, win);
    }
    const int32_t endRight = width - n - b0;  // lanes x < endRight have j <= width - 1 - n
    if (endRight > 0) {
      // Edge values from column j, source values from j + 1.
      if (kWindows) win = window(rw.max + offset + n, rw.min + offset + n, rw.sum, offset + n + 1);
      walk(blk, 0, endRight < lanes ? endRight : lanes, e, p, 1, win);
    }

    for (int k = 0; k < Planes; ++k) {
      uint8_t* out = destinations[k] + at;
      for (int x = 0; x < lanes; ++x) out[x] = quotient(blk.sum[k][x], blk.count[x]);
    }
  }

  // One direction for lanes x0..x1-1. Lane x stands on e[x]; the walk's s-th step tests
  // e[x + s * dir] and takes p[k][x + (s + 1) * dir].
  void walk(Block& blk, int x0, int x1, const uint8_t* e, const uint8_t* const* p, std::ptrdiff_t dir,
            const Window& win) const {
    if (kWindows) {
      bool full = true;
      for (int x = x0; x < x1; ++x) full &= (win.max[x] <= blk.hi[x]) & (win.min[x] >= blk.lo[x]);
      if (full) {
        for (int k = 0; k < Planes; ++k) {
          const Acc* s = win.sum[k];
          for (int x = x0; x < x1; ++x) blk.sum[k][x] = Acc(blk.sum[k][x] + s[x]);
        }
        for (int x = x0; x < x1; ++x) blk.count[x] = Acc(blk.count[x] + n);
        return;
      }
    }
    uint8_t alive[kLanes];
    for (int x = x0; x < x1; ++x) alive[x] = 0xFF;
    const uint8_t* take[Planes];
    for (int k = 0; k < Planes; ++k) take[k] = p[k];
    for (int32_t s = 0; s < n; ++s) {
      uint8_t any = 0;
      for (int x = x0; x < x1; ++x) {
        const uint8_t v = e[x];
        alive[x] &= uint8_t((v <= blk.hi[x]) & (v >= blk.lo[x])) * uint8_t(0xFF);
        any |= alive[x];
      }
      if (!any) return;
      for (int x = x0; x < x1; ++x) blk.count[x] = Acc(blk.count[x] + (alive[x] & 1));
      for (int k = 0; k < Planes; ++k) {
        take[k] += dir;
        for (int x = x0; x < x1; ++x) blk.sum[k][x] = Acc(blk.sum[k][x] + (take[k][x] & alive[x]));
      }
      if (s + 1 < n) e += dir;
    }
  }
};

template <typename Acc>
void averageWith(uint8_t* const* destinations, const uint8_t* const* sources, int planes, const uint8_t* edges,
                 int t, int32_t n, int32_t width, int32_t height) {
  const std::size_t w = std::size_t(width);
  if (planes == 2)
    Averager<Acc, 2>{edges, sources, destinations, w, width, height, n, t}.run();
  else
    Averager<Acc, 1>{edges, sources, destinations, w, width, height, n, t}.run();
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
  if (runLength <= kWindowRunLimit)
    averageWith<uint16_t>(destinations, sources, planes, edges, t, runLength, width, height);
  else
    averageWith<uint32_t>(destinations, sources, planes, edges, t, runLength, width, height);
}

}  // namespace oz::chroma

void ifn_edge_stop_average(uint8_t* destination, const uint8_t* source, const uint8_t* edges, int32_t threshold,
                           int32_t runLength, int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return;
  oz::chroma::edgeStopAverage(&destination, &source, 1, edges, threshold, runLength, width, height);
}
