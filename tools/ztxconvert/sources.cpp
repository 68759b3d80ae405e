// Reading pictures from the kinds of source the tool knows.
#include "sources.hpp"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <utility>

#include "database_source.hpp"
#include "ozcore/output_name.hpp"
#include "picture_file.hpp"

namespace ztxconvert {

namespace {

namespace fs = std::filesystem;
namespace conv = oz::converter;

// Turns a path into pictures in three steps: recogniseSource picks a kind from the content,
// picturesOf lists that kind's pictures, and readPicture switches on the kind again to fill a
// SourcePicture. Saved picture files are read here, databases by the database_source calls. The
// header record is checked both on recognition and on reading, because a PictureRef can be made
// without recogniseSource.
class CollectingNotifier : public conv::UserNotifier {
 public:
  explicit CollectingNotifier(std::vector<std::string>& texts) : texts_(texts) {}
  void tell(const std::string& text) override { texts_.push_back(text); }

 private:
  // Refers to the caller's vector, which must outlive the notifier; readPictureFile passes its
  // outcome's messages, so the texts reach the caller even on a refusal.
  std::vector<std::string>& texts_;
};

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// Why a file that opens is not a saved picture: too short for a header record, or a
// record the camera cannot have written. Empty when it may be one.
std::string pictureFileProblem(const std::string& path) {
  std::error_code error;
  const uintmax_t size = fs::file_size(fs::path(path), error);
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  // Comes before the size is compared, since file_size returns the largest uintmax_t on an error.
  if (error || !file) return "";
  if (size < conv::kHeaderRecordSize)
    return "the file has " + std::to_string(size) + " bytes, fewer than the 196 of a header record";
  conv::HeaderRecord record{};
  if (std::fread(record.data(), 1, record.size(), file.get()) != record.size()) return "";
  return conv::headerRecordProblem(record);
}

ReadOutcome readPictureFile(const PictureRef& ref, SourcePicture* picture) {
  ReadOutcome outcome;
  CollectingNotifier notifier(outcome.messages);
  conv::ReadResult read = conv::ReadPictureFile(ref.path, notifier);
  if (!read.read()) {
    outcome.reason = read.reason;
    return outcome;
  }
  const conv::HeaderRecord& record = read.picture.headerRecord;
  // The reader takes what fits; a record no camera writes stops here, before the library.
  const std::string problem = conv::headerRecordProblem(record);
  if (!problem.empty()) {
    outcome.reason = "not a camera picture: " + problem;
    return outcome;
  }
  picture->baseName = oz::outputBaseName(ref.path);
  picture->header = conv::pictureHeaderFrom(record);
  picture->data = std::move(read.picture.data);  // a copy would fault in fresh pages for every picture
  picture->chunkSizes.clear();
  for (uint32_t k = 0; k < conv::chunkCount(record); ++k) picture->chunkSizes.push_back(conv::chunkSize(record, k));
  outcome.read = true;
  return outcome;
}

}  // namespace

Recognised recogniseSource(const std::string& path) {
  Recognised recognised;
  // Tested first: otherwise a database's opening bytes would be judged as a header record.
  if (isPictureDatabaseFile(path)) {
    recognised.kind = SourceKind::PictureDatabase;
    return recognised;
  }
  const std::string problem = pictureFileProblem(path);
  if (problem.empty())
    recognised.kind = SourceKind::PictureFile;
  else
    recognised.notAPicture = "not a camera picture: " + problem;
  return recognised;
}

std::vector<PictureRef> picturesOf(const std::string& path, SourceKind kind) {
  switch (kind) {
    case SourceKind::PictureFile: return {PictureRef{path, kind, 0, path}};
    case SourceKind::PictureDatabase: return databasePictures(path);
  }
  return {};
}

ReadOutcome readPicture(const PictureRef& ref, SourcePicture* picture) {
  switch (ref.kind) {
    case SourceKind::PictureFile: return readPictureFile(ref, picture);
    case SourceKind::PictureDatabase: return readDatabasePicture(ref, picture);
  }
  // Reached only for a value outside the enumerators; gives an unread outcome with no reason.
  return {};
}

}  // namespace ztxconvert
