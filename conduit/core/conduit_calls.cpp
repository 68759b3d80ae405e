/*
 * Runs a sync from the host's raw request record and answers the host's questions about the
 * conduit. A run copies the record, reads the action code, and either only logs the end of the run
 * or fills the user's data and hands over to PictureDownload; the result then decides the log
 * entry. The user must be filled before the settings are built, because they look the user up by
 * reference. The name and info calls share only the cutting text copy and keep no state.
 */
#include "conduit_calls.hpp"

#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "picture_download.hpp"

namespace oz::conduit {

namespace {

constexpr int32_t kInfoDisplayName = 0;
constexpr int32_t kInfoValue = 1;
constexpr int32_t kInfoDefaultAction = 2;
constexpr uint32_t kInfoValueAnswer = 0x500;
constexpr uint32_t kDefaultActionHandheldOverwritesDesktop = 2;

// A NUL-terminated text inside a fixed field of the request, never read past the field.
std::string fieldText(const uint8_t* field, std::size_t width) {
  const void* nul = std::memchr(field, 0, width);
  return std::string(reinterpret_cast<const char*>(field),
                     nul != nullptr ? std::size_t(static_cast<const uint8_t*>(nul) - field) : width);
}

// Zeroes the whole buffer first, so the last byte is still a NUL after at most size - 1 characters
// are copied: with size 5, "CamLinkCond" becomes "CamL". The test for 0 must come before the
// subtraction, which would wrap to a huge count.
void copyCut(char* buffer, std::size_t size, const char* text) {
  std::memset(buffer, 0, size);
  if (size == 0) return;
  std::strncpy(buffer, text, size - 1);
}

int32_t runDownload(const uint8_t* request, ConduitUser& user, HostServices& services) {
  // The record holds a pointer to the database name here, not the text itself, so the pointer's
  // own bytes are copied out; memcpy needs no alignment.
  const char* databaseName = nullptr;
  std::memcpy(&databaseName, request + sync_request::kDatabaseName, sizeof databaseName);
  // Each field's width is the distance to the next field's offset, so this relies on folder, user
  // name and database name following one another in the record.
  user.name = fieldText(request + sync_request::kUserName, sync_request::kDatabaseName - sync_request::kUserName);
  user.desktopFolder =
      fieldText(request + sync_request::kUserFolder, sync_request::kUserName - sync_request::kUserFolder);
  ConduitSettings settings(services.desktop, services.texts, user);
  // The nothrow form covers only the memory for the object itself. A bad_alloc from its
  // constructor, the strings or the run is caught in openConduit, and both ways end in kNoRun.
  std::unique_ptr<PictureDownload> download(
      new (std::nothrow) PictureDownload(databaseName, services.sync, settings, services.desktop, services.library));
  if (!download) return run_result::kNoRun;
  return download->run();
}

}  // namespace

int32_t openConduit(const void* hostPointer, const void* syncRequest, ConduitUser& user, HostServices& services) {
  int32_t result = run_result::kNoRun;
  if (hostPointer != nullptr && syncRequest != nullptr) {
    uint8_t request[kSyncRequestSize];
    std::memcpy(request, syncRequest, kSyncRequestSize);
    int32_t action = 0;
    std::memcpy(&action, request + sync_request::kAction, sizeof action);
    if (action == kActionDoNothing) {
      services.log.addEntry(kLogText, ozhost::kLogEntryRunFinished);
      result = run_result::kSuccess;
    } else {
      try {
        result = runDownload(request, user, services);
      } catch (const std::bad_alloc&) {
        result = run_result::kNoRun;
      }
      // Results other than success and a full disk add nothing to the log here.
      if (result == run_result::kSuccess) {
        services.log.addEntry(kLogText, ozhost::kLogEntryRunFinished);
      } else if (result == run_result::kDiskFull) {
        const std::string text = std::string(kLogText) + " : Insufficient Disk Space";
        services.log.addEntry(text, ozhost::kLogEntryDiskSpace);
        services.log.addLine(text + "\n");
      }
    }
  }
  services.texts.release();
  return result;
}

int32_t getConduitName(char* buffer, int32_t size) {
  if (buffer == nullptr) return 0;
  // Only the low 16 bits count: 0x10005 is taken as 5, and -1 as 65535.
  copyCut(buffer, uint16_t(uint32_t(size) & 0xFFFFu), kConduitName);
  return 0;
}

// The checks run in a fixed order that decides which code is returned when several things are
// wrong: the output pointer, the size pointer, then the type. For the display name `*size` is the
// capacity including the NUL; it is never written back.
int32_t getConduitInfo(int32_t infoType, const void* argument, void* output, uint32_t* size) {
  if (output == nullptr) return info_result::kNoBuffer;
  if (size == nullptr) return info_result::kNoSizeAddress;
  switch (infoType) {
    case kInfoDisplayName: {
      if (argument == nullptr) return info_result::kNoArgument;
      uint32_t fields[2];
      std::memcpy(fields, argument, sizeof fields);
      if (fields[0] != 1 || fields[1] != 80) return info_result::kBadArgument;
      copyCut(static_cast<char*>(output), *size, kLogText);
      return 0;
    }
    case kInfoValue:
    case kInfoDefaultAction: {
      if (*size != 4) return info_result::kWrongSize;
      const uint32_t answer = infoType == kInfoValue ? kInfoValueAnswer : kDefaultActionHandheldOverwritesDesktop;
      std::memcpy(output, &answer, sizeof answer);
      return 0;
    }
    default: return info_result::kUnknownType;
  }
}

}  // namespace oz::conduit
