// Box-filter thumbnail. Thumbnail pixel (i, j) is the truncated mean, per channel, of the
// block of by rows and bx columns that starts at source row floor(i * dy) and column
// floor(j * dx), with dx = width / thumbWidth and dy = height / thumbHeight as doubles and
// bx, by their integer parts.
//
// A picture narrower or lower than the thumbnail has an integer part of 0; its blocks
// are one pixel wide or high instead, so the thumbnail repeats source pixels rather than
// dividing by zero. Blocks always lie inside the picture: floor(j * dx) + bx <= width.
//
// The channels are summed straight from the interleaved picture: the same sums as
// splitting it into planes first, without a copy of the whole picture. The work buffers
// are one row of column sums, one of block sums and the block columns (result 1 when they
// cannot be had).
// Source rows are counted from the picture's top whichever way they lie in memory, so a
// picture stored bottom-up gives the thumbnail of its top-down copy: the same rows summed.
#include "write/thumbnail.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "ozimage.h"

namespace oz {

namespace {

constexpr int32_t kMaxReduction = 2500;

// Block start for thumbnail line `index` (the product is never negative, so truncation is
// the floor), clamped so that a block of `block` lines fits even if the product ever
// rounded up.
int32_t blockStart(int32_t index, double step, int32_t block, int32_t size) {
  const int32_t start = int32_t(double(index) * step);
  return start + block <= size ? start : size - block;
}

// Truncating division by a divisor fixed for the whole thumbnail, exact for every n below
// 2^31: n * m / 2^(31 + l) with l = ceil(log2 d) and m = floor(2^(31 + l) / d) + 1
// (Granlund and Montgomery). m is at most 2^32, so the product fits 64 bits.
class Divider {
 public:
  explicit Divider(uint32_t d) {
    int l = 0;
    while ((uint64_t(1) << l) < d) ++l;
    shift_ = 31 + l;
    multiplier_ = (uint64_t(1) << shift_) / d + 1;
  }
  uint32_t operator()(uint32_t n) const { return uint32_t((uint64_t(n) * multiplier_) >> shift_); }

 private:
  uint64_t multiplier_;
  int shift_;
};

struct Geometry {
  int32_t thumbWidth, thumbHeight, height, bx, by;
  double dy;
  std::size_t rowSamples;
  const std::size_t* blockColumns;  // first sample of each block column
};

// Blocks whose whole sums may pass 16 bits: a block's three channel sums from the column
// sums of its bx pixels, one channel at a time in 32 bits, each quotient by the divider.
class ChannelByChannel {
 public:
  explicit ChannelByChannel(const Geometry& g) : g_(g), divide_(uint32_t(g.bx) * uint32_t(g.by)) {}

  template <typename Sum>
  void row(uint8_t* out, const Sum* sums) const {
    for (int32_t j = 0; j < g_.thumbWidth; ++j) {
      const Sum* p = sums + g_.blockColumns[j];
      uint32_t block[3] = {0, 0, 0};
      for (int32_t k = 0; k < g_.bx; ++k, p += 3) {
        block[0] += p[0];
        block[1] += p[1];
        block[2] += p[2];
      }
      *out++ = uint8_t(divide_(block[0]));
      *out++ = uint8_t(divide_(block[1]));
      *out++ = uint8_t(divide_(block[2]));
    }
  }

 private:
  const Geometry& g_;
  Divider divide_;
};

// Blocks of at most 257 pixels, whose whole sums fit 16 bits. A pixel's three 16-bit column
// sums and the next pixel's first (which the sums' row must hold one more of) are read as
// one 64-bit word of four fields and added field by field: while the block's sum fits 16
// bits no field carries into the next, and what the fourth field accumulates is dropped.
// Each block's word is stored where its three sums belong, its fourth field overwritten by
// the next block's (the row of block sums has one entry more for the last), and the row's
// quotients are then taken together in single precision, which the compiler can do many
// at a time: for a sum n of d pixels, (n + 1/2) / d lies at least 1/(2d) >= 1/514 inside
// [q, q + 1) of its quotient q, and below 256; the rounding of 1/d and that of the product
// move it by less than 256 * 2^-23 = 2^-15, so truncating the product gives q exactly.
class PackedFields {
 public:
  static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "a word's first field must be its low 16 bits");
  static constexpr uint32_t kMaxBlockArea = 0xFFFF / 0xFF;

