// POSIX side of the platform seam.
#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <ctime>

#include "oz/platform.hpp"

namespace oz::platform {

namespace {
// Clock, file and folder services built straight on system calls, each function independent of the
// others and without shared state. System failures come back as an empty optional, false, a null
// pointer or a CreateOutcome. Biases count universal minus local time, and file times count
// 100-nanosecond ticks from 1601, which the two constants below shift to the 1970 epoch.
constexpr int64_t kTicksPerSecond = 10000000;
constexpr int64_t kSecondsFrom1601To1970 = 11644473600;
}  // namespace

// Two hours ahead of universal time means a tm_gmtoff of 7200 and so a result of -120.
std::optional<int32_t> localToUtcBiasMinutes() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  if (now == std::time_t(-1) || localtime_r(&now, &local) == nullptr) return std::nullopt;
  // tm_gmtoff is local minus universal time, in seconds; the bias goes the other way.
  return int32_t(-local.tm_gmtoff / 60);
}

std::optional<int32_t> daylightShiftMinutes() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  if (now == std::time_t(-1) || localtime_r(&now, &local) == nullptr) return std::nullopt;
  // The middle of every month of this year: a zone with daylight rules shows both offsets.
  std::optional<long> standard, daylight;
  for (int month = 0; month < 12; ++month) {
    std::tm probe{};
    probe.tm_year = local.tm_year;
    probe.tm_mon = month;
    probe.tm_mday = 15;
    probe.tm_hour = 12;
    // Minus one leaves it to mktime to work out whether daylight time is in force on that day.
    probe.tm_isdst = -1;
    const std::time_t t = std::mktime(&probe);
    std::tm seen{};
    if (t == std::time_t(-1) || localtime_r(&t, &seen) == nullptr) return std::nullopt;
    (seen.tm_isdst > 0 ? daylight : standard) = seen.tm_gmtoff;
  }
  // A year that showed one kind of offset has no shift. Otherwise 3600 seconds for standard and
  // 7200 for daylight time, say, give -60.
  if (!standard || !daylight) return 0;
  // The offsets are local minus universal time; biases go the other way.
  return int32_t(-(*daylight - *standard) / 60);
}

bool pathExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

CreateOutcome createNewFile(const std::string& path, std::FILE** file) {
  *file = nullptr;
  // O_EXCL makes the existence test and the creation a single step, so two processes cannot both
  // be given the same name.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return errno == EEXIST ? CreateOutcome::AlreadyExists : CreateOutcome::Failed;
  *file = ::fdopen(fd, "wb");
  // Without a stream the descriptor still has to be closed here, and the empty file just made must
  // not keep the name occupied.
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
  // Division rounds toward zero, so a time before 1970 can leave a negative rest, which tv_nsec
  // cannot hold. One tick before 1970 becomes second -1 and 9999999 ticks, that is 999999900
  // nanoseconds.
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

std::FILE* openForReading(const std::filesystem::path& path) { return std::fopen(path.c_str(), "rb"); }

bool forEachFolderEntry(const std::string& folder, const std::function<bool(const FolderEntry&)>& visit) {
  DIR* dir = ::opendir(folder.empty() ? "/" : folder.c_str());
  if (dir == nullptr) return false;
  FolderEntry entry;
  while (const dirent* found = ::readdir(dir)) {
    entry.name = found->d_name;
    // Some file systems report no type, and a link has to be judged by its target, so both need a
    // stat. A dangling link fails it and counts as no folder.
    if (found->d_type == DT_UNKNOWN || found->d_type == DT_LNK) {
      struct stat st {};
      const std::string full = folder + (folder.empty() || folder.back() != '/' ? "/" : "") + entry.name;
      entry.folder = ::stat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    } else {
      entry.folder = found->d_type == DT_DIR;
    }
    entry.hidden = entry.name[0] == '.';
    if (!visit(entry)) break;
  }
  ::closedir(dir);
  return true;
}

void preferLargePages(void* memory, std::size_t bytes) noexcept {
#if defined(MADV_HUGEPAGE)
  // The advice holds for whole pages of the transparent large-page size of x86-64 and most
  // other systems; a range left over at either end keeps its ordinary pages.
  constexpr std::uintptr_t kLargePage = std::uintptr_t(1) << 21;
  const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(memory);
  if (memory == nullptr || bytes < kLargePage || start > UINTPTR_MAX - bytes) return;
  const std::uintptr_t first = (start + kLargePage - 1) & ~(kLargePage - 1);
  const std::uintptr_t end = (start + bytes) & ~(kLargePage - 1);
  // A refusal leaves the memory as it was, which is all a hint may do.
  if (end > first) static_cast<void>(::madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE));
#else
  static_cast<void>(memory);
  static_cast<void>(bytes);
#endif
}

void populatePages(void* memory, std::size_t bytes) noexcept {
#if defined(MADV_POPULATE_WRITE)
  // Whole pages only: the advice is given by page, and a page the range only shares with
  // other memory is left to be faulted in when first touched.
  const std::uintptr_t page = std::uintptr_t(::sysconf(_SC_PAGESIZE));
  const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(memory);
  if (memory == nullptr || page == 0 || bytes < page || start > UINTPTR_MAX - bytes) return;
  const std::uintptr_t first = (start + page - 1) & ~(page - 1);
  const std::uintptr_t end = (start + bytes) & ~(page - 1);
  if (end <= first) return;
  // Memory that the allocator hands out again has its pages already, and walking them
  // would cost a reused picture buffer tens of microseconds: a first page that is there
  // stands for the rest.
  unsigned char resident = 0;
  if (::mincore(reinterpret_cast<void*>(first), std::size_t(page), &resident) == 0 && (resident & 1) != 0) return;
  // Refused by systems before the advice existed: the pages then come as they are touched.
  static_cast<void>(::madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE));
#else
  static_cast<void>(memory);
  static_cast<void>(bytes);
#endif
}

}  // namespace oz::platform
