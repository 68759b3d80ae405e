// The 83-byte picture header that ImageOpen takes: field offsets and little-endian readers.
// Bytes the library does not interpret still travel on verbatim (the JPEG maker note).
#pragma once

#include <cstddef>
#include <cstdint>

namespace oz {

constexpr std::size_t kHeaderSize = 83;

namespace header_offset {
constexpr std::size_t kCaptureTime = 0;  // month, day, century, year, hour, minute, second
constexpr std::size_t kWidth = 8;
constexpr std::size_t kHeight = 10;
constexpr std::size_t kSegmentLengths = 14;  // four 24-bit lengths
constexpr std::size_t kPixelCount = 26;
constexpr std::size_t kCaptureMode = 42;
constexpr std::size_t kSizeFlag = 43;
constexpr std::size_t kFirmwareVersion = 44;  // four bytes
}  // namespace header_offset

inline uint32_t readLe16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
inline uint32_t readLe24(const uint8_t* p) { return readLe16(p) | uint32_t(p[2]) << 16; }

struct SegmentLengths {
  uint32_t bytes[4];
  uint64_t total() const { return uint64_t(bytes[0]) + bytes[1] + bytes[2] + bytes[3]; }
};

inline SegmentLengths segmentLengths(const uint8_t* header) {
  SegmentLengths s{};
  for (int i = 0; i < 4; ++i) s.bytes[i] = readLe24(header + header_offset::kSegmentLengths + 3 * i);
  return s;
}

}  // namespace oz
