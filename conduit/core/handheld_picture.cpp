#include "handheld_picture.hpp"

#include <cstring>
#include <new>

#include "file_names.hpp"
#include "ozcore/file_time.hpp"

namespace oz::conduit {

namespace {
uint16_t le16(const uint8_t* p) { return uint16_t(oz::readLe16(p)); }
}  // namespace

bool HandheldPicture::recordIsReadable(const ozhost::RecordDescriptor& record) const {
  // The read buffer is the only place the bytes can be; a size beyond it is not believed.
  return record.buffer != nullptr && record.recordSize <= record.bufferSize;
}

int32_t HandheldPicture::takeHeaderRecord(const ozhost::RecordDescriptor& record) try {
  if (!recordIsReadable(record) || record.recordSize < oz::record_offset::kChunkSizes) return kTakeFailed;
  const uint16_t count = le16(record.buffer + oz::record_offset::kChunkCount);
  if (record.recordSize < oz::record_offset::kChunkSizes + 2u * count) return kTakeFailed;
  header_.assign(record.buffer, record.buffer + record.recordSize);
  identifiers_.push_back(record.uniqueId);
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

int32_t HandheldPicture::takeNameRecord(const ozhost::RecordDescriptor& record) try {
  if (!recordIsReadable(record)) return kTakeFailed;
  const char* text = reinterpret_cast<const char*>(record.buffer);
  const void* nul = std::memchr(text, 0, record.recordSize);
  const std::size_t length = nul != nullptr ? std::size_t(static_cast<const char*>(nul) - text) : record.recordSize;
  name_ = safePictureName(std::string(text, length));
  identifiers_.push_back(record.uniqueId);
  return 0;
} catch (const std::bad_alloc&) {
  return kTakeFailed;
}

int32_t HandheldPicture::takeStatusRecord(const ozhost::RecordDescriptor& record) try {
  if (!recordIsReadable(record) || record.recordSize < 1) return kTakeFailed;
  status_ = record.buffer[0];
  identifiers_.push_back(record.uniqueId);
  return 0;
} catch (const std::bad_alloc&) {
  return kTakeFailed;
}

int32_t HandheldPicture::takeFourthRecord(const ozhost::RecordDescriptor& record) try {
  identifiers_.push_back(record.uniqueId);
  return 0;
} catch (const std::bad_alloc&) {
  return kTakeFailed;
}

int32_t HandheldPicture::takeDataRecord(const ozhost::RecordDescriptor& record) try {
  if (!recordIsReadable(record) || chunks_.size() >= chunkCount_) return kTakeFailed;
  if (record.recordSize < chunkSizes_[chunks_.size()]) return kTakeFailed;
  if (chunks_.empty()) chunks_.reserve(chunkCount_);
  chunks_.emplace_back(record.buffer, record.buffer + record.recordSize);
  identifiers_.push_back(record.uniqueId);
  return 0;
} catch (const std::bad_alloc&) {
  return kTakeFailed;
}

oz::PictureHeader HandheldPicture::pictureHeader() const {
  return oz::pictureHeaderFromRecord(header_.data(), header_.size(), oz::kHandheldHeaderBytes);
}

}  // namespace oz::conduit
