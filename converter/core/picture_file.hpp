// Saved picture files (.ZTX): a 196-byte header record in the handheld's layout, a block
// of L bytes that is skipped (L at offset 14 of the record), then the compressed picture
// data, the record's N chunks back to back.
//
// ReadPictureFile reads the record and then only the data its chunks use (any excess after
// them is ignored, so memory never follows the file's size). It never reads beyond the
// 196-byte record or beyond the data it read, and it takes a file only when every chunk
// the record announces lies inside the file: a record with more than 56 chunks, an L beyond the end
// of the file, or chunk sizes adding up to more than the data all count as "cannot read".
// On either failure it has already told the user, through the caller's UserNotifier, with
// the converter's string 112 (cannot open) or 120 (cannot read) and the full path.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace oz::converter {

constexpr std::size_t kHeaderRecordSize = 196;
constexpr uint32_t kMaxChunks = 56;  // the chunk-size table ends where the record does

// The record's fields are at oz::record_offset (ozcore/picture_header.hpp).
using HeaderRecord = std::array<uint8_t, kHeaderRecordSize>;

uint32_t chunkCount(const HeaderRecord& record);
// Size of chunk k; only chunks below min(chunkCount, kMaxChunks) have one.
uint32_t chunkSize(const HeaderRecord& record, uint32_t k);
// The sum of the chunk sizes, or nothing when the record announces more than 56 chunks.
std::optional<uint64_t> chunkTotal(const HeaderRecord& record);

// Why a record that reads well still cannot be a camera's: more than 56 chunks, no
// pixels, or chunks that do not add up to the four segments its picture header announces.
// Empty for a record the camera could have written. The tools say "not a camera picture"
// with this reason before the library sees anything.
std::string headerRecordProblem(const HeaderRecord& record);

// True when the path names a saved picture file: in upper case it contains ".ZTX"
// anywhere (the folders count too).
bool isPictureFilePath(const std::string& path);
bool isPictureFilePath(const std::wstring& path);

// Where the converter tells the user of a file it cannot take: message boxes in the
// window, standard error in the command-line tools.
class UserNotifier {
 public:
  virtual ~UserNotifier() = default;
  virtual void tell(const std::string& text) = 0;
};

enum class ReadOutcome : int { Read = 0, CannotOpen = 100, CannotRead = 101 };

enum class ReadProblem {
  None,
  NotFound,             // cannot open
  NotAFile,             // cannot open: a folder, a device, a pipe
  OpenFailed,           // cannot open
  SizeUnknown,          // cannot read
  TooShort,             // cannot read: under 196 bytes
  ReadFailed,           // cannot read
  TooManyChunks,        // cannot read: N above 56
  SkippedBlockTooLong,  // cannot read: L beyond the end of the file
  ChunksBeyondData,     // cannot read: the chunks add up to more than the data
  NoMemory,             // cannot read
};

struct PictureFile {
  HeaderRecord headerRecord{};
  std::vector<uint8_t> data;  // the chunks, back to back, as they follow the skipped block
};

struct ReadResult {
  ReadOutcome outcome = ReadOutcome::Read;
  ReadProblem problem = ReadProblem::None;
  std::string reason;  // plain words for a failure, with the numbers involved
  PictureFile picture;

  bool read() const { return outcome == ReadOutcome::Read; }
  // The worker's reason code: 0, 100 or 101.
  int reasonCode() const { return int(outcome); }
};

ReadResult ReadPictureFile(const std::string& path, UserNotifier& notifier);

// The same reading without telling anybody, for callers that tell the user in their own
// words (the window's message boxes) or with paths in the system's own form.
ReadResult readPictureFile(const std::filesystem::path& path);

}  // namespace oz::converter
