// The camera's compressor. Per plane: the head bytes (row 0 and the first value of row
// 1), then per row the code words of columns 1 ... and the raw byte of the next row's
// first value (0 after the last row), then zero padding so that the decoder's 12-bit
// look-ahead never runs past the segment's end while a code word is still to come: the
// last code word starts at least 13 bits before the end. Each difference is the one whose
// clamped result comes nearest to the photo's value, the shortest of equals; the values a
// plane one column wide never transmits (the decoder does not read them) reconstruct as 0.
#include "mosaic_encoder.hpp"

#include <cstddef>
#include <cstdlib>

#include "ozcore/difference_code.hpp"

namespace oz::camera {

namespace {

class BitWriter {
 public:
  explicit BitWriter(std::vector<uint8_t>& bytes) : bytes_(bytes), start_(bytes.size()) {}

  void put(uint32_t bits, unsigned count) {
    for (unsigned i = count; i-- > 0;) {
      if (used_ % 8 == 0) bytes_.push_back(0);
      if ((bits >> i) & 1) bytes_.back() |= uint8_t(0x80 >> (used_ % 8));
      ++used_;
    }
  }
  void putByte(uint8_t value) { put(value, 8); }
  uint64_t position() const { return used_; }
  // Zero bits up to at least `bits`, then to a whole byte.
  void padTo(uint64_t bits) {
    while (used_ < bits || used_ % 8 != 0) put(0, 1);
  }
  uint32_t segmentBytes() const { return uint32_t(bytes_.size() - start_); }

 private:
  std::vector<uint8_t>& bytes_;
  std::size_t start_;
  uint64_t used_ = 0;
};

const difference_code::CodeWord& nearestCode(uint8_t above, uint8_t left, uint8_t target) {
  const difference_code::CodeWord* best = &difference_code::kCodeWords[0];
  int bestError = 256;
  for (const difference_code::CodeWord& word : difference_code::kCodeWords) {
    const int error = std::abs(int(difference_code::reconstructedValue(above, left, word.difference)) - int(target));
    if (error < bestError) {
      bestError = error;
      best = &word;
    }
  }
  return *best;
}

// One plane's segment. `source` and `out` point at the plane's first site; `width` is the
// mosaic's, so plane value (r, c) lies at r * 2 * width + 2 * c.
void encodePlane(const uint8_t* source, uint8_t* out, std::size_t width, std::size_t columns, std::size_t rows,
                 std::vector<uint8_t>& data, uint32_t& segmentBytes) {
  const std::size_t rowStep = 2 * width;
  BitWriter writer(data);
  for (std::size_t c = 0; c < columns; ++c) {
    out[2 * c] = source[2 * c];
    writer.putByte(source[2 * c]);
  }
  const uint8_t secondRowStart = rows > 1 ? source[rowStep] : 0;
  writer.putByte(secondRowStart);
  if (rows > 1) out[rowStep] = secondRowStart;

  uint64_t lastCodeStart = 0;
  bool anyCode = false;
  for (std::size_t r = 1; r < rows; ++r) {
    const uint8_t* target = source + r * rowStep;
    uint8_t* row = out + r * rowStep;
    const uint8_t* above = row - rowStep;
    for (std::size_t c = 1; c < columns; ++c) {
      const difference_code::CodeWord& word = nearestCode(above[2 * c], row[2 * c - 2], target[2 * c]);
      lastCodeStart = writer.position();
      anyCode = true;
      writer.put(word.bits, word.length);
      row[2 * c] = difference_code::reconstructedValue(above[2 * c], row[2 * c - 2], word.difference);
    }
    const uint8_t nextRowStart = r + 1 < rows ? target[rowStep] : 0;
    writer.putByte(nextRowStart);
    if (r + 1 < rows && columns > 1) row[rowStep] = nextRowStart;
  }
  writer.padTo(anyCode ? lastCodeStart + difference_code::kWindowBits + 1 : 0);
  segmentBytes = writer.segmentBytes();
}

}  // namespace

std::vector<uint8_t> sampleMosaic(const uint8_t* rgb, uint16_t width, uint16_t height) {
  std::vector<uint8_t> mosaic(std::size_t(width) * height);
  for (std::size_t y = 0; y < height; ++y) {
    for (std::size_t x = 0; x < width; ++x) {
      // Even rows G R, odd rows B G: channel 1, 0 / 2, 1.
      const std::size_t channel = y % 2 == 0 ? (x % 2 == 0 ? 1 : 0) : (x % 2 == 0 ? 2 : 1);
      mosaic[y * width + x] = rgb[(y * width + x) * 3 + channel];
    }
  }
  return mosaic;
}

EncodedMosaic encodeMosaic(const uint8_t* mosaic, uint16_t width, uint16_t height) {
  EncodedMosaic encoded;
  encoded.reconstruction.assign(std::size_t(width) * height, 0);
  const std::size_t columns = width / 2;
  const std::size_t rows = height / 2;
  if (columns == 0 || rows == 0) return encoded;
  for (std::size_t s = 0; s < 4; ++s) {
    const std::size_t first = (s / 2) * width + s % 2;
    encodePlane(mosaic + first, encoded.reconstruction.data() + first, width, columns, rows, encoded.data,
                encoded.segmentBytes[s]);
  }
  return encoded;
}

}  // namespace oz::camera
