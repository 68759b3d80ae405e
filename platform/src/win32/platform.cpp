// Windows side of the platform seam.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "oz/platform.hpp"
#include "oz/win32_handles.hpp"

namespace oz::platform {

// Gives the minutes to add to local time to reach UTC, using the bias in force now, not on some
// other date. With Bias -60 and DaylightBias -60, summer yields -120; a failed query yields
// nullopt.
std::optional<int32_t> localToUtcBiasMinutes() {
  TIME_ZONE_INFORMATION zone{};
  switch (GetTimeZoneInformation(&zone)) {
    case TIME_ZONE_ID_STANDARD: return int32_t(zone.Bias + zone.StandardBias);
    case TIME_ZONE_ID_DAYLIGHT: return int32_t(zone.Bias + zone.DaylightBias);
    case TIME_ZONE_ID_UNKNOWN:
      // A zone without daylight rules: its standard bias is the whole story.
      return int32_t(zone.Bias + zone.StandardBias);
    default: return std::nullopt;
  }
}

std::optional<int32_t> daylightShiftMinutes() {
  TIME_ZONE_INFORMATION zone{};
  switch (GetTimeZoneInformation(&zone)) {
    case TIME_ZONE_ID_STANDARD:
    case TIME_ZONE_ID_DAYLIGHT:
      // A zero month means the zone has no changeover date, so the shift is 0. Otherwise
      // DaylightBias -60 less StandardBias 0 gives -60, negative when clocks go forward.
      return zone.DaylightDate.wMonth != 0 ? int32_t(zone.DaylightBias - zone.StandardBias) : 0;
    case TIME_ZONE_ID_UNKNOWN: return 0;
    default: return std::nullopt;
  }
}

// True for folders as well as files; any failed query, not just a missing path, reads as false.
bool pathExists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

CreateOutcome createNewFile(const std::string& path, std::FILE** file) {
  *file = nullptr;
  // CREATE_NEW tests and creates in one step, so no other process can slip in between.
  HANDLE handle = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    return (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) ? CreateOutcome::AlreadyExists
                                                                         : CreateOutcome::Failed;
  }
  // On success the descriptor owns the handle, and later the stream owns the descriptor, so each
  // failure path closes only the outermost owner. Closing precedes deletion because the file was
  // opened without sharing.
  int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
  if (fd < 0) {
    CloseHandle(handle);
    DeleteFileA(path.c_str());
    return CreateOutcome::Failed;
  }
  *file = _fdopen(fd, "wb");
  if (*file == nullptr) {
    _close(fd);
    DeleteFileA(path.c_str());
    return CreateOutcome::Failed;
  }
  return CreateOutcome::Created;
}

bool removeFile(const std::string& path) { return DeleteFileA(path.c_str()) != 0; }

bool setFileTimes(const std::string& path, uint64_t fileTime) {
  const FileHandle file(
      CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  FILETIME time;
  // FILETIME holds two 32-bit halves: 0x100000002 becomes low 2, high 1.
  time.dwLowDateTime = DWORD(fileTime & 0xFFFFFFFFu);
  time.dwHighDateTime = DWORD(fileTime >> 32);
  return SetFileTime(file.get(), &time, &time, &time) != 0;
}

char folderSeparator() { return '\\'; }

std::FILE* openForReading(const std::filesystem::path& path) { return _wfopen(path.c_str(), L"rb"); }

// Returns false only if the search cannot start; a visitor that stops early still yields true. The
// "." and ".." entries are passed on too.
bool forEachFolderEntry(const std::wstring& folder, const std::function<bool(const FolderEntry&)>& visit) {
  std::wstring pattern = folder;
  if (pattern.empty() || pattern.back() != L'\\') pattern += L'\\';
  pattern += L"*.*";
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  // One entry is refilled for each visit, so a visitor must copy what it keeps.
  FolderEntry entry;
  do {
    entry.name = found.cFileName;
    entry.folder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    entry.hidden = (found.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) != 0;
    if (!visit(entry)) break;
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return true;
}

// Large pages on Windows come only from VirtualAlloc, to a user holding the privilege to lock
// memory, which the buffers handed out by new never are: they keep their ordinary pages.
void preferLargePages(void*, std::size_t) noexcept {}
void populatePages(void*, std::size_t) noexcept {}

}  // namespace oz::platform
