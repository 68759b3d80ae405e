// What the conduit's portable core asks of the desktop and of the host, as narrow
// interfaces: the Sync Manager's calls on the picture database, the HotSync log, the
// conduit's language texts, and the desktop itself (the settings file, folders, free
// space, file times, the time zone, the file browser). The conduit library binds them to
// the host's libraries and the platform seam; the tests bind them to a handheld held in
// memory and to scratch folders.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "host_api.h"
#include "ozcore/already_downloaded.hpp"

namespace oz::conduit {

class SyncManager {
 public:
  virtual ~SyncManager() = default;
  virtual int32_t openDatabase(const char* name, uint8_t* handle) = 0;  // reserved 0, mode 0xE0
  virtual int32_t recordCount(uint8_t handle, uint16_t* count) = 0;
  virtual int32_t readAppInfo(uint8_t handle, ozhost::AppInfoDescriptor& descriptor) = 0;
  virtual int32_t readRecordByIndex(ozhost::RecordDescriptor& descriptor) = 0;
  virtual int32_t deleteRecord(ozhost::RecordDescriptor& descriptor) = 0;
  virtual int32_t finishDatabase(uint8_t handle) = 0;
  virtual int32_t closeDatabase(uint8_t handle) = 0;
};

class HotSyncLog {
 public:
  virtual ~HotSyncLog() = default;
  virtual void addEntry(const std::string& text, int32_t kind) = 0;
  virtual void addLine(const std::string& text) = 0;
};

// The conduit's user-interface texts by number (the language library); empty when a
// number has no text.
class LanguageTexts {
 public:
  virtual ~LanguageTexts() = default;
  virtual std::string text(int id) = 0;
  virtual void release() = 0;
};

// The desktop's time zone as the already-downloaded rule needs it (ozcore).
using TimeZoneRules = oz::CaptureZone;

class Desktop {
 public:
  virtual ~Desktop() = default;
  virtual std::string readProfileString(const std::string& file, const std::string& section, const std::string& key,
                                        const std::string& fallback) = 0;
  virtual bool writeProfileString(const std::string& file, const std::string& section, const std::string& key,
                                  const std::string& value) = 0;
  // Creates the folder and every missing folder above it; true when it is a folder
  // afterwards.
  virtual bool createFolders(const std::string& path) = 0;
  // Bytes available to the caller on the volume of `folder`; empty when unknown.
  virtual std::optional<uint64_t> freeBytes(const std::string& folder) = 0;
  // The last-write time of an existing file that can be opened for writing without
  // sharing; empty when there is no such file or it cannot be opened so.
  virtual std::optional<uint64_t> lastWriteTimeOfWritableFile(const std::string& path) = 0;
  virtual void openFolderInBrowser(const std::string& folder) = 0;
  virtual TimeZoneRules timeZone() = 0;
  // Where the brand pictures folder starts ("C:\" on the desktop).
  virtual std::string brandFolderRoot() = 0;
  virtual char folderSeparator() = 0;
};

}  // namespace oz::conduit
