// The raw decoder. Each segment is decoded on its own into its plane, which is written
// straight into its sites of the mosaic (every other column of every other row), so no
// plane buffers are needed. The caller's lengths and sizes are not trusted:
// - every byte and bit is read through one reader over the whole compressed data, which
//   answers 0 beyond its end (head bytes, priming, row-end reads and a segment that lies
//   partly or wholly outside the data alike);
// - the edge values and differences a segment never supplies (it ends early, the plane is
//   one column wide) are 0, cleared again for every segment, so nothing carries over from
//   the previous segment or picture;
// - sites no plane covers (the last column of an odd width, the last row of an odd height)
//   are 0, so every mosaic byte is written.
// The 12-bit look-ahead window keeps its exact behaviour at a segment's end: the priming
// read and the 8-bit row-end reads run on into the next segment, while the bits shifted in
// after a code word repeat the segment's last bit once the read position has reached the
// segment's end.
#include "decode/raw_decoder.hpp"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "decode/difference_code.hpp"

namespace oz {

namespace {

using difference_code::kWindowTable;
constexpr uint32_t kWindowMask = (uint32_t(1) << difference_code::kWindowBits) - 1;

class BitReader {
 public:
  BitReader(const uint8_t* data, std::size_t bytes) : data_(data), bytes_(bytes) {}

  uint32_t byteAt(uint64_t index) const { return index < bytes_ ? data_[index] : 0; }

  // `count` (1 to 24) bits from bit position `position`, most significant bit of each
  // byte first, right-aligned.
  uint32_t bits(uint64_t position, unsigned count) const {
    const uint64_t first = position >> 3;
    uint32_t word;
    if (first < bytes_ && bytes_ - first >= 4) {
      const uint8_t* p = data_ + first;
      word = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
    } else {
      word = byteAt(first) << 24 | byteAt(first + 1) << 16 | byteAt(first + 2) << 8 | byteAt(first + 3);
    }
    return (word << (position & 7)) >> (32 - count);
  }

 private:
  const uint8_t* data_;
  std::size_t bytes_;
};

struct PlaneSize {
  std::size_t columns;  // at least 1
  std::size_t rows;     // at least 1
  uint64_t differences() const { return uint64_t(columns - 1) * (rows - 1); }
};

// Work storage shared by the four segments and cleared before each.
struct PlaneWork {
  std::unique_ptr<uint8_t[]> edge;        // row 0, then column 0 of rows 1 ...
  std::unique_ptr<int16_t[]> difference;  // columns 1 ... of rows 1 ..., row by row
};

class SegmentDecoder {
 public:
  SegmentDecoder(const BitReader& reader, uint64_t firstByte, uint64_t lengthBytes)
      : reader_(reader), end_((firstByte + lengthBytes) * 8), position_(firstByte * 8) {}

  // Fills the edge array and the differences the segment supplies; the rest stay 0.
  void decode(const PlaneSize& size, uint8_t* edge, int16_t* difference) {
    const uint64_t head = position_ / 8;
    for (std::size_t i = 0; i <= size.columns; ++i) edge[i] = uint8_t(reader_.byteAt(head + i));
    position_ += 8 * (uint64_t(size.columns) + 1);

    uint32_t window = readUnlimited(difference_code::kWindowBits);
    const uint64_t count = size.differences();
    uint64_t i = 0;
    std::size_t column = 1;
    std::size_t row = 1;
    std::size_t edgeNext = size.columns + 1;
    while (i < count && position_ < end_ && row < size.rows) {
      const difference_code::WindowEntry entry = kWindowTable[window & kWindowMask];
      difference[i++] = entry.difference;
      ++column;
      window = (window << entry.length | readWithinSegment(entry.length)) & kWindowMask;
      if (column == size.columns) {
        ++row;
        column = 1;
        edge[edgeNext++] = uint8_t(window >> 4);
        window = (window << 8 | readUnlimited(8)) & kWindowMask;
      }
    }
  }

 private:
  uint32_t readUnlimited(unsigned count) {
    const uint32_t value = reader_.bits(position_, count);
    position_ += count;
    return value;
  }

  // Once the segment's end is reached, the position stays and the last bit read repeats.
  uint32_t readWithinSegment(unsigned count) {
    if (end_ - position_ >= count) return readUnlimited(count);
    const unsigned available = unsigned(end_ - position_);  // at least 1: the loop checked
    uint32_t value = available > 0 ? readUnlimited(available) : 0;
    const unsigned repeated = count - available;
    const uint32_t lastBit = reader_.bits(position_ - 1, 1);
    return value << repeated | (lastBit ? (uint32_t(1) << repeated) - 1 : 0);
  }

  const BitReader& reader_;
  const uint64_t end_;
  uint64_t position_;
};

// Writes plane (rowParity, columnParity) into its mosaic sites from the edge values and
// the differences, in decoding order.
void buildPlane(uint8_t* mosaic, std::size_t width, std::size_t rowParity, std::size_t columnParity,
                const PlaneSize& size, const uint8_t* edge, const int16_t* difference) {
  uint8_t* above = mosaic + rowParity * width + columnParity;
  for (std::size_t c = 0; c < size.columns; ++c) above[2 * c] = edge[c];
  for (std::size_t r = 1; r < size.rows; ++r) {
    uint8_t* row = above + 2 * width;
    row[0] = edge[size.columns + r - 1];
    for (std::size_t c = 1; c < size.columns; ++c) {
      row[2 * c] = difference_code::reconstructedValue(above[2 * c], row[2 * c - 2], *difference++);
    }
    above = row;
  }
}

void clearUncoveredSites(uint8_t* mosaic, std::size_t width, std::size_t height) {
  if (width % 2 != 0) {
    for (std::size_t y = 0; y < height; ++y) mosaic[y * width + width - 1] = 0;
  }
  if (height % 2 != 0) std::memset(mosaic + (height - 1) * width, 0, width);
}

bool allocate(PlaneWork& work, const PlaneSize& size) {
  const uint64_t differences = std::max<uint64_t>(size.differences(), 1);
  if (differences > SIZE_MAX / sizeof(int16_t)) return false;
  work.edge.reset(new (std::nothrow) uint8_t[size.columns + size.rows]);
  work.difference.reset(new (std::nothrow) int16_t[std::size_t(differences)]);
  return work.edge && work.difference;
}

}  // namespace

int32_t decodeMosaic(uint8_t* mosaic, const uint8_t* data, std::size_t dataBytes, const SegmentLengths& lengths,
                     int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return 0;
  const uint64_t pixels = uint64_t(width) * uint64_t(height);
  if (pixels > SIZE_MAX) return 1;
  const std::size_t w = std::size_t(width);
  const std::size_t h = std::size_t(height);
  clearUncoveredSites(mosaic, w, h);

  const PlaneSize size{w / 2, h / 2};
  if (size.columns == 0 || size.rows == 0) return 0;
  PlaneWork work;
  if (!allocate(work, size)) return 1;

  const BitReader reader(data, dataBytes);
  uint64_t firstByte = 0;
  for (std::size_t s = 0; s < 4; ++s) {
    std::memset(work.edge.get(), 0, size.columns + size.rows);
    std::memset(work.difference.get(), 0, std::size_t(size.differences()) * sizeof(int16_t));
    SegmentDecoder(reader, firstByte, lengths.bytes[s]).decode(size, work.edge.get(), work.difference.get());
    buildPlane(mosaic, w, s / 2, s % 2, size, work.edge.get(), work.difference.get());
    firstByte += lengths.bytes[s];
  }
  return 0;
}

}  // namespace oz
