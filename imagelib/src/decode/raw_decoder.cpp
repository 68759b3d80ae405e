// The raw decoder. Each segment's plane is reconstructed while its codes are read and is
// written straight into its sites of the mosaic (every other column of every other row),
// so the decoder needs no work storage beyond a few kilobytes of stack. The caller's
// lengths and sizes are not trusted:
// - every byte and bit comes from the whole compressed data, read as 0 beyond its end
//   (head bytes, row-end reads and a segment that lies partly or wholly outside the data
//   alike);
// - the values a segment never supplies (it ends early, the plane is one column wide) are
//   predicted with difference 0 from a row start of 0, afresh for every segment, so
//   nothing carries over from the previous segment or picture;
// - sites no plane covers (the last column of an odd width, the last row of an odd height)
//   are 0, so every mosaic byte is written.
// The 12-bit look-ahead window keeps its exact behaviour at a segment's end: a code is
// decoded only while its window lies inside the segment, the 8-bit row-end reads run on
// into the next segment, and the bits shifted in after the last code word repeat the
// segment's last bit once they would pass its end (which matters only to a row-end value
// taken in that same step, since decoding stops there).
//
// Speed: the four planes share their size, so rows whose codes all lie well inside their
// segments are decoded for the four segments together, a stretch of codes at a time (the
// only storage, on the stack): each lookup in a 12-bit window takes up to four whole codes
// (difference_code::kRunTables), and the values are rebuilt from the stored differences a
// block of columns behind, the four segments as the lanes of one vector chain, so that the
// values' chain no longer waits on the bits' chain. Rows near a segment's or the data's end
// take, segment by segment, a path with one lookup per code (decodeRowFast) or, nearer
// still, a careful path that checks every code against the end.
#include "decode/raw_decoder.hpp"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <utility>

#include "ozcore/difference_code.hpp"
#include "ozimage.h"

namespace oz {

namespace {

using difference_code::kWindowTable;
constexpr unsigned kWindowBits = difference_code::kWindowBits;
constexpr unsigned kLongestCode = kWindowBits;
constexpr unsigned kRawBits = 8;
constexpr std::size_t kSegments = 4;
// A fresh load leaves at least 57 valid bits in the buffer, enough for this many codes.
constexpr std::size_t kCodesPerLoad = (57 - kWindowBits) / kLongestCode + 1;
// Data a fast row must have past its reach, in bits, for the buffer's eight-byte loads.
constexpr uint64_t kLoadSlackBits = 128;

// The whole compressed data; bytes beyond its end read as 0. Bit p is bit 7 - p % 8 of
// byte p / 8.
class ByteSource {
 public:
  ByteSource(const uint8_t* data, std::size_t bytes) : data_(data), bytes_(bytes) {}

  uint8_t at(uint64_t index) const { return index < bytes_ ? data_[index] : 0; }
  bool bit(uint64_t position) const { return (at(position >> 3) >> (7 - (position & 7))) & 1; }

  // The eight bytes from `index` as one big-endian word; they must lie inside the data.
  uint64_t word(uint64_t index) const {
    const uint8_t* p = data_ + index;
    return uint64_t(p[0]) << 56 | uint64_t(p[1]) << 48 | uint64_t(p[2]) << 40 | uint64_t(p[3]) << 32 |
           uint64_t(p[4]) << 24 | uint64_t(p[5]) << 16 | uint64_t(p[6]) << 8 | uint64_t(p[7]);
  }
  // The stream from bit `position` on, its first bit at the top: at least 57 valid bits.
  // The eight bytes read must lie inside the data.
  uint64_t bitsAt(uint64_t position) const { return word(position >> 3) << (position & 7); }
  // The same for any position.
  uint64_t bitsAtChecked(uint64_t position) const {
    const uint64_t index = position >> 3;
    uint64_t bits = 0;
    if (index < bytes_ && bytes_ - index >= 8) {
      bits = word(index);
    } else {
      for (uint64_t i = 0; i < 8; ++i) bits = bits << 8 | at(index + i);
    }
    return bits << (position & 7);
  }
  // Whether every byte below bit position `bits` lies inside the data.
  bool holdsBits(uint64_t bits) const { return (bits + 7) / 8 <= bytes_; }

