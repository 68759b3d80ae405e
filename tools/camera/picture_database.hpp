// The camera's picture database as the handheld keeps it: every picture a group of
// records (header, name, status, a fourth record, the compressed data in records of at
// most 9600 bytes), creator "VOZA", with the standard category block as application
// information. Tests, the benchmarks, the samples and `ztxmake --database` make their
// handhelds with it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "handheld_picture.hpp"
#include "mosaic_encoder.hpp"
#include "palm_database.hpp"
#include "ztx_file.hpp"

namespace oz::camera {

using conduit::kCameraCreator;
constexpr palmdb::FourCharCode kPictureDatabaseType{{'P', 'i', 'c', 't'}};
constexpr std::size_t kCategoryBlockSize = 278;

// An empty picture database named `name`, with its category block.
palmdb::Database newPictureDatabase(const std::string& name);

// The header record of a picture group: 84 bytes and the chunk-size table, one entry per
// data record.
std::vector<uint8_t> handheldHeaderRecord(const PictureInfo& info, const EncodedMosaic& encoded,
                                          const std::vector<uint16_t>& chunks);

// Data records of at most 9600 bytes, as many as the data need.
std::vector<uint16_t> handheldChunkSizes(std::size_t dataBytes);

struct PictureGroup {
  std::string name;
  uint8_t status = 1;  // 0: not to be downloaded
  PictureInfo info;
  EncodedMosaic encoded;
};

// Appends the group's N + 4 records, each with the next unique identifier of the database.
void appendPictureGroup(palmdb::Database& database, const PictureGroup& group);

// A group of a synthetic photo of the given size (tests and benchmarks).
PictureGroup syntheticPictureGroup(const std::string& name, uint16_t width, uint16_t height, uint32_t seed,
                                   const CaptureTime& time);

}  // namespace oz::camera
