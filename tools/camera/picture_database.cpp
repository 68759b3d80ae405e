/*
 * Lays pictures out as groups of records in an in-memory Palm database. appendPictureGroup drives
 * the work: it splits the compressed data into sizes, builds the header record from them, then
 * appends the records in the fixed order header, name, status, fourth record, data. The sizes
 * written in the header's table are the same ones that later cut the data, so the two agree.
 * Identifiers come from the seed kept in the database itself, so groups appended one after another
 * continue one sequence.
 */
#include "picture_database.hpp"

#include <algorithm>
#include <cstring>

#include "synthetic_photo.hpp"

namespace oz::camera {

namespace {

constexpr uint32_t kFirstUniqueId = 0x400001;
constexpr std::size_t kFourthRecordBytes = 4;

void putLe16(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}

// Raises a lower seed to the first identifier, so a database not made by newPictureDatabase also
// works; then hands out 0x400001, 0x400002 and so on.
uint32_t nextUniqueId(palmdb::Database& database) {
  if (database.uniqueIdSeed < kFirstUniqueId) database.uniqueIdSeed = kFirstUniqueId;
  return database.uniqueIdSeed++;
}

void appendRecord(palmdb::Database& database, std::vector<uint8_t> data) {
  palmdb::Record record;
  record.uniqueId = nextUniqueId(database);
  record.data = std::move(data);
  database.records.push_back(std::move(record));
}

}  // namespace

palmdb::Database newPictureDatabase(const std::string& name) {
  palmdb::Database database;
  database.name = name;
  database.type = kPictureDatabaseType;
  database.creator = kCameraCreator;
  database.version = 1;
  database.appInfo.assign(kCategoryBlockSize, 0);
  // Copies the seven letters without a terminator; the zero fill above supplies it.
  std::memcpy(database.appInfo.data() + 2, "Unfiled", 7);
  database.uniqueIdSeed = kFirstUniqueId;
  return database;
}

std::vector<uint16_t> handheldChunkSizes(std::size_t dataBytes) {
  std::vector<uint16_t> sizes;
  // 20000 bytes give 9600, 9600 and 800. Subtracting the smaller value keeps the unsigned
  // remainder from wrapping below zero.
  for (std::size_t left = dataBytes; left > 0; left -= std::min(left, kHandheldRecordBytes))
    sizes.push_back(uint16_t(std::min(left, kHandheldRecordBytes)));
  return sizes;
}

std::vector<uint8_t> handheldHeaderRecord(const PictureInfo& info, const EncodedMosaic& encoded,
                                          const std::vector<uint16_t>& chunks) {
  // Passes no chunks because buildHeaderRecord refuses more than kMaxChunks; the count and a table
  // of the needed length are written below instead.
  const HeaderRecord prefix = buildHeaderRecord(info, encoded.segmentBytes, {}, 0);
  std::vector<uint8_t> record(prefix.begin(), prefix.begin() + record_offset::kChunkSizes);
  if (chunks.size() > 0xFFFF) throw ZtxError("more than 65535 data records in one picture");
  putLe16(record.data() + record_offset::kChunkCount, uint32_t(chunks.size()));
  record.resize(record_offset::kChunkSizes + 2 * chunks.size());
  for (std::size_t k = 0; k < chunks.size(); ++k)
    putLe16(record.data() + record_offset::kChunkSizes + 2 * k, chunks[k]);
  // With 84 bytes before the table, 4758 entries fill the record exactly; one more is refused.
  if (record.size() > kHandheldRecordBytes) throw ZtxError("the chunk-size table does not fit a handheld record");
  return record;
}

void appendPictureGroup(palmdb::Database& database, const PictureGroup& group) {
  const std::vector<uint16_t> chunks = handheldChunkSizes(group.encoded.data.size());
  // The header is built before anything is appended, so a ZtxError from it leaves the database
  // unchanged.
  appendRecord(database, handheldHeaderRecord(group.info, group.encoded, chunks));
  std::vector<uint8_t> name(group.name.begin(), group.name.end());
  name.push_back(0);
  appendRecord(database, std::move(name));
  appendRecord(database, {group.status});
  appendRecord(database, std::vector<uint8_t>(kFourthRecordBytes, 0));
  std::size_t at = 0;
  for (const uint16_t size : chunks) {
    const auto begin = group.encoded.data.begin() + std::ptrdiff_t(at);
    appendRecord(database, std::vector<uint8_t>(begin, begin + size));
    at += size;
  }
}

PictureGroup syntheticPictureGroup(const std::string& name, uint16_t width, uint16_t height, uint32_t seed,
                                   const CaptureTime& time) {
  PictureGroup group;
  group.name = name;
  group.info.width = width;
  group.info.height = height;
  group.info.captureTime = time;
  const std::vector<uint8_t> photo = syntheticPhoto(width, height, seed);
  const std::vector<uint8_t> mosaic = sampleMosaic(photo.data(), width, height);
  group.encoded = encodeMosaic(mosaic.data(), width, height);
  return group;
}

}  // namespace oz::camera