 private:
  const uint8_t* data_;
  std::size_t bytes_;
};

// Where one segment's decoding stands between plane rows.
struct SegmentStream {
  uint64_t position = 0;  // of the next code word, in bits from the start of the data
  uint64_t end = 0;       // the segment's end, likewise
  bool stopped = false;   // the segment supplies no more codes
  uint8_t rowStart = 0;   // column 0 of the next row to decode
};

inline difference_code::WindowEntry lookup(uint64_t bits) {
  return kWindowTable[std::size_t(bits >> (64 - kWindowBits))];
}
inline uint8_t rawByte(uint64_t bits) { return uint8_t(bits >> (64 - kRawBits)); }

template <std::size_t... Lane, typename F>
inline void forEachLane(std::index_sequence<Lane...>, F&& f) {
  (f(std::integral_constant<std::size_t, Lane>{}), ...);
}

// Plane row r of one segment inside the mosaic, and the row above it.
struct RowSites {
  uint8_t* row;
  const uint8_t* above;
};

// Whether every code of the lane's next row, with the 12 bits shifted in after it, lies
// inside its segment, so that no end check can apply, and every load of the row stays
// inside the data.
bool rowFitsFastPath(const SegmentStream& lane, std::size_t columns, const ByteSource& source) {
  if (lane.stopped) return false;
  // The row's last code starts at most 12 x (columns - 2) bits on and needs 24 more bits.
  const uint64_t reach = lane.position + uint64_t(kLongestCode) * columns;
  return reach <= lane.end && source.holdsBits(reach + kLoadSlackBits);
}

// Decodes one plane row of a lane that fits the fast path, one lookup per code: its plane
// row starts at `row`, and the plane row above it lies two mosaic rows up. The bits come
// from a 64-bit buffer loaded afresh for every kCodesPerLoad codes. The lane's state lives
// in locals: the byte stores into the mosaic could otherwise alias it and force it back to
// memory after every value.
void decodeRowFast(const ByteSource& sharedSource, SegmentStream& lane, uint8_t* row, std::size_t width,
                   std::size_t columns) {
  const ByteSource source = sharedSource;
  uint64_t position = lane.position;
  uint64_t buffer = 0;
  std::size_t left = lane.rowStart;  // wide, so that indexing with it needs no extension
  const std::size_t up = 2 * width;  // no overflow: the mosaic holds at least two rows
  // The buffer's lowest bit is set on loading: after the codes have shifted it up, its
  // place tells how many bits they took, so no count needs keeping per code.
  const auto load = [&] { buffer = source.bitsAt(position) | 1; };
  const auto settle = [&] { position += unsigned(__builtin_ctzll(buffer)); };
  row[0] = uint8_t(left);
  uint8_t* cursor = row + 2;
  const auto decodeColumn = [&](std::size_t k) {
    const difference_code::WindowEntry entry = lookup(buffer);
    buffer <<= entry.length;
    uint8_t* value = cursor + 2 * k;
    left = difference_code::kHalvedClamped[*(value - up) + left + entry.sumOffset];
    *value = uint8_t(left);
  };

  std::size_t c = 1;
  for (; c + kCodesPerLoad <= columns; c += kCodesPerLoad) {
    load();
    for (std::size_t k = 0; k < kCodesPerLoad; ++k) decodeColumn(k);
    settle();
    cursor += 2 * kCodesPerLoad;
  }
  for (; c < columns; ++c) {
    load();
    decodeColumn(0);
    settle();
    cursor += 2;
  }
  lane.rowStart = rawByte(source.bitsAt(position));
  lane.position = position + kRawBits;
}

// The four lanes' codes of one stretch of a plane row, each as twice its difference
// (RunEntry::twiceDifference): code j of lane l at twiceDifference[l][j]. Each lookup
// stores its whole entry, so a stretch has room past its last code.
constexpr std::size_t kBlockColumns = 8;    // columns rebuilt per vector step
constexpr std::size_t kStretchCodes = 512;  // a multiple of kBlockColumns
// Codes a block's rebuilding trails the decoding by: its 16-byte loads of codes stored
// moments before, eight bytes at a time, would each wait for those stores to finish.
constexpr std::size_t kRebuildLag = 3 * kBlockColumns;
struct DecodedStretch {
  int16_t twiceDifference[kSegments][kStretchCodes + difference_code::kRunWords];
};

// Rebuilds the four lanes' plane row from their codes, the row above and the value to the
// left, kBlockColumns columns at a time. Mosaic row `row` holds lanes 0 and 1 side by side,
// the next row lanes 2 and 3, so that a vector holds the four lanes of two columns in
// 16-bit lanes, [column][lane]: above plus twice the difference is gathered for every
// column first, and the four lanes then run through one chain of four operations a column
// at a time (add the left value, halve, clamp to a sample).
class RowRebuilder {
 public:
  RowRebuilder(uint8_t* row, std::size_t width) : row0_(row), row1_(row + width), width_(width) {}

