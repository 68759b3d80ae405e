// The 83-byte picture header that ImageOpen takes, and the camera's header record that
// every front end forms it from: field offsets, little-endian readers and the one rule
// that turns a record into a header. Bytes the library does not interpret still travel
// on verbatim (the JPEG maker note).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace oz {

constexpr std::size_t kHeaderSize = 83;
using PictureHeader = std::array<uint8_t, kHeaderSize>;

namespace header_offset {
constexpr std::size_t kCaptureTime = 0;  // month, day, century, year, hour, minute, second
constexpr std::size_t kWidth = 8;
constexpr std::size_t kHeight = 10;
constexpr std::size_t kSegmentLengths = 14;  // four 24-bit lengths
constexpr std::size_t kPixelCount = 26;
constexpr std::size_t kCaptureMode = 42;
constexpr std::size_t kSizeFlag = 43;
constexpr std::size_t kFirmwareVersion = 44;  // four bytes
constexpr std::size_t kLast = 82;             // always 1 in a header a front end forms
}  // namespace header_offset

inline uint32_t readLe16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
inline uint32_t readLe24(const uint8_t* p) { return readLe16(p) | uint32_t(p[2]) << 16; }

struct SegmentLengths {
  uint32_t bytes[4];
  uint64_t total() const { return uint64_t(bytes[0]) + bytes[1] + bytes[2] + bytes[3]; }
};

inline SegmentLengths segmentLengths(const uint8_t* header) {
  SegmentLengths s{};
  for (std::size_t i = 0; i < 4; ++i) s.bytes[i] = readLe24(header + header_offset::kSegmentLengths + 3 * i);
  return s;
}

// The camera's header record: the first record of a picture group on the handheld, and
// the first 196 bytes of a saved picture file. From record byte 2 on it holds the picture
// header's bytes.
namespace record_offset {
constexpr std::size_t kChunkCount = 0;
constexpr std::size_t kPictureHeader = 2;
constexpr std::size_t kCaptureTime = kPictureHeader + header_offset::kCaptureTime;
constexpr std::size_t kWidth = kPictureHeader + header_offset::kWidth;
constexpr std::size_t kHeight = kPictureHeader + header_offset::kHeight;
constexpr std::size_t kSkippedLength = 14;  // picture header bytes 12-13, which the library does not read
constexpr std::size_t kSegmentLengths = kPictureHeader + header_offset::kSegmentLengths;
constexpr std::size_t kPixelCount = kPictureHeader + header_offset::kPixelCount;
constexpr std::size_t kCaptureMode = kPictureHeader + header_offset::kCaptureMode;
constexpr std::size_t kSizeFlag = kPictureHeader + header_offset::kSizeFlag;
constexpr std::size_t kFirmwareVersion = kPictureHeader + header_offset::kFirmwareVersion;
constexpr std::size_t kChunkSizes = 84;  // 16 bits per chunk
}  // namespace record_offset

// How many record bytes each front end carries into the header: the conduit takes record
// bytes 2 to 82, the converter of saved files only 2 to 50 (the rest stays 0).
constexpr std::size_t kHandheldHeaderBytes = 81;
constexpr std::size_t kSavedFileHeaderBytes = 49;

// Record bytes 2 ... 2 + carriedBytes - 1 as header bytes 0 ..., zeros up to byte 81 and
// byte 82 set to 1. Bytes beyond `recordSize` (a short record) count as 0; `carriedBytes`
// above 81 counts as 81.
PictureHeader pictureHeaderFromRecord(const uint8_t* record, std::size_t recordSize, std::size_t carriedBytes);

}  // namespace oz
