// POSIX side of the platform seam.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "oz/platform.hpp"

namespace oz::platform {

namespace {
constexpr int64_t kTicksPerSecond = 10000000;
constexpr int64_t kSecondsFrom1601To1970 = 11644473600;
}  // namespace

std::optional<int32_t> localToUtcBiasMinutes() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  if (now == std::time_t(-1) || localtime_r(&now, &local) == nullptr) return std::nullopt;
  // tm_gmtoff is local minus universal time, in seconds; the bias goes the other way.
  return int32_t(-local.tm_gmtoff / 60);
}

bool pathExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

CreateOutcome createNewFile(const std::string& path, std::FILE** file) {
  *file = nullptr;
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return errno == EEXIST ? CreateOutcome::AlreadyExists : CreateOutcome::Failed;
  *file = ::fdopen(fd, "wb");
  if (*file == nullptr) {
    ::close(fd);
    ::unlink(path.c_str());
    return CreateOutcome::Failed;
  }
  return CreateOutcome::Created;
}

bool removeFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

bool setFileTimes(const std::string& path, uint64_t fileTime) {
  // No creation time here: access and modification times only.
  int64_t unixTicks = int64_t(fileTime) - kSecondsFrom1601To1970 * kTicksPerSecond;
  int64_t seconds = unixTicks / kTicksPerSecond;
  int64_t rest = unixTicks % kTicksPerSecond;
  if (rest < 0) {
    rest += kTicksPerSecond;
    --seconds;
  }
  struct timespec times[2];
  times[0].tv_sec = time_t(seconds);
  times[0].tv_nsec = long(rest * 100);
  times[1] = times[0];
  return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

char folderSeparator() { return '/'; }

}  // namespace oz::platform