  // Takes up the chain at column c, after its left neighbours have been written.
  void resumeAt(std::size_t c) {
    uint16_t left0, left1;
    std::memcpy(&left0, row0_ + 2 * c - 2, 2);
    std::memcpy(&left1, row1_ + 2 * c - 2, 2);
    left_ = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(uint32_t(left0) | uint32_t(left1) << 16)), _mm_setzero_si128());
  }

  // Columns [c, c + kBlockColumns), whose codes start at index j of `stretch`.
  void block(std::size_t c, const DecodedStretch& stretch, std::size_t j) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i a0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row0_ - 2 * width_ + 2 * c));
    const __m128i a1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row1_ - 2 * width_ + 2 * c));
    __m128i lanes[kSegments];  // eight columns of each lane
    for (std::size_t l = 0; l < kSegments; ++l) {
      lanes[l] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&stretch.twiceDifference[l][j]));
    }
    const __m128i above03 = _mm_unpacklo_epi16(a0, a1);  // bytes, [column][lane]
    const __m128i above47 = _mm_unpackhi_epi16(a0, a1);
    const __m128i lanes01[2] = {_mm_unpacklo_epi16(lanes[0], lanes[1]), _mm_unpackhi_epi16(lanes[0], lanes[1])};
    const __m128i lanes23[2] = {_mm_unpacklo_epi16(lanes[2], lanes[3]), _mm_unpackhi_epi16(lanes[2], lanes[3])};
    // Above plus twice the difference for columns 2k and 2k + 1.
    const __m128i sums[4] = {
        _mm_add_epi16(_mm_unpacklo_epi8(above03, zero), _mm_unpacklo_epi32(lanes01[0], lanes23[0])),
        _mm_add_epi16(_mm_unpackhi_epi8(above03, zero), _mm_unpackhi_epi32(lanes01[0], lanes23[0])),
        _mm_add_epi16(_mm_unpacklo_epi8(above47, zero), _mm_unpacklo_epi32(lanes01[1], lanes23[1])),
        _mm_add_epi16(_mm_unpackhi_epi8(above47, zero), _mm_unpackhi_epi32(lanes01[1], lanes23[1]))};
    const __m128i largest = _mm_set1_epi16(255);
    const auto step = [&](__m128i sum) {
      left_ = _mm_min_epi16(_mm_max_epi16(_mm_srai_epi16(_mm_add_epi16(sum, left_), 1), zero), largest);
      return left_;
    };
    __m128i pairs[4];  // the values of columns 2k and 2k + 1
    for (int k = 0; k < 4; ++k) {
      const __m128i even = step(sums[k]);
      pairs[k] = _mm_unpacklo_epi64(even, step(_mm_unpackhi_epi64(sums[k], sums[k])));
    }
    __m128i rebuilt[2];
    for (int half = 0; half < 2; ++half) {
      const __m128i values = _mm_packus_epi16(pairs[2 * half], pairs[2 * half + 1]);
      // [column][lane] to mosaic rows: the even 16-bit words (lanes 0, 1) to the low half,
      // the odd ones (lanes 2, 3) to the high half.
      rebuilt[half] = _mm_shuffle_epi32(_mm_shufflehi_epi16(_mm_shufflelo_epi16(values, 0xD8), 0xD8), 0xD8);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row0_ + 2 * c), _mm_unpacklo_epi64(rebuilt[0], rebuilt[1]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row1_ + 2 * c), _mm_unpackhi_epi64(rebuilt[0], rebuilt[1]));
  }

  // Columns [c, end), fewer than a block, value by value; the chain is not kept.
  void columnsByValue(std::size_t c, std::size_t end, const DecodedStretch& stretch, std::size_t j) const {
    for (; c < end; ++c, ++j) {
      for (std::size_t l = 0; l < kSegments; ++l) {
        uint8_t* value = (l < 2 ? row0_ : row1_) + 2 * c + l % 2;
        *value =
            difference_code::reconstructedValue(*(value - 2 * width_), *(value - 2), stretch.twiceDifference[l][j] / 2);
      }
    }
  }

 private:
  uint8_t* row0_;
  uint8_t* row1_;
  std::size_t width_;
  __m128i left_ = _mm_setzero_si128();  // the last column's values, 16-bit lanes 0 to 3
};

