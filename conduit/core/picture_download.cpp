/*
 * Walks the database group by group and hands each new picture to the image library in chunks.
 * run() wraps download(), which opens the database and calls handleGroup() with a shared index
 * until the record count is reached; handleGroup() reads the records, checks the space and calls
 * convert(). Identifiers of converted pictures gather in deletionList_ and are used only once the
 * whole walk has succeeded. A non-zero result from a group goes straight back to run(), past the
 * deletions.
 */
#include "picture_download.hpp"

#include <memory>
#include <new>

#include "ozcore/already_downloaded.hpp"
#include "ozcore/output_name.hpp"

namespace oz::conduit {

// No separator is added, so `folder` must already end in one: "D:\Pics\" with base name "A" and
// JPEG gives "D:\Pics\A.JPG".
std::string libraryOutputPath(const std::string& folder, const std::string& name, bool jpeg) {
  return folder + oz::outputBaseName(name) + (jpeg ? ".JPG" : ".BMP");
}

bool isAlreadyDownloaded(const HandheldPicture& picture, const std::string& saveFolder, bool jpeg, Desktop& desktop,
                         const TimeZoneRules& zone) {
  const std::optional<uint64_t> stamp =
      desktop.lastWriteTimeOfWritableFile(libraryOutputPath(saveFolder, picture.name(), jpeg));
  return stamp && oz::stampShowsCapture(*stamp, picture.captureBytes(), zone);
}

int32_t PictureDownload::run() {
  converted_ = false;
  const int32_t result = download();
  // Reached after a failed download() too, so pictures saved before an error can still be shown.
  if (settings_.readOpenDownloadFolder() && converted_) desktop_.openFolderInBrowser(settings_.readSaveFolder());
  return result;
}

int32_t PictureDownload::download() {
  if (const int32_t result = sync_.openDatabase(databaseName_, &handle_)) return result;
  if (const int32_t result = sync_.recordCount(handle_, &recordCount_)) return result;

  std::unique_ptr<PictureGroupReader> reader;
  std::vector<uint8_t> appInfo;
  try {
    reader = std::make_unique<PictureGroupReader>(sync_, handle_);
    appInfo.assign(ozhost::kAppInfoBufferSize, 0);
  } catch (const std::bad_alloc&) {
    return run_result::kNoAppInfoMemory;
  }
  ozhost::AppInfoDescriptor appInfoDescriptor{};
  appInfoDescriptor.bufferSize = ozhost::kAppInfoBufferSize;
  appInfoDescriptor.buffer = appInfo.data();
  if (const int32_t result = sync_.readAppInfo(handle_, appInfoDescriptor)) return result;

  zone_ = desktop_.timeZone();
  // handleGroup() moves the index itself, by at least 4 on success, so the loop ends. A group at 0
  // with 3 chunks moves it to 7.
  for (uint32_t index = 0; index < recordCount_;) {
    if (const int32_t result = handleGroup(*reader, index)) return result;
  }

  if (settings_.readDeleteAfterDownload()) {
    for (const uint32_t id : deletionList_) {
      ozhost::RecordDescriptor descriptor{};
      descriptor.handle = handle_;
      descriptor.uniqueId = id;
      // A refused delete stops the remaining ones, but the database is still closed and the run
      // reports success.
      if (sync_.deleteRecord(descriptor) != 0) break;
    }
  }
  sync_.finishDatabase(handle_);
  sync_.closeDatabase(handle_);
  return run_result::kSuccess;
}

int32_t PictureDownload::handleGroup(PictureGroupReader& reader, uint32_t& index) {
  HandheldPicture picture(zone_.biasMinutes);
  if (const int32_t result = reader.readHead(index, picture)) return result;

  const uint32_t groupEnd = index + picture.chunkCount() + 4;
  if (picture.status() == 0 ||
      isAlreadyDownloaded(picture, settings_.readSaveFolder(), settings_.pictureTypeIsJpeg(), desktop_, zone_)) {
    index = groupEnd;
    return run_result::kSuccess;
  }
  // The fourth record serves only the deletion list, so it is not read when nothing will be
  // deleted.
  if (settings_.readDeleteAfterDownload()) {
    if (const int32_t result = reader.readFourth(index, picture)) return result;
  }
  if (const int32_t result = reader.readData(index, picture)) return result;
  if (!enoughDiskSpace(picture)) return run_result::kDiskFull;

  // converted_ speaks for the whole run and is set once a conversion is attempted;
  // pictureConverted speaks for this picture alone and decides whether its records may be deleted.
  converted_ = true;
  bool pictureConverted = false;
  if (const int32_t result = convert(picture, pictureConverted)) return result;
  if (pictureConverted && settings_.readDeleteAfterDownload()) {
    try {
      deletionList_.insert(deletionList_.end(), picture.identifiers().begin(), picture.identifiers().end());
    } catch (const std::bad_alloc&) {
      return run_result::kRecordFailed;
    }
  }
  index = groupEnd;
  return run_result::kSuccess;
}

bool PictureDownload::enoughDiskSpace(const HandheldPicture& picture) {
  const bool jpeg = settings_.pictureTypeIsJpeg();
  const std::string folder = settings_.readSaveFolder();
  // Widened before multiplying, because 65535 x 65535 x 3 does not fit in 32 bits. A 640 x 480
  // picture gives 921600, so 460800 bytes for JPEG or 921700 for BMP.
  int64_t need = int64_t(picture.width()) * picture.height() * 3;
  need = jpeg ? need / 2 : need + 100;
  const std::optional<uint64_t> available = desktop_.freeBytes(folder);
  // A volume that cannot tell its free space is tried; the library reports a write that fails.
  return !available || *available >= uint64_t(need);
}

int32_t PictureDownload::convert(const HandheldPicture& picture, bool& pictureConverted) {
  pictureConverted = false;
  const std::string folder = settings_.readSaveFolder();
  const uint32_t type = settings_.pictureTypeIsJpeg() ? 2 : 0;
  const oz::PictureHeader header = picture.pictureHeader();
  // A picture the library will not begin stays on the handheld; the run goes on.
  if (library_.open(picture.name().c_str(), folder.c_str(), type, header.data()) != 0) return run_result::kSuccess;
  int32_t result = run_result::kSuccess;
  for (std::size_t k = 0; k < picture.chunkCount(); ++k) {
    if (library_.addChunk(picture.chunkData(k), picture.chunkSize(k)) != 0) {
      result = run_result::kChunkRefused;
      break;
    }
  }
  // Runs after a refused chunk as well, since the picture was opened; a failure here replaces
  // kChunkRefused.
  if (library_.close() != 0) result = run_result::kDiskFull;
  pictureConverted = result == run_result::kSuccess;
  return result;
}

}  // namespace oz::conduit
