// Windows side of files and folders.
#include <windows.h>

#include "oz/files.hpp"
#include "oz/win32_handles.hpp"

namespace oz::platform {

namespace {
// Answers questions about files and folders through the ANSI system calls, keeping no state
// between calls. Failed queries give false or an empty optional, and times are FILETIME values
// joined from their two 32-bit halves into one 64-bit count.
bool isSeparator(char c) { return c == '\\' || c == '/'; }
}  // namespace

bool isFolder(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool isFile(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// For "C:\a\b" the loop passes over the separator after the colon, makes "C:\a", and the lines
// after it make the full path. Starting at 1 keeps a leading separator from yielding an empty
// step.
bool createFolders(const std::string& path) {
  // Each folder on the way, from the top; the drive ("C:"), a share's server and a
  // failure on the way all show in the last test.
  for (std::string::size_type at = 1; at < path.size(); ++at) {
    if (!isSeparator(path[at]) || path[at - 1] == ':') continue;
    const std::string step = path.substr(0, at);
    if (!isFolder(step)) CreateDirectoryA(step.c_str(), nullptr);
  }
  if (!isFolder(path)) CreateDirectoryA(path.c_str(), nullptr);
  return isFolder(path);
}

// Asks for the bytes available to the calling user, which a disk quota can make fewer than the
// disk's free total.
std::optional<uint64_t> freeBytes(const std::string& folder) {
  ULARGE_INTEGER available{};
  if (!GetDiskFreeSpaceExA(folder.c_str(), &available, nullptr, nullptr)) return std::nullopt;
  return uint64_t(available.QuadPart);
}

std::optional<uint64_t> lastWriteTime(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
  return uint64_t(data.ftLastWriteTime.dwHighDateTime) << 32 | data.ftLastWriteTime.dwLowDateTime;
}

// Opening for writing with share mode 0 fails while another handle to the file is open for reading
// or writing, so a time comes back only for a file nobody else is using that way.
std::optional<uint64_t> writableFileLastWriteTime(const std::string& path) {
  FileHandle file(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  FILETIME written{};
  if (!file || !GetFileTime(file.get(), nullptr, nullptr, &written)) return std::nullopt;
  return uint64_t(written.dwHighDateTime) << 32 | written.dwLowDateTime;
}

}  // namespace oz::platform
