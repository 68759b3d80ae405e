// Reading a saved picture file: the record, the skipped block, the data, each checked
// against the file's size before anything is read or allocated.
#include "picture_file.hpp"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>

#include "messages.hpp"
#include "oz/platform.hpp"
#include "ozcore/picture_header.hpp"
#include "text_case.hpp"

namespace oz::converter {

namespace {

struct FileCloser {
  // unique_ptr calls its deleter only for a non-null pointer, so fclose is not reached after a
  // failed open.
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// Builds a fresh result, so a failure carries a zeroed record and no data, even when part of the
// file had already been read.
ReadResult failure(ReadOutcome outcome, ReadProblem problem, std::string reason) {
  ReadResult result;
  result.outcome = outcome;
  result.problem = problem;
  result.reason = std::move(reason);
  return result;
}

ReadResult cannotOpen(ReadProblem problem, std::string reason) {
  return failure(ReadOutcome::CannotOpen, problem, std::move(reason));
}

ReadResult cannotRead(ReadProblem problem, std::string reason) {
  return failure(ReadOutcome::CannotRead, problem, std::move(reason));
}

}  // namespace

ReadResult readPictureFile(const std::filesystem::path& path) {
  // Looked up first: opening a pipe would wait for a writer, and a folder opens on some
  // systems and then fails to read.
  std::error_code error;
  // The overload with an error code reports trouble through the status instead of throwing. A
  // lookup that fails for another cause, such as a denied folder, gives a status that does not
  // count as existing, and so ends as NotFound.
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  if (!std::filesystem::exists(status)) return cannotOpen(ReadProblem::NotFound, "the file does not exist");
  if (!std::filesystem::is_regular_file(status)) return cannotOpen(ReadProblem::NotAFile, "it is not a file");

  FileHandle file(platform::openForReading(path));
  if (!file) return cannotOpen(ReadProblem::OpenFailed, "the file cannot be opened");

  // Starting from -1 lets one test below catch both a failed seek and a failed ftell, which
  // returns -1 too.
  long size = -1;
  if (std::fseek(file.get(), 0, SEEK_END) == 0) size = std::ftell(file.get());
  if (size < 0 || std::fseek(file.get(), 0, SEEK_SET) != 0)
    return cannotRead(ReadProblem::SizeUnknown, "the size of the file cannot be found");
  const uint64_t fileBytes = uint64_t(size);
  // This must come before the subtraction further down: the sizes are unsigned, and a shorter file
  // would wrap round to a huge remainder.
  if (fileBytes < kHeaderRecordSize)
    return cannotRead(ReadProblem::TooShort, "not a camera picture: the file has " + std::to_string(fileBytes) +
                                                 " bytes, fewer than the 196 of a header record");

  ReadResult result;
  HeaderRecord& record = result.picture.headerRecord;
  if (std::fread(record.data(), 1, record.size(), file.get()) != record.size())
    return cannotRead(ReadProblem::ReadFailed, "reading the header record failed");

  // Both the count and the sizes come from the file, so the total is worked out from the record
  // alone and compared with the real size before memory is taken for it.
  const std::optional<uint64_t> chunkBytes = chunkTotal(record);
  if (!chunkBytes)
    return cannotRead(ReadProblem::TooManyChunks, "not a camera picture: its header record announces " +
                                                      std::to_string(chunkCount(record)) +
                                                      " chunks, more than the 56 it has room for");
  const uint64_t skipped = readLe16(record.data() + record_offset::kSkippedLength);
  const uint64_t afterRecord = fileBytes - kHeaderRecordSize;
  // Checked before the skipped length is subtracted, again so that the unsigned result cannot
  // wrap. For a file of 1196 bytes, 1000 follow the record; with a skipped block of 100, 900 are
  // left, and chunks adding up to 901 are refused while 900 are accepted.
  if (skipped > afterRecord)
    return cannotRead(ReadProblem::SkippedBlockTooLong, "not a camera picture: the block to skip (" +
                                                            std::to_string(skipped) + " bytes) is longer than the " +
                                                            std::to_string(afterRecord) +
                                                            " bytes after the header record");
  const uint64_t dataBytes = afterRecord - skipped;
  if (*chunkBytes > dataBytes)
    return cannotRead(ReadProblem::ChunksBeyondData, "the file is cut short: its chunks add up to " +
                                                         std::to_string(*chunkBytes) + " bytes, but it holds " +
                                                         std::to_string(dataBytes) + " bytes of picture data");

  // Only what the chunks use is read: the record bounds it (56 chunks of 64 KiB at most),
  // whatever the size of the file, so a huge file costs no more memory than a real one.
  try {
    result.picture.data.resize(std::size_t(*chunkBytes));
  } catch (const std::exception&) {
    // Running out of memory becomes an ordinary failure result, so callers need no handler for
    // this allocation.
    return cannotRead(ReadProblem::NoMemory, "there is not enough memory for the picture data");
  }
  // The position is just after the record, so the skip is relative to it. A record with zero
  // chunks asks for zero bytes, which matches what fread returns, and the read succeeds with empty
  // data.
  if (std::fseek(file.get(), long(skipped), SEEK_CUR) != 0 ||
      std::fread(result.picture.data.data(), 1, result.picture.data.size(), file.get()) != result.picture.data.size())
    return cannotRead(ReadProblem::ReadFailed, "reading the picture data failed");
  return result;
}

uint32_t chunkCount(const HeaderRecord& record) { return readLe16(record.data() + record_offset::kChunkCount); }

uint32_t chunkSize(const HeaderRecord& record, uint32_t k) {
  // Keeps the two-byte read inside the record. An index from the announced count up to 55 is not
  // refused: it returns whatever the record holds there.
  if (k >= kMaxChunks) return 0;
  return readLe16(record.data() + record_offset::kChunkSizes + 2 * std::size_t(k));
}

std::optional<uint64_t> chunkTotal(const HeaderRecord& record) {
  const uint32_t count = chunkCount(record);
  // The count is checked before the loop, since chunkSize gives 0 past the table and the sum would
  // look valid. With at most 56 sizes of 65535 the total stays at or below 3669960.
  if (count > kMaxChunks) return std::nullopt;
  uint64_t total = 0;
  for (uint32_t k = 0; k < count; ++k) total += chunkSize(record, k);
  return total;
}

// A separate step from reading: readPictureFile does not call it, so a file can read well and
// still be turned down here. The chunk count is tested first because the last comparison needs the
// total.
std::string headerRecordProblem(const HeaderRecord& record) {
  const std::optional<uint64_t> chunkBytes = chunkTotal(record);
  if (!chunkBytes)
    return "its header record announces " + std::to_string(chunkCount(record)) +
           " chunks, more than the 56 it has room for";
  // The picture header lies inside the record, so each field's place is the sum of two offsets.
  const uint32_t width = readLe16(record.data() + record_offset::kPictureHeader + header_offset::kWidth);
  const uint32_t height = readLe16(record.data() + record_offset::kPictureHeader + header_offset::kHeight);
  if (width == 0 || height == 0)
    return "its header record gives a size of " + std::to_string(width) + " x " + std::to_string(height) + " pixels";
  const uint64_t announced = segmentLengths(record.data() + record_offset::kPictureHeader).total();
  if (announced != *chunkBytes)
    return "its chunks add up to " + std::to_string(*chunkBytes) + " bytes, but its picture header announces " +
           std::to_string(announced);
  return "";
}

// Only the path is put in upper case during the search, so the text sought must be written in
// capitals; "img.ztx.bak" matches as well.
bool isPictureFilePath(const std::string& path) { return containsUpperCased(path, std::string(".ZTX")); }

bool isPictureFilePath(const std::wstring& path) { return containsUpperCased(path, std::wstring(L".ZTX")); }

ReadResult ReadPictureFile(const std::string& path, UserNotifier& notifier) {
  // The user is told only which file failed; the detailed reason stays in the result for the
  // caller.
  ReadResult result = readPictureFile(std::filesystem::path(path));
  if (result.outcome == ReadOutcome::CannotOpen)
    notifier.tell(formatMessage(message::kCannotOpenFile, {path}));
  else if (result.outcome == ReadOutcome::CannotRead)
    notifier.tell(formatMessage(message::kCannotReadFile, {path}));
  return result;
}

}  // namespace oz::converter
