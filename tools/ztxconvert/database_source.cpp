/*
 * Lists the picture groups of a picture database and later reads one of them into a SourcePicture.
 * Both passes parse the file afresh, serve it as a handheld session and use the same group reader;
 * only the path and the group's first record number link them. A database that cannot be parsed or
 * opened is still listed as one entry, so that the reading pass can report why.
 */
#include "database_source.hpp"

#include <cstdio>
#include <memory>
#include <optional>

#include "handheld_picture.hpp"
#include "handheld_sync_manager.hpp"
#include "ozcore/output_name.hpp"
#include "palm_database.hpp"
#include "picture_group_reader.hpp"

namespace ztxconvert {

namespace {

// The database served as the handheld the conduit reads, opened, with its record count.
class OpenedHandheld {
 public:
  // Members are initialised in declaration order, so name_ must stay declared before session_: it
  // copies the name before the database is moved away.
  explicit OpenedHandheld(oz::palmdb::Database database)
      : name_(database.name), session_(std::move(database)), sync_(session_) {}
  // Empty on success, otherwise why the database cannot be walked.
  std::string open() {
    if (sync_.openDatabase(name_.c_str(), &handle_) != 0 || sync_.recordCount(handle_, &count_) != 0)
      return "the database cannot be opened";
    // Made only once the database is open, so reader() may be called only after open() has
    // returned an empty string.
    reader_ = std::make_unique<oz::conduit::PictureGroupReader>(sync_, handle_);
    return {};
  }
  uint16_t recordCount() const { return count_; }
  oz::conduit::PictureGroupReader& reader() { return *reader_; }

 private:
  std::string name_;
  oz::hostsim::HandheldSession session_;
  oz::hostsim::HandheldSyncManager sync_;
  uint8_t handle_ = 0;
  uint16_t count_ = 0;
  std::unique_ptr<oz::conduit::PictureGroupReader> reader_;
};

// A group without a name is shown by its first record, as in "a.pdb (record 8)".
std::string groupLabel(const std::string& path, uint32_t first, const std::string& name) {
  return path + " (" + (name.empty() ? "record " + std::to_string(first) : name) + ")";
}

std::string damage(uint32_t first, const oz::conduit::HandheldPicture& picture, bool dataRecords) {
  const std::string where = "the picture group at record " + std::to_string(first);
  if (dataRecords)
    return where + " is damaged: one of its " + std::to_string(picture.chunkCount()) +
           " data records is missing or shorter than its header says";
  if (!picture.hasHeader())
    return where + " is damaged: its header record is missing or too short for its chunk-size table";
  return where + " is damaged: its name or status record is missing or empty";
}

}  // namespace

bool isPictureDatabaseFile(const std::string& path) {
  uint8_t header[oz::palmdb::kHeaderSize];
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  // A file shorter than a header leaves the rest of the buffer unset, so the number of bytes read
  // goes along to the check.
  const std::size_t got = std::fread(header, 1, sizeof header, file);
  std::fclose(file);
  return oz::palmdb::hasCreator(header, got, oz::conduit::kCameraCreator);
}

std::vector<PictureRef> databasePictures(const std::string& path) {
  std::vector<PictureRef> pictures;
  oz::palmdb::ParseResult read = oz::palmdb::readDatabaseFile(path);
  if (!read.database) return {PictureRef{path, SourceKind::PictureDatabase, 0, path}};  // reading says why
  OpenedHandheld handheld(std::move(*read.database));
  if (!handheld.open().empty()) return {PictureRef{path, SourceKind::PictureDatabase, 0, path}};
  for (uint32_t first = 0; first < handheld.recordCount();) {
    oz::conduit::HandheldPicture picture(std::nullopt);
    const int32_t result = handheld.reader().readHead(first, picture);
    // A group that reads well but has status 0 is left out; one that fails is listed whatever its
    // status, so the failure gets reported.
    if (result != 0 || picture.status() != 0)
      pictures.push_back(PictureRef{path, SourceKind::PictureDatabase, first, groupLabel(path, first, picture.name())});
    // Without the header the chunk count is unknown, and so is where the next group starts.
    if (result != 0 && !picture.hasHeader()) break;
    // A group takes its chunks plus 4 records: with 3 chunks at record 0, the next begins at 7.
    first += picture.chunkCount() + 4u;
  }
  return pictures;
}

ReadOutcome readDatabasePicture(const PictureRef& ref, SourcePicture* picture) {
  ReadOutcome outcome;
  oz::palmdb::ParseResult read = oz::palmdb::readDatabaseFile(ref.path);
  if (!read.database) {
    outcome.reason = "not a picture database we can read: " + read.problem;
    return outcome;
  }
  OpenedHandheld handheld(std::move(*read.database));
  outcome.reason = handheld.open();
  if (!outcome.reason.empty()) return outcome;
  if (handheld.recordCount() == 0) {
    outcome.reason = "the picture database holds no pictures";
    return outcome;
  }
  oz::conduit::HandheldPicture group(std::nullopt);
  if (handheld.reader().readHead(ref.entry, group) != 0) {
    outcome.reason = damage(ref.entry, group, false);
    return outcome;
  }
  if (handheld.reader().readData(ref.entry, group) != 0) {
    outcome.reason = damage(ref.entry, group, true);
    return outcome;
  }
  // The conduit hands the library chunk k's first chunk-size bytes; so does the batch.
  picture->baseName = oz::outputBaseName(group.name());
  picture->header = group.pictureHeader();
  // The picture belongs to the caller and may hold earlier content, which the appends below would
  // extend.
  picture->data.clear();
  picture->chunkSizes.clear();
  for (std::size_t k = 0; k < group.chunkCount(); ++k) {
    picture->data.insert(picture->data.end(), group.chunkData(k), group.chunkData(k) + group.chunkSize(k));
    // Sizes run parallel to the joined data: chunks of 100 and 50 bytes give 150 bytes and the
    // sizes 100, 50, from which the boundaries can be found again.
    picture->chunkSizes.push_back(group.chunkSize(k));
  }
  outcome.read = true;
  return outcome;
}

}  // namespace ztxconvert
