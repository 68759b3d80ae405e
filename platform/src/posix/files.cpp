// POSIX side of files and folders.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>

#include "oz/files.hpp"

namespace oz::platform {

namespace {
// Answers questions about paths through stat, statvfs and open, and makes folders with mkdir.
// Nothing is kept between calls, so an answer holds only for the moment it was taken. A failed
// system call shows as false or an empty optional, without its errno. Both time queries use the
// constants below to turn a POSIX time into ticks since 1601.
constexpr uint64_t kTicksPerSecond = 10000000;
// 134774 days of 86400 seconds.
constexpr uint64_t kSecondsFrom1601To1970 = 11644473600;
}  // namespace

// stat follows symbolic links, so a link to a folder counts as a folder.
bool isFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool createFolders(const std::string& path) {
  // Each folder on the way, from the top; a failure on the way shows in the last test.
  for (std::string::size_type at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1)) {
    // The search starts at index 1, so a leading '/' gives no empty step: "/a/b" yields "/a" here,
    // and "/a/b" itself is made after the loop.
    const std::string step = path.substr(0, at);
    // The result of mkdir can be ignored: if another process makes the folder first, the final
    // test still finds it.
    if (!isFolder(step)) ::mkdir(step.c_str(), 0777);
  }
  if (!isFolder(path)) ::mkdir(path.c_str(), 0777);
  return isFolder(path);
}

std::optional<uint64_t> freeBytes(const std::string& folder) {
  struct statvfs fs {};
  if (::statvfs(folder.c_str(), &fs) != 0) return std::nullopt;
  // f_bavail leaves out blocks reserved for privileged users and counts in units of f_frsize.
  return uint64_t(fs.f_bavail) * uint64_t(fs.f_frsize);
}

std::optional<uint64_t> lastWriteTime(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  // Signed, because times before 1970 have negative seconds; 0 s and 250 ns give
  // 116444736000000002.
  const int64_t ticks = (int64_t(st.st_mtim.tv_sec) + int64_t(kSecondsFrom1601To1970)) * int64_t(kTicksPerSecond) +
                        int64_t(st.st_mtim.tv_nsec / 100);
  if (ticks < 0) return std::nullopt;
  return uint64_t(ticks);
}

std::optional<uint64_t> writableFileLastWriteTime(const std::string& path) {
  // Neither creates nor truncates; O_NONBLOCK keeps a FIFO without a reader from blocking the
  // call.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  // fstat asks about the opened descriptor, so a rename in between cannot mix two files.
  const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  ::close(fd);
  if (!regular) return std::nullopt;
  const int64_t ticks = (int64_t(st.st_mtim.tv_sec) + int64_t(kSecondsFrom1601To1970)) * int64_t(kTicksPerSecond) +
                        int64_t(st.st_mtim.tv_nsec / 100);
  if (ticks < 0) return std::nullopt;
  return uint64_t(ticks);
}

}  // namespace oz::platform
