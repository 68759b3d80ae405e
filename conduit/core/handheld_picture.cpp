/*
 * Fills one picture from successive record descriptors and keeps its own copies of the contents it
 * needs. The header take has to come first, because it sets the chunk count and the size table
 * that data records are checked against. Each data record is matched to the table by the number of
 * chunks already held, so data records must arrive in order. A successful take also adds the
 * record's identifier to one list, which thus follows the order of the takes.
 */
#include "handheld_picture.hpp"

#include <cstring>
#include <new>

#include "file_names.hpp"
#include "ozcore/file_time.hpp"

namespace oz::conduit {

namespace {

uint16_t le16(const uint8_t* p) { return uint16_t(oz::readLe16(p)); }

// A record read into the buffer, its fields copied out of the packed descriptor (whose
// members are unaligned, so nothing may hold a reference to them).
struct ReadRecord {
  const uint8_t* bytes;
  uint32_t size;
  uint32_t id;
};

// The read buffer is the only place the bytes can be; a size beyond it is not believed.
std::optional<ReadRecord> readRecord(const ozhost::RecordDescriptor& record) {
  const ReadRecord read{record.buffer, record.recordSize, record.uniqueId};
  if (read.bytes == nullptr || read.size > record.bufferSize) return std::nullopt;
  return read;
}

}  // namespace

int32_t HandheldPicture::takeHeaderRecord(const ozhost::RecordDescriptor& descriptor) try {
  const std::optional<ReadRecord> record = readRecord(descriptor);
  if (!record || record->size < oz::record_offset::kChunkSizes) return kTakeFailed;
  const uint16_t count = le16(record->bytes + oz::record_offset::kChunkCount);
  // The table's length depends on the count just read: 3 chunks need 84 + 6 = 90 bytes.
  if (record->size < oz::record_offset::kChunkSizes + 2u * count) return kTakeFailed;
  header_.assign(record->bytes, record->bytes + record->size);
  identifiers_.push_back(record->id);
  chunkCount_ = count;
  width_ = le16(header_.data() + oz::record_offset::kWidth);
  height_ = le16(header_.data() + oz::record_offset::kHeight);
  captureFileTime_ = oz::captureFileTime(header_.data() + oz::record_offset::kCaptureTime, biasMinutes_);
  chunkSizes_.resize(count);
  for (std::size_t k = 0; k < count; ++k)
    chunkSizes_[k] = le16(header_.data() + oz::record_offset::kChunkSizes + 2 * k);
  return 0;
} catch (const std::bad_alloc&) {
  return kTakeFailed;
}

int32_t HandheldPicture::takeNameRecord(const ozhost::RecordDescriptor& descriptor) try {
  const std::optional<ReadRecord> record = readRecord(descriptor);
  if (!record) return kTakeFailed;
  const char* text = reinterpret_cast<const char*>(record->bytes);
  // The search ends at the record's size, so a name without a NUL is taken whole and an empty
  // record gives an empty name.
  const void* nul = std::memchr(text, 0, record->size);
  const std::size_t length = nul != nullptr ? std::size_t(static_cast<const char*>(nul) - text) : record->size;
  name_ = safePictureName(std::string(text, length));
  identifiers_.push_back(record->id);
  return 0;
} catch (const std::bad_alloc&) {
  return kTakeFailed;
}

int32_t HandheldPicture::takeStatusRecord(const ozhost::RecordDescriptor& descriptor) try {
  const std::optional<ReadRecord> record = readRecord(descriptor);
  if (!record || record->size < 1) return kTakeFailed;
  status_ = record->bytes[0];
  identifiers_.push_back(record->id);
  return 0;
} catch (const std::bad_alloc&) {
  return kTakeFailed;
}

int32_t HandheldPicture::takeFourthRecord(const ozhost::RecordDescriptor& descriptor) try {
  // Only the identifier matters here, so the buffer and size go unchecked. The braces make a copy,
  // since push_back would otherwise bind a reference to a packed member.
  identifiers_.push_back(uint32_t{descriptor.uniqueId});
  return 0;
} catch (const std::bad_alloc&) {
  return kTakeFailed;
}

int32_t HandheldPicture::takeDataRecord(const ozhost::RecordDescriptor& descriptor) try {
  const std::optional<ReadRecord> record = readRecord(descriptor);
  // The count test must come before the table lookup, which it keeps in range. It also refuses
  // data before a header, when the count is still 0.
  if (!record || chunks_.size() >= chunkCount_ || record->size < chunkSizes_[chunks_.size()]) return kTakeFailed;
  if (chunks_.empty()) chunks_.reserve(chunkCount_);
  chunks_.emplace_back(record->bytes, record->bytes + record->size);
  identifiers_.push_back(record->id);
  return 0;
} catch (const std::bad_alloc&) {
  return kTakeFailed;
}

oz::PictureHeader HandheldPicture::pictureHeader() const {
  return oz::pictureHeaderFromRecord(header_.data(), header_.size(), oz::kHandheldHeaderBytes);
}

}  // namespace oz::conduit