// Decodes the next `codes` codes of each of the four lanes into `stretch`, several codes per
// lookup (kRunTables), and rebuilds their columns, from `first` on, as soon as all four
// lanes have decoded a block of them, so that the rebuilding's vector chain runs alongside
// the lanes' bit chains. Each lane's bits come from a 64-bit buffer loaded afresh for every
// kCodesPerLoad lookups, with the marker bit of decodeRowFast. While every lane has room
// for a load's worth of whole runs, the four take them in lockstep; then each lane goes on
// alone while it has room; then the four go in lockstep again, a lookup taking at most the
// codes its lane still needs, and none once the lane has them all, so that every lane ends
// exactly after its last code.
void decodeStretch(const ByteSource& sharedSource, uint64_t (&lanePosition)[kSegments], std::size_t codes,
                   DecodedStretch& stretch, RowRebuilder& rebuilder, std::size_t first) {
  // In locals, as in decodeRowFast: the byte stores could otherwise alias them.
  const ByteSource source = sharedSource;
  uint64_t position[kSegments] = {lanePosition[0], lanePosition[1], lanePosition[2], lanePosition[3]};
  const auto& runs = difference_code::kRunTables;
  constexpr std::size_t kRunWords = difference_code::kRunWords;
  constexpr std::size_t kRoom = kCodesPerLoad * kRunWords;
  uint64_t buffer[kSegments];
  std::size_t taken[kSegments] = {};
  std::size_t rebuilt = 0;
  const auto all = std::make_index_sequence<kSegments>{};
  const auto load = [&](auto l) { buffer[l] = source.bitsAt(position[l]) | 1; };
  const auto settle = [&](auto l) { position[l] += unsigned(__builtin_ctzll(buffer[l])); };
  const auto windowOf = [&](auto l) { return std::size_t(buffer[l] >> (64 - kWindowBits)); };
  const auto wholeRun = [&](auto l) {
    const std::size_t window = windowOf(l);
    std::memcpy(&stretch.twiceDifference[l][taken[l]], &runs.sums[window], sizeof runs.sums[window]);
    taken[l] += runs.entries[window].count;
    buffer[l] <<= runs.entries[window].length;
  };
  const auto mostTaken = [&] { return std::max(std::max(taken[0], taken[1]), std::max(taken[2], taken[3])); };
  const auto leastTaken = [&] { return std::min(std::min(taken[0], taken[1]), std::min(taken[2], taken[3])); };
  const auto rebuildDecoded = [&](std::size_t lag) {
    for (const std::size_t ready = leastTaken(); rebuilt + kBlockColumns + lag <= ready; rebuilt += kBlockColumns) {
      rebuilder.block(first + rebuilt, stretch, rebuilt);
    }
  };
  rebuilder.resumeAt(first);
  while (mostTaken() + kRoom <= codes) {
    forEachLane(all, load);
    for (std::size_t k = 0; k < kCodesPerLoad; ++k) forEachLane(all, wholeRun);
    forEachLane(all, settle);
    rebuildDecoded(kRebuildLag);
  }
  for (bool any = true; any;) {
    any = false;
    forEachLane(all, [&](auto l) {
      if (taken[l] + kRoom > codes) return;
      any = true;
      load(l);
      for (std::size_t k = 0; k < kCodesPerLoad; ++k) wholeRun(l);
      settle(l);
    });
    rebuildDecoded(kRebuildLag);
  }
  while (leastTaken() < codes) {
    forEachLane(all, load);
    for (std::size_t k = 0; k < kCodesPerLoad; ++k) {
      forEachLane(all, [&](auto l) {
        const std::size_t window = windowOf(l);
        const std::size_t wanted = std::min(codes - taken[l], kRunWords);
        std::memcpy(&stretch.twiceDifference[l][taken[l]], &runs.sums[window], sizeof runs.sums[window]);
        taken[l] += std::min<std::size_t>(runs.entries[window].count, wanted);
        buffer[l] <<= runs.prefixLength[window][wanted];
      });
    }
    forEachLane(all, settle);
  }
  rebuildDecoded(0);
  rebuilder.columnsByValue(first + rebuilt, first + codes, stretch, rebuilt);
  for (std::size_t l = 0; l < kSegments; ++l) lanePosition[l] = position[l];
}

