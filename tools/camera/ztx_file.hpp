// The camera's header record (the first record of a picture on the handheld, and the
// first 196 bytes of a ZTX file) and ZTX files, written in the layout the desktop converter
// reads (converter/core/picture_file.hpp, whose record type and chunk limit are used
// here). Values that do not fit their fields are refused with a ZtxError rather than
// truncated.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "mosaic_encoder.hpp"
#include "ozcore/picture_header.hpp"
#include "picture_file.hpp"

namespace oz::camera {

using converter::HeaderRecord;
using converter::kHeaderRecordSize;
constexpr std::size_t kMaxChunks = converter::kMaxChunks;  // the chunk-size table fills the record
constexpr std::size_t kHandheldRecordBytes = 9600;         // the handheld's data records
constexpr std::size_t kMaxChunkBytes = 65535;              // chunk sizes are 16-bit

struct CaptureTime {
  uint16_t year = 2001;  // at most 25599: the record holds hundreds and the rest in a byte each
  uint8_t month = 1;
  uint8_t day = 1;
  uint8_t hour = 0;
  uint8_t minute = 0;
  uint8_t second = 0;
};

struct PictureInfo {
  uint16_t width = 0;
  uint16_t height = 0;
  CaptureTime captureTime;
  uint8_t captureMode = 0;
  uint8_t sizeFlag = 0;
  std::array<uint8_t, 4> firmwareVersion{1, 0, 1, 5};
};

class ZtxError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Chunks as the handheld stores them: records of up to 9600 bytes while 56 of them
// suffice, otherwise 56 equal chunks (the last one shorter). No data, no chunks. Throws
// when the data exceed 56 chunks of 65535 bytes.
std::vector<uint16_t> chunkSizes(uint64_t dataBytes);

// Byte 9 and every byte the table does not name are 0; the pixel count is width x height,
// kept to its 24 bits (the library replaces it by width x height anyway).
HeaderRecord buildHeaderRecord(const PictureInfo& info, const std::array<uint32_t, 4>& segmentBytes,
                               const std::vector<uint16_t>& chunks, uint16_t skippedBytes);

// The record, the skipped block, then the compressed data in its chunks.
std::vector<uint8_t> buildZtxFile(const PictureInfo& info, const EncodedMosaic& encoded,
                                  const std::vector<uint8_t>& skippedBlock = {});

}  // namespace oz::camera
