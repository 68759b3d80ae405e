/*
 * Turns a group's first index into single record reads and passes each record to the picture. All
 * reads share one buffer and one descriptor, so a record must be taken before the next read
 * overwrites it. readHead() has to succeed before readData(), which gets its chunk count from the
 * header.
 */
#include "picture_group_reader.hpp"

namespace oz::conduit {

PictureGroupReader::PictureGroupReader(SyncManager& sync, uint8_t handle)
    : sync_(sync), handle_(handle), buffer_(ozhost::kRecordBufferSize, 0) {}

int32_t PictureGroupReader::read(uint32_t index) {
  // An index beyond the descriptor's 16 bits cannot be asked for; it would wrap to the
  // start of the database.
  if (index > 0xFFFF) return kGroupRecordFailed;
  // Starting from a zeroed descriptor keeps the last record's size and identifier out of this
  // read.
  record_ = ozhost::RecordDescriptor{};
  record_.handle = handle_;
  record_.index = uint16_t(index);
  record_.bufferSize = ozhost::kRecordBufferSize;
  record_.buffer = buffer_.data();
  return sync_.readRecordByIndex(record_);
}

int32_t PictureGroupReader::readHead(uint32_t first, HandheldPicture& picture) {
  if (const int32_t result = read(first)) return result;
  if (picture.takeHeaderRecord(record_) != 0) return kGroupRecordFailed;
  if (read(first + 1) != 0 || picture.takeNameRecord(record_) != 0) return kGroupRecordFailed;
  if (read(first + 2) != 0 || picture.takeStatusRecord(record_) != 0) return kGroupRecordFailed;
  return 0;
}

int32_t PictureGroupReader::readFourth(uint32_t first, HandheldPicture& picture) {
  if (read(first + 3) != 0 || picture.takeFourthRecord(record_) != 0) return kGroupRecordFailed;
  return 0;
}

int32_t PictureGroupReader::readData(uint32_t first, HandheldPicture& picture) {
  for (uint32_t k = 0; k < picture.chunkCount(); ++k) {
    // Data follows the four leading records: a group at 10 with 3 chunks has its data at 14, 15
    // and 16.
    if (read(first + 4 + k) != 0 || picture.takeDataRecord(record_) != 0) return kGroupRecordFailed;
  }
  return 0;
}

}  // namespace oz::conduit
