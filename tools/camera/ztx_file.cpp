// Writing header records and ZTX files. All numbers little-endian.
#include "ztx_file.hpp"

#include <algorithm>
#include <string>

namespace oz::camera {

namespace {

// Bits above the written bytes are dropped silently, so callers check or mask values that may not
// fit.
void putLe(uint8_t* at, uint32_t value, std::size_t bytes) {
  for (std::size_t i = 0; i < bytes; ++i) at[i] = uint8_t(value >> (8 * i));
}

}  // namespace

std::vector<uint16_t> chunkSizes(uint64_t dataBytes) {
  uint64_t chunk = kHandheldRecordBytes;
  // Rounds up both times. 600000 bytes would need 63 records of 9600, so the chunk grows to 10715:
  // 55 of those and a last one of 10675.
  if ((dataBytes + chunk - 1) / chunk > kMaxChunks) chunk = (dataBytes + kMaxChunks - 1) / kMaxChunks;
  if (chunk > kMaxChunkBytes) {
    throw ZtxError("compressed data of " + std::to_string(dataBytes) + " bytes do not fit " +
                   std::to_string(kMaxChunks) + " chunks of at most " + std::to_string(kMaxChunkBytes) + " bytes");
  }
  std::vector<uint16_t> sizes;
  for (uint64_t left = dataBytes; left > 0; left -= std::min(left, chunk))
    sizes.push_back(uint16_t(std::min(left, chunk)));
  return sizes;
}

HeaderRecord buildHeaderRecord(const PictureInfo& info, const std::array<uint32_t, 4>& segmentBytes,
                               const std::vector<uint16_t>& chunks, uint16_t skippedBytes) {
  const CaptureTime& t = info.captureTime;
  // The range checks come before any field is written, since the narrowing below would cut values
  // without notice. Year 25599 is the last whose hundreds fit a byte.
  if (t.year / 100 > 255) throw ZtxError("capture year " + std::to_string(t.year) + " does not fit the record");
  if (chunks.size() > kMaxChunks) throw ZtxError(std::to_string(chunks.size()) + " chunks do not fit the record");
  for (uint32_t length : segmentBytes) {
    if (length > 0xFFFFFF) throw ZtxError("a segment of " + std::to_string(length) + " bytes does not fit the record");
  }

  HeaderRecord record{};
  putLe(&record[record_offset::kChunkCount], uint32_t(chunks.size()), 2);
  uint8_t* time = &record[record_offset::kCaptureTime];
  time[0] = t.month;
  time[1] = t.day;
  // 2001 is stored as 20 and 1.
  time[2] = uint8_t(t.year / 100);
  time[3] = uint8_t(t.year % 100);
  time[4] = t.hour;
  time[5] = t.minute;
  time[6] = t.second;
  putLe(&record[record_offset::kWidth], info.width, 2);
  putLe(&record[record_offset::kHeight], info.height, 2);
  putLe(&record[record_offset::kSkippedLength], skippedBytes, 2);
  for (std::size_t s = 0; s < 4; ++s) putLe(&record[record_offset::kSegmentLengths + 3 * s], segmentBytes[s], 3);
  // The product is taken first, then masked: 4096 x 4096 is stored as 0.
  putLe(&record[record_offset::kPixelCount], uint32_t(info.width) * info.height & 0xFFFFFF, 3);
  record[record_offset::kCaptureMode] = info.captureMode;
  record[record_offset::kSizeFlag] = info.sizeFlag;
  for (std::size_t i = 0; i < 4; ++i) record[record_offset::kFirmwareVersion + i] = info.firmwareVersion[i];
  // The limit on the chunk count keeps this loop inside the fixed-size record; entries beyond the
  // last chunk stay 0.
  for (std::size_t k = 0; k < chunks.size(); ++k) putLe(&record[record_offset::kChunkSizes + 2 * k], chunks[k], 2);
  return record;
}

std::vector<uint8_t> buildZtxFile(const PictureInfo& info, const EncodedMosaic& encoded,
                                  const std::vector<uint8_t>& skippedBlock) {
  // Must precede the cast to 16 bits below, which would turn 65536 into 0.
  if (skippedBlock.size() > 0xFFFF) throw ZtxError("a skipped block of more than 65535 bytes does not fit the record");
  const HeaderRecord record =
      buildHeaderRecord(info, encoded.segmentBytes, chunkSizes(encoded.data.size()), uint16_t(skippedBlock.size()));
  std::vector<uint8_t> file(record.begin(), record.end());
  file.insert(file.end(), skippedBlock.begin(), skippedBlock.end());
  // The chunks follow each other without separators, so their boundaries are found only in the
  // header's table.
  file.insert(file.end(), encoded.data.begin(), encoded.data.end());
  return file;
}

}  // namespace oz::camera
