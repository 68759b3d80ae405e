#include "host_bindings.hpp"

#include <shellapi.h>

#include "oz/platform.hpp"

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

std::string LanguageStrings::text(int id) {
  if (library_ == nullptr) library_ = LoadLibraryA("ozlang.dll");
  char buffer[255];
  int length = library_ != nullptr ? LoadStringA(library_, UINT(id), buffer, int(sizeof buffer)) : 0;
  if (length <= 0) length = LoadStringA(conduit_, UINT(id), buffer, int(sizeof buffer));
  return length > 0 ? std::string(buffer, std::size_t(length)) : std::string();
}

void LanguageStrings::release() {
  if (library_ != nullptr) FreeLibrary(library_);
  library_ = nullptr;
}

std::string WindowsDesktop::readProfileString(const std::string& file, const std::string& section,
                                              const std::string& key, const std::string& fallback) {
  char buffer[512];
  const DWORD length = GetPrivateProfileStringA(section.c_str(), key.c_str(), fallback.c_str(), buffer,
                                                DWORD(sizeof buffer), file.c_str());
  return std::string(buffer, length);
}

bool WindowsDesktop::writeProfileString(const std::string& file, const std::string& section, const std::string& key,
                                        const std::string& value) {
  return WritePrivateProfileStringA(section.c_str(), key.c_str(), value.c_str(), file.c_str()) != 0;
}

bool WindowsDesktop::createFolders(const std::string& path) {
  auto isFolder = [](const std::string& p) {
    const DWORD attributes = GetFileAttributesA(p.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  };
  for (std::size_t at = 0; at <= path.size(); ++at) {
    if (at < path.size() && path[at] != '\\' && path[at] != '/') continue;
    const std::string prefix = path.substr(0, at);
    if (prefix.empty() || prefix.back() == ':' || isFolder(prefix)) continue;
    if (!CreateDirectoryA(prefix.c_str(), nullptr) && !isFolder(prefix)) return false;
  }
  return isFolder(path);
}

std::optional<uint64_t> WindowsDesktop::freeBytes(const std::string& folder) {
  ULARGE_INTEGER available{};
  if (!GetDiskFreeSpaceExA(folder.c_str(), &available, nullptr, nullptr)) return std::nullopt;
  return uint64_t(available.QuadPart);
}

std::optional<uint64_t> WindowsDesktop::lastWriteTimeOfWritableFile(const std::string& path) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  FILETIME written{};
  const bool ok = GetFileTime(file, nullptr, nullptr, &written) != 0;
  CloseHandle(file);
  if (!ok) return std::nullopt;
  return uint64_t(written.dwHighDateTime) << 32 | written.dwLowDateTime;
}

void WindowsDesktop::openFolderInBrowser(const std::string& folder) {
  ShellExecuteA(nullptr, nullptr, folder.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

TimeZoneRules WindowsDesktop::timeZone() {
  TimeZoneRules rules;
  rules.biasMinutes = platform::localToUtcBiasMinutes();
  TIME_ZONE_INFORMATION zone{};
  const DWORD id = GetTimeZoneInformation(&zone);
  rules.hasDaylightRules = id != TIME_ZONE_ID_UNKNOWN && id != TIME_ZONE_ID_INVALID && zone.DaylightDate.wMonth != 0;
  if (rules.hasDaylightRules) rules.daylightShiftMinutes = int32_t(zone.DaylightBias - zone.StandardBias);
  return rules;
}

}  // namespace oz::conduit
