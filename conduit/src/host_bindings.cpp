/*
 * Passes the conduit core's requests on to the host's libraries and to Windows. The Sync Manager
 * calls hand back the host's result codes unchanged. Texts are looked up in the language library
 * first and then in the conduit's own resources, one text at a time.
 */
#include "host_bindings.hpp"

#include <shellapi.h>

#include <iterator>

namespace oz::conduit {

int32_t HostSyncManager::openDatabase(const char* name, uint8_t* handle) {
  return SyncOpenDatabase(name, 0, handle, ozhost::kOpenReadWriteExclusive);
}
int32_t HostSyncManager::recordCount(uint8_t handle, uint16_t* count) { return SyncGetDBRecordCount(handle, count); }
int32_t HostSyncManager::readAppInfo(uint8_t handle, ozhost::AppInfoDescriptor& descriptor) {
  return SyncReadAppInfo(handle, &descriptor);
}
int32_t HostSyncManager::readRecordByIndex(ozhost::RecordDescriptor& descriptor) {
  return SyncReadRecordByIndex(&descriptor);
}
int32_t HostSyncManager::deleteRecord(ozhost::RecordDescriptor& descriptor) { return SyncDeleteRecord(&descriptor, 0); }
int32_t HostSyncManager::finishDatabase(uint8_t handle) { return SyncFinishDatabase(handle); }
int32_t HostSyncManager::closeDatabase(uint8_t handle) { return SyncCloseDatabase(handle); }

void HostLog::addEntry(const std::string& text, int32_t kind) { LogAddEntry(text.c_str(), kind, 0); }
void HostLog::addLine(const std::string& text) { SyncAddLogLine(text.c_str()); }

void LanguageStrings::load() {
  if (library_ == nullptr) library_ = LoadLibraryA("ozlang.dll");
}

std::string LanguageStrings::text(int id) {
  load();
  char buffer[255];
  // A length of 0 means that the library is not loaded or lacks this number, and either case leads
  // to the conduit's own table. The buffer's 255 bytes include the terminator, so a longer text is
  // cut to 254; a number found in neither place gives an empty text.
  int length = library_ != nullptr ? LoadStringA(library_, UINT(id), buffer, int(sizeof buffer)) : 0;
  if (length <= 0) length = LoadStringA(conduit_, UINT(id), buffer, int(sizeof buffer));
  return length > 0 ? std::string(buffer, std::size_t(length)) : std::string();
}

std::wstring LanguageStrings::wideText(int id) {
  load();
  wchar_t buffer[255];
  int length = library_ != nullptr ? LoadStringW(library_, UINT(id), buffer, int(std::size(buffer))) : 0;
  if (length <= 0) length = LoadStringW(conduit_, UINT(id), buffer, int(std::size(buffer)));
  return length > 0 ? std::wstring(buffer, std::size_t(length)) : std::wstring();
}

// Resetting the handle lets the next text load the library again and keeps the destructor's own
// release from freeing it twice.
void LanguageStrings::release() {
  if (library_ != nullptr) FreeLibrary(library_);
  library_ = nullptr;
}

void WindowsDesktop::openFolderInBrowser(const std::string& folder) {
  ShellExecuteA(nullptr, nullptr, folder.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

}  // namespace oz::conduit
