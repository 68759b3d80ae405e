// The conduit core's interfaces bound to the host: the Sync Manager and the log through
// the host's libraries (imported by ordinal, conduit/host/*.def), the language library
// loaded by name, and the Windows desktop (the settings file in the Windows folder, the
// file system, the shell).
#pragma once

#include <windows.h>

#include <string>

#include "desktop.hpp"
#include "platform_desktop.hpp"

namespace oz::conduit {

class HostSyncManager final : public SyncManager {
 public:
  int32_t openDatabase(const char* name, uint8_t* handle) override;
  int32_t recordCount(uint8_t handle, uint16_t* count) override;
  int32_t readAppInfo(uint8_t handle, ozhost::AppInfoDescriptor& descriptor) override;
  int32_t readRecordByIndex(ozhost::RecordDescriptor& descriptor) override;
  int32_t deleteRecord(ozhost::RecordDescriptor& descriptor) override;
  int32_t finishDatabase(uint8_t handle) override;
  int32_t closeDatabase(uint8_t handle) override;
};

class HostLog final : public HotSyncLog {
 public:
  void addEntry(const std::string& text, int32_t kind) override;
  void addLine(const std::string& text) override;
};

// "ozlang.dll", loaded by its name on the first text asked for and kept until release().
// When it cannot be loaded, the texts come from the conduit's own resources, which hold
// the English table too, and the next text asks for the library again.
class LanguageStrings final : public LanguageTexts {
 public:
  explicit LanguageStrings(HINSTANCE conduit) : conduit_(conduit) {}
  ~LanguageStrings() override { release(); }
  std::string text(int id) override;
  // The same text as stored (UTF-16), for the dialogs, which show it through the wide calls.
  std::wstring wideText(int id);
  void release() override;

 private:
  void load();
  HINSTANCE conduit_;
  HMODULE library_ = nullptr;
};

// The desktop through the platform seam; the folder opens in the desktop's file browser.
class WindowsDesktop final : public PlatformDesktop {
 public:
  void openFolderInBrowser(const std::string& folder) override;
};

}  // namespace oz::conduit