// Decodes one plane row for all four lanes, which must all fit the fast path, in stretches
// of kStretchCodes codes (decodeStretch). Lane l's plane row starts at `row` + (l / 2) x
// width + l % 2, the mosaic sites of the four planes of one cell.
void decodeRowsInStretches(const ByteSource& source, SegmentStream* const (&lanes)[kSegments], uint8_t* row,
                           std::size_t width, std::size_t columns) {
  uint64_t position[kSegments];
  for (std::size_t l = 0; l < kSegments; ++l) {
    position[l] = lanes[l]->position;
    (l < 2 ? row : row + width)[l % 2] = lanes[l]->rowStart;
  }
  DecodedStretch stretch;
  RowRebuilder rebuilder(row, width);
  const std::size_t codes = columns - 1;
  for (std::size_t done = 0; done < codes; done += kStretchCodes) {
    decodeStretch(source, position, std::min(kStretchCodes, codes - done), stretch, rebuilder, done + 1);
  }
  for (std::size_t l = 0; l < kSegments; ++l) {
    lanes[l]->rowStart = rawByte(source.bitsAt(position[l]));
    lanes[l]->position = position[l] + kRawBits;
  }
}

// The 8 bits from `from` as they stand in the window after the segment's last code word:
// bits at or past the segment's end repeat its last bit.
uint8_t byteWithRepeatedEnd(const ByteSource& source, uint64_t from, uint64_t end) {
  uint32_t value = 0;
  for (uint64_t i = 0; i < kRawBits; ++i) {
    const uint64_t position = from + i;
    value = value << 1 | uint32_t(source.bit(position < end ? position : end - 1));
  }
  return uint8_t(value);
}

// Decodes one plane row of one lane, checking every code against the segment's end; once
// the segment has stopped, the rest of the plane is predicted with difference 0.
void decodeRowCarefully(const ByteSource& source, SegmentStream& lane, const RowSites& sites, std::size_t columns) {
  uint8_t* row = sites.row;
  const uint8_t* above = sites.above;
  row[0] = lane.rowStart;
  lane.rowStart = 0;
  std::size_t c = 1;
  if (!lane.stopped) {
    for (; c < columns; ++c) {
      if (lane.position + kWindowBits >= lane.end) {
        lane.stopped = true;
        break;
      }
      const difference_code::WindowEntry entry = lookup(source.bitsAtChecked(lane.position));
      row[2 * c] = difference_code::reconstructedValue(above[2 * c], row[2 * c - 2], entry);
      if (lane.end - (lane.position + kWindowBits) < entry.length) {
        // Shifting this code out runs past the segment's end: the last step.
        lane.stopped = true;
        if (c + 1 == columns) lane.rowStart = byteWithRepeatedEnd(source, lane.position + entry.length, lane.end);
        ++c;
        break;
      }
      lane.position += entry.length;
    }
    if (!lane.stopped) {
      lane.rowStart = rawByte(source.bitsAtChecked(lane.position));
      lane.position += kRawBits;
    }
  }
  for (; c < columns; ++c) row[2 * c] = difference_code::reconstructedValue(above[2 * c], row[2 * c - 2], 0);
}

