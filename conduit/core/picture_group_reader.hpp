// Reading one picture group's records through the Sync Manager into a HandheldPicture:
// the one way every reader of the camera's database takes its pictures (the sync run,
// and ztxconvert reading a database file). One 9600-byte buffer, zeroed once, serves
// every read; each take copies what it needs out of it.
//
// Results: 0; for the header record's read, the Sync Manager's own code; for every other
// failure (a read, or a take that refuses the record), 0x1010.
#pragma once

#include <cstdint>
#include <vector>

#include "desktop.hpp"
#include "handheld_picture.hpp"

namespace oz::conduit {

constexpr int32_t kGroupRecordFailed = 0x1010;

class PictureGroupReader {
 public:
  // Throws std::bad_alloc when there is no memory for the buffer.
  PictureGroupReader(SyncManager& sync, uint8_t handle);

  // Header, name and status records of the group that starts at record `first`.
  int32_t readHead(uint32_t first, HandheldPicture& picture);
  // The fourth record, for its identifier.
  int32_t readFourth(uint32_t first, HandheldPicture& picture);
  // The N data records, in order.
  int32_t readData(uint32_t first, HandheldPicture& picture);

 private:
  int32_t read(uint32_t index);

  SyncManager& sync_;
  uint8_t handle_;
  std::vector<uint8_t> buffer_;
  ozhost::RecordDescriptor record_{};
};

}  // namespace oz::conduit