  // blockSums: 3 * thumbWidth + 1 entries.
  PackedFields(const Geometry& g, uint16_t* blockSums)
      : g_(g), blockSums_(blockSums), reciprocal_(1.0f / float(uint32_t(g.bx) * uint32_t(g.by))) {}

  void row(uint8_t* out, const uint16_t* sums) const {
    // The block widths of the camera's pictures, 640 and 320 pixels wide, and of pictures
    // no wider than the thumbnail, without a loop per block: it costs them more than
    // their additions.
    switch (g_.bx) {
      case 1: blockWords<1>(sums); break;
      case 2: blockWords<2>(sums); break;
      case 4: blockWords<4>(sums); break;
      default: blockWords<0>(sums); break;
    }
    const std::size_t n = 3 * std::size_t(g_.thumbWidth);
    for (std::size_t k = 0; k < n; ++k) out[k] = uint8_t(int32_t((float(blockSums_[k]) + 0.5f) * reciprocal_));
  }

 private:
  // kBx: the block width, or 0 for g_.bx.
  template <int kBx>
  void blockWords(const uint16_t* sums) const {
    for (int32_t j = 0; j < g_.thumbWidth; ++j) {
      const uint16_t* p = sums + g_.blockColumns[j];
      uint64_t word = 0;
      if (kBx == 0) {
        word = blockWord(p, g_.bx);
      } else {
        for (int k = 0; k < kBx; ++k) word += wordAt(p + 3 * k);
      }
      std::memcpy(blockSums_ + 3 * std::size_t(j), &word, sizeof word);
    }
  }
  static uint64_t wordAt(const uint16_t* p) {
    uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
  }
  // Four pixels in four sums, so that the additions of neighbours do not wait on each
  // other; whole words added in any order give the same total.
  static uint64_t blockWord(const uint16_t* p, int32_t bx) {
    uint64_t a = 0, b = 0, c = 0, d = 0;
    const uint16_t* end = p + 3 * std::ptrdiff_t(bx);
    for (; end - p >= 12; p += 12) {
      a += wordAt(p);
      b += wordAt(p + 3);
      c += wordAt(p + 6);
      d += wordAt(p + 9);
    }
    for (; p < end; p += 3) a += wordAt(p);
    return (a + b) + (c + d);
  }

  const Geometry& g_;
  uint16_t* blockSums_;
  float reciprocal_;
};

// Column sums of up to four rows in one pass, so that the sums are read and written once
// per four rows instead of once per row (kFirst: the pass that starts them).
template <int kRows, bool kFirst, typename Sum>
void addRows(Sum* sums, const PictureRows& picture, std::size_t first, std::size_t n) {
  const uint8_t* r0 = picture.row(first);
  const uint8_t* r1 = picture.row(first + (kRows > 1 ? 1 : 0));
  const uint8_t* r2 = picture.row(first + (kRows > 2 ? 2 : 0));
  const uint8_t* r3 = picture.row(first + (kRows > 3 ? 3 : 0));
  for (std::size_t k = 0; k < n; ++k) {
    Sum s = r0[k];
    if (kRows > 1) s = Sum(s + r1[k]);
    if (kRows > 2) s = Sum(s + r2[k]);
    if (kRows > 3) s = Sum(s + r3[k]);
    sums[k] = kFirst ? s : Sum(sums[k] + s);
  }
}

template <bool kFirst, typename Sum>
void addRowGroup(Sum* sums, const PictureRows& picture, std::size_t first, int32_t rows, std::size_t n) {
  switch (rows) {
    case 1: addRows<1, kFirst>(sums, picture, first, n); break;
    case 2: addRows<2, kFirst>(sums, picture, first, n); break;
    case 3: addRows<3, kFirst>(sums, picture, first, n); break;
    default: addRows<4, kFirst>(sums, picture, first, n); break;
  }
}

// sums[k] = the sum of sample k over rows [first, first + by).
template <typename Sum>
void sumColumns(Sum* sums, const PictureRows& picture, std::size_t first, int32_t by, std::size_t n) {
  int32_t group = by < 4 ? by : 4;
  addRowGroup<true>(sums, picture, first, group, n);
  for (int32_t r = group; r < by; r += group) {
    group = by - r < 4 ? by - r : 4;
    addRowGroup<false>(sums, picture, first + std::size_t(r), group, n);
  }
}

// Column sums of a block's rows fit `Sum` (16 bits as long as by * 255 does, which keeps
// the widest vectors busy); `Blocks` makes each thumbnail row from them.
template <typename Sum, typename Blocks>
void reduce(uint8_t* out, const PictureRows& picture, const Geometry& g, Sum* sums, const Blocks& blocks) {
  for (int32_t i = 0; i < g.thumbHeight; ++i) {
    const std::size_t first = std::size_t(blockStart(i, g.dy, g.by, g.height));
    sumColumns(sums, picture, first, g.by, g.rowSamples);
    blocks.row(out, sums);
    out += 3 * std::size_t(g.thumbWidth);
  }
}

}  // namespace

