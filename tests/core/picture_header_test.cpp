// Forming the picture header from the camera's header record, as each front end does.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ozcore/picture_header.hpp"

namespace {

std::vector<uint8_t> numberedRecord(std::size_t size) {
  std::vector<uint8_t> record(size);
  for (std::size_t i = 0; i < size; ++i) record[i] = uint8_t(i * 7 + 3);
  return record;
}

TEST(PictureHeader, CarriesTheRecordBytesEachFrontEndTakes) {
  struct Case {
    std::size_t recordSize;
    std::size_t carried;
    std::size_t lastCopied;  // header bytes 0 ... lastCopied - 1 come from the record
  };
  const Case cases[] = {
      {196, oz::kHandheldHeaderBytes, 81},                   // the conduit: record bytes 2 to 82
      {196, oz::kSavedFileHeaderBytes, 49},                  // saved files: record bytes 2 to 50
      {40, oz::kHandheldHeaderBytes, 38},                    // a short record: the rest is 0
      {1, oz::kHandheldHeaderBytes, 0},     {196, 200, 81},  // never over bytes 81 and 82
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> record = numberedRecord(c.recordSize);
    const oz::PictureHeader header = oz::pictureHeaderFromRecord(record.data(), record.size(), c.carried);
    for (std::size_t i = 0; i < header.size(); ++i) {
      const uint8_t expected = i < c.lastCopied ? record[i + 2] : i == 82 ? 1 : 0;
      EXPECT_EQ(header[i], expected) << "record of " << c.recordSize << ", byte " << i;
    }
  }
}

TEST(PictureHeader, FieldsSitWhereTheRecordPutsThem) {
  std::vector<uint8_t> record(196);
  record[oz::record_offset::kWidth] = 0x80;
  record[oz::record_offset::kWidth + 1] = 0x02;
  record[oz::record_offset::kSegmentLengths + 3] = 0x01;
  record[oz::record_offset::kSegmentLengths + 5] = 0x02;
  const oz::PictureHeader header = oz::pictureHeaderFromRecord(record.data(), record.size(), oz::kHandheldHeaderBytes);
  EXPECT_EQ(oz::readLe16(header.data() + oz::header_offset::kWidth), 640u);
  EXPECT_EQ(oz::segmentLengths(header.data()).bytes[1], 0x020001u);
  EXPECT_EQ(oz::segmentLengths(header.data()).total(), 0x020001u);
}

}  // namespace
