// One HotSync run of the conduit: the walk over the camera's picture groups, the
// already-downloaded test, the disk-space check, the conversion of each new picture
// through the image library, the deletion of converted pictures and the opening of the
// folder. Everything the run needs from outside comes through the interfaces it is given;
// every setting is read at the moment it is needed.
//
// Result codes are those of the host's error space: 0, the conduit's own codes below, or
// a Sync Manager code handed on unchanged (open, record count, application information,
// header record read). Every error ends the run at once; the pictures converted before it
// stay, and nothing is deleted from the handheld.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "conduit_settings.hpp"
#include "desktop.hpp"
#include "handheld_picture.hpp"
#include "image_calls.hpp"
#include "picture_group_reader.hpp"

namespace oz::conduit {

namespace run_result {
constexpr int32_t kSuccess = 0;
constexpr int32_t kNoRun = -1;
constexpr int32_t kDiskFull = 0x1007;  // also: the image library could not finish a picture
constexpr int32_t kNoAppInfoMemory = 0x100A;
constexpr int32_t kChunkRefused = 0x100C;
constexpr int32_t kRecordFailed = kGroupRecordFailed;
}  // namespace run_result

constexpr std::size_t kSyncRequestSize = 1198;
namespace sync_request {
constexpr std::size_t kAction = 0;
constexpr std::size_t kUserFolder = 4;
constexpr std::size_t kUserName = 516;
constexpr std::size_t kDatabaseName = 772;  // the address of the database's name
}  // namespace sync_request
constexpr int32_t kActionDoNothing = 6;

// The already-downloaded test: the file the library would write for this picture exists,
// can be opened for writing, and carries a stamp of this picture (the one rule of
// ozcore/already_downloaded.hpp).
bool isAlreadyDownloaded(const HandheldPicture& picture, const std::string& saveFolder, bool jpeg, Desktop& desktop,
                         const TimeZoneRules& zone);

// The name of the file the library writes for `name` in `folder` when that name is free.
std::string libraryOutputPath(const std::string& folder, const std::string& name, bool jpeg);

class PictureDownload {
 public:
  // `databaseName` as the host gave it (the Sync Manager judges a null one).
  PictureDownload(const char* databaseName, SyncManager& sync, ConduitSettings& settings, Desktop& desktop,
                  converter::ImageCalls& library)
      : databaseName_(databaseName), sync_(sync), settings_(settings), desktop_(desktop), library_(library) {}

  int32_t run();

  const std::vector<uint32_t>& deletionList() const { return deletionList_; }
  bool converted() const { return converted_; }

 private:
  int32_t download();
  int32_t handleGroup(PictureGroupReader& reader, uint32_t& index);
  int32_t convert(const HandheldPicture& picture, bool& pictureConverted);
  bool enoughDiskSpace(const HandheldPicture& picture);

  const char* databaseName_;
  SyncManager& sync_;
  ConduitSettings& settings_;
  Desktop& desktop_;
  converter::ImageCalls& library_;

  uint8_t handle_ = 0;
  uint16_t recordCount_ = 0;
  std::vector<uint32_t> deletionList_;
  bool converted_ = false;
  TimeZoneRules zone_;
};

}  // namespace oz::conduit