struct PlaneSize {
  std::size_t columns;  // at least 1
  std::size_t rows;     // at least 1
};

// Reads segment s's head into plane row 0 and sets its stream up after the head.
SegmentStream startSegment(const ByteSource& source, uint64_t firstByte, uint64_t lengthBytes, const PlaneSize& size,
                           uint8_t* planeRow0) {
  for (std::size_t c = 0; c < size.columns; ++c) planeRow0[2 * c] = source.at(firstByte + c);
  SegmentStream lane;
  lane.rowStart = source.at(firstByte + size.columns);
  lane.position = (firstByte + size.columns + 1) * 8;
  lane.end = (firstByte + lengthBytes) * 8;
  // A plane one column wide has no codes and no row-end reads.
  lane.stopped = size.columns == 1;
  return lane;
}

void decodePlanes(uint8_t* mosaic, std::size_t width, const PlaneSize& size, const ByteSource& source,
                  const SegmentLengths& lengths) {
  SegmentStream lanes[kSegments];
  uint8_t* planeOrigin[kSegments];
  uint64_t firstByte = 0;
  for (std::size_t s = 0; s < kSegments; ++s) {
    planeOrigin[s] = mosaic + (s / 2) * width + s % 2;
    lanes[s] = startSegment(source, firstByte, lengths.bytes[s], size, planeOrigin[s]);
    firstByte += lengths.bytes[s];
  }
  SegmentStream* const all[kSegments] = {&lanes[0], &lanes[1], &lanes[2], &lanes[3]};
  for (std::size_t r = 1; r < size.rows; ++r) {
    RowSites sites[kSegments];
    bool allFast = true;
    for (std::size_t s = 0; s < kSegments; ++s) {
      sites[s].row = planeOrigin[s] + 2 * r * width;
      sites[s].above = sites[s].row - 2 * width;
      allFast = allFast && rowFitsFastPath(lanes[s], size.columns, source);
    }
    if (allFast) {
      decodeRowsInStretches(source, all, sites[0].row, width, size.columns);
      continue;
    }
    for (std::size_t s = 0; s < kSegments; ++s) {
      if (rowFitsFastPath(lanes[s], size.columns, source)) {
        decodeRowFast(source, lanes[s], sites[s].row, width, size.columns);
      } else {
        decodeRowCarefully(source, lanes[s], sites[s], size.columns);
      }
    }
  }
}

void clearUncoveredSites(uint8_t* mosaic, std::size_t width, std::size_t height) {
  if (width % 2 != 0) {
    for (std::size_t y = 0; y < height; ++y) mosaic[y * width + width - 1] = 0;
  }
  if (height % 2 != 0) std::memset(mosaic + (height - 1) * width, 0, width);
}

}  // namespace

int32_t decodeMosaic(uint8_t* mosaic, const uint8_t* data, std::size_t dataBytes, const SegmentLengths& lengths,
                     int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return OZIMAGE_OK;
  const uint64_t pixels = uint64_t(width) * uint64_t(height);
  if (pixels > SIZE_MAX) return OZIMAGE_NO_MEMORY;
  const std::size_t w = std::size_t(width);
  const std::size_t h = std::size_t(height);
  clearUncoveredSites(mosaic, w, h);

  const PlaneSize size{w / 2, h / 2};
  if (size.columns == 0 || size.rows == 0) return OZIMAGE_OK;
  decodePlanes(mosaic, w, size, ByteSource(data, dataBytes), lengths);
  return OZIMAGE_OK;
}

}  // namespace oz
