/*
 * Prepares what the conduit tests feed in and the reference they compare with. ScratchDesktop
 * answers profile and free-space queries from its own members, so a test fills these first and
 * reads the recorded file names afterwards. pictureDatabase lays out picture groups as records,
 * and referenceConversion later walks one group's records straight through the picture converter.
 */
#include "conduit_harness.hpp"

#include <cstring>
#include <stdexcept>
#include <system_error>

#include "oz/platform.hpp"
#include "ozcore/picture_header.hpp"
#include "ozimage/picture_converter.hpp"
#include "picture_database.hpp"
#include "picture_download.hpp"

namespace oz::conduit::test {

namespace fs = std::filesystem;

// The file name is only recorded; values from different files share one map. A stored empty value
// is returned as it is, since the fallback covers a missing section or key alone.
std::string ScratchDesktop::readProfileString(const std::string& file, const std::string& section,
                                              const std::string& key, const std::string& fallback) {
  profileFiles.push_back(file);
  auto s = profile.find(section);
  if (s == profile.end()) return fallback;
  auto k = s->second.find(key);
  return k == s->second.end() ? fallback : k->second;
}

bool ScratchDesktop::writeProfileString(const std::string& file, const std::string& section, const std::string& key,
                                        const std::string& value) {
  profileFiles.push_back(file);
  profile[section][key] = value;
  return true;
}

std::optional<uint64_t> ScratchDesktop::freeBytes(const std::string&) {
  // With two answers, the first three calls use indexes 0, 1 and 1.
  const std::size_t at = std::min(freeSpaceQueries++, freeSpace.size() - 1);
  return freeSpace[at];
}

palmdb::Database pictureDatabase(const std::vector<PictureOnHandheld>& pictures, const std::string& name) {
  palmdb::Database database = camera::newPictureDatabase(name);
  uint32_t seed = 1;
  for (const PictureOnHandheld& wanted : pictures) {
    // The seed is read here before seed++ below, so the first picture gets second 13 and seed 1,
    // the next 14 and 2.
    camera::CaptureTime time{2001, 5, 20, 10, 11, uint8_t(12 + seed)};
    camera::PictureGroup group = camera::syntheticPictureGroup(wanted.name, wanted.width, wanted.height, seed++, time);
    group.status = wanted.status;
    camera::appendPictureGroup(database, group);
  }
  return database;
}

std::vector<uint8_t> syncRequest(int32_t action, const std::string& user, const std::string& userFolder,
                                 const char* databaseName) {
  // The zero fill matters because the copies below take the characters without a terminator.
  std::vector<uint8_t> request(kSyncRequestSize, 0);
  std::memcpy(request.data() + sync_request::kAction, &action, sizeof action);
  std::memcpy(request.data() + sync_request::kUserFolder, userFolder.data(),
              std::min<std::size_t>(userFolder.size(), 511));
  std::memcpy(request.data() + sync_request::kUserName, user.data(), std::min<std::size_t>(user.size(), 255));
  // Stores the pointer itself, not the characters it points to.
  std::memcpy(request.data() + sync_request::kDatabaseName, &databaseName, sizeof databaseName);
  return request;
}

std::vector<uint8_t> referenceConversion(const palmdb::Database& database, std::size_t first, bool jpeg,
                                         const std::string& folder) {
  const std::vector<uint8_t>& header = database.records.at(first).data;
  const uint32_t chunks = oz::readLe16(header.data());
  const oz::PictureHeader pictureHeader =
      oz::pictureHeaderFromRecord(header.data(), header.size(), oz::kHandheldHeaderBytes);
  oz::PictureConverter library;
  if (library.open("reference", folder.c_str(), jpeg ? 2 : 0, pictureHeader.data()) != 0)
    throw std::runtime_error("reference open failed");
  for (uint32_t k = 0; k < chunks; ++k) {
    // Chunk data starts four records after the header: with first 0 and 3 chunks, records 4, 5 and
    // 6 are read.
    const std::vector<uint8_t>& data = database.records.at(first + 4 + k).data;
    const uint32_t size = oz::readLe16(header.data() + oz::record_offset::kChunkSizes + 2 * k);
    if (library.addChunk(data.data(), size) != 0) throw std::runtime_error("reference chunk failed");
  }
  // The file is read back only once close has succeeded.
  if (library.close(nullptr, 0) != 0) throw std::runtime_error("reference close failed");
  const std::string path = library.workingPath();
  std::vector<uint8_t> bytes = oz::test::readFile(path);
  fs::remove(path);
  return bytes;
}

}  // namespace oz::conduit::test
