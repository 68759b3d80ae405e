// One picture group of the camera's database, as the conduit takes it record by record:
// header, name, status, (fourth,) data records. Each take copies what it needs out of the
// read buffer, so the buffer serves the next read at once; the entry owns every copy.
//
// A take never reads beyond the record it is given: a record whose reported size exceeds
// the read buffer, a header record too short for its chunk-size table (84 + 2N bytes), a
// status record without a byte and a data record shorter than its chunk-size entry all
// fail the take, like a copy that finds no memory.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "desktop.hpp"
#include "ozcore/picture_header.hpp"

namespace oz::conduit {

constexpr int32_t kTakeFailed = 0x100C;
// The camera application's creator identifier: its picture database carries it.
constexpr std::array<char, 4> kCameraCreator{{'V', 'O', 'Z', 'A'}};

class HandheldPicture {
 public:
  // `biasMinutes`: the time-zone bias in force, for the capture file time.
  explicit HandheldPicture(std::optional<int32_t> biasMinutes) : biasMinutes_(biasMinutes) {}

  int32_t takeHeaderRecord(const ozhost::RecordDescriptor& record);
  int32_t takeNameRecord(const ozhost::RecordDescriptor& record);
  int32_t takeStatusRecord(const ozhost::RecordDescriptor& record);
  int32_t takeFourthRecord(const ozhost::RecordDescriptor& record);
  int32_t takeDataRecord(const ozhost::RecordDescriptor& record);

  // Header record bytes 2 to 82, then 0 and 1.
  oz::PictureHeader pictureHeader() const;
  uint16_t chunkCount() const { return chunkCount_; }
  // Chunk k: its bytes and the size its chunk-size entry gives.
  const uint8_t* chunkData(std::size_t k) const { return chunks_[k].data(); }
  uint32_t chunkSize(std::size_t k) const { return chunkSizes_[k]; }
  std::size_t chunksTaken() const { return chunks_.size(); }
  const std::vector<uint32_t>& identifiers() const { return identifiers_; }
  // The name as the file system takes it (file_names.hpp).
  const std::string& name() const { return name_; }
  uint8_t status() const { return status_; }
  bool hasHeader() const { return !header_.empty(); }
  uint16_t width() const { return width_; }
  uint16_t height() const { return height_; }
  // Empty when the capture bytes are not a valid date.
  std::optional<uint64_t> captureFileTime() const { return captureFileTime_; }
  // The seven capture bytes (month first), for the tests of earlier stamps.
  const uint8_t* captureBytes() const { return header_.data() + oz::record_offset::kCaptureTime; }

 private:
  std::optional<int32_t> biasMinutes_;
  std::vector<uint8_t> header_;
  uint16_t chunkCount_ = 0;
  std::vector<uint32_t> chunkSizes_;
  std::vector<std::vector<uint8_t>> chunks_;
  std::vector<uint32_t> identifiers_;
  std::string name_;
  uint8_t status_ = 0;
  uint16_t width_ = 0;
  uint16_t height_ = 0;
  std::optional<uint64_t> captureFileTime_;
};

}  // namespace oz::conduit