int32_t makeThumbnail(uint8_t* thumbnail, const PictureRows& picture, int32_t thumbWidth, int32_t thumbHeight,
                      int32_t width, int32_t height) {
  if (thumbWidth <= 0 || thumbHeight <= 0) return OZIMAGE_NO_MEMORY;
  if (width / thumbWidth > kMaxReduction || height / thumbHeight > kMaxReduction) {
    return OZIMAGE_THUMBNAIL_TOO_LARGE;
  }
  if (thumbnail == nullptr || !picture.valid() || width <= 0 || height <= 0) return OZIMAGE_NO_MEMORY;

  Geometry g{};
  g.thumbWidth = thumbWidth;
  g.thumbHeight = thumbHeight;
  g.height = height;
  g.bx = width / thumbWidth > 0 ? width / thumbWidth : 1;
  g.by = height / thumbHeight > 0 ? height / thumbHeight : 1;
  g.dy = double(height) / double(thumbHeight);
  const double dx = double(width) / double(thumbWidth);
  const uint64_t rowSamples = uint64_t(width) * 3;
  if (rowSamples > SIZE_MAX / sizeof(uint32_t) || uint64_t(thumbWidth) > SIZE_MAX / sizeof(std::size_t)) {
    return OZIMAGE_NO_MEMORY;
  }
  g.rowSamples = std::size_t(rowSamples);

  std::unique_ptr<std::size_t[]> blockColumns(new (std::nothrow) std::size_t[std::size_t(thumbWidth)]);
  if (!blockColumns) return OZIMAGE_NO_MEMORY;
  for (int32_t j = 0; j < thumbWidth; ++j)
    blockColumns[std::size_t(j)] = std::size_t(blockStart(j, dx, g.bx, width)) * 3;
  g.blockColumns = blockColumns.get();

  if (uint64_t(g.bx) * uint64_t(g.by) <= PackedFields::kMaxBlockArea) {
    // One sum more than the row holds, for the packed reading of its last pixel.
    std::unique_ptr<uint16_t[]> sums(new (std::nothrow) uint16_t[g.rowSamples + 1]());
    std::unique_ptr<uint16_t[]> blockSums(new (std::nothrow) uint16_t[3 * std::size_t(thumbWidth) + 1]);
    if (!sums || !blockSums) return OZIMAGE_NO_MEMORY;
    reduce(thumbnail, picture, g, sums.get(), PackedFields(g, blockSums.get()));
  } else if (g.by <= 0xFFFF / 0xFF) {
    std::unique_ptr<uint16_t[]> sums(new (std::nothrow) uint16_t[g.rowSamples]);
    if (!sums) return OZIMAGE_NO_MEMORY;
    reduce(thumbnail, picture, g, sums.get(), ChannelByChannel(g));
  } else {
    std::unique_ptr<uint32_t[]> sums(new (std::nothrow) uint32_t[g.rowSamples]);
    if (!sums) return OZIMAGE_NO_MEMORY;
    reduce(thumbnail, picture, g, sums.get(), ChannelByChannel(g));
  }
  return OZIMAGE_OK;
}

}  // namespace oz
