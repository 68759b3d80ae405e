// POSIX side of ztxconvert's system seam.
#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>  // renameat2
#include <fstream>

#include "system.hpp"

namespace ztxconvert {

namespace {

// A signal handler can reach nothing but lock-free atomics.
std::atomic<int> stopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the stop request must be usable from a signal handler");

const int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

void onStopSignal(int signal) {
  int none = 0;
  stopSignal.compare_exchange_strong(none, signal);
}

class PosixFileLock final : public FileLock {
 public:
  PosixFileLock(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~PosixFileLock() override { ::close(fd_); }
  void removeFile() override { ::unlink(path_.c_str()); }

 private:
  int fd_;
  std::string path_;
};

// Locks an open file and checks that the name still leads to it: another run may have
// removed a lone lock file between its opening and its locking here.
std::unique_ptr<FileLock> lockOpened(int fd, const std::string& path) {
  if (fd < 0) return nullptr;
  struct stat held {
  }, named{};
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &held) != 0 || ::stat(path.c_str(), &named) != 0 ||
      held.st_ino != named.st_ino || held.st_dev != named.st_dev) {
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<PosixFileLock>(fd, path);
}

// The CPU quota of a cgroup v2 container ("max 100000" when none), rounded up.
std::optional<unsigned> cgroupQuota() {
  std::ifstream in("/sys/fs/cgroup/cpu.max");
  std::string quota;
  long long period = 0;
  if (!(in >> quota >> period) || quota == "max" || period <= 0) return std::nullopt;
  try {
    const long long q = std::stoll(quota);
    if (q <= 0) return std::nullopt;
    return unsigned((q + period - 1) / period);
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace

void installStopHandlers() {
  struct sigaction action {};
  action.sa_handler = onStopSignal;
  sigemptyset(&action.sa_mask);
  // Kept installed: a second Ctrl-C must not kill the process between a picture's
  // writing and its naming.
  action.sa_flags = SA_RESTART;
  for (int signal : kStopSignals) sigaction(signal, &action, nullptr);
}

bool stopRequested() { return stopSignal.load() != 0; }

int stopExitStatus() {
  const int signal = stopSignal.load();
  return signal == 0 ? 0 : 128 + signal;
}

void stopHandled() {}

bool standardStreamsAreTerminals() { return isatty(fileno(stdout)) && isatty(fileno(stderr)); }

std::optional<unsigned> terminalColumns() {
  struct winsize size {};
  if (::ioctl(fileno(stderr), TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return std::nullopt;
  return unsigned(size.ws_col);
}

unsigned usableProcessors() {
  unsigned count = 0;
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) count = unsigned(CPU_COUNT(&set));
  if (count == 0) {
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    count = online > 0 ? unsigned(online) : 1;
  }
  if (const std::optional<unsigned> quota = cgroupQuota(); quota && *quota < count) count = *quota;
  return count == 0 ? 1 : count;
}

MoveOutcome moveWithoutReplacing(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return MoveOutcome::Moved;
  if (errno == EEXIST) return MoveOutcome::TargetExists;
  if (errno != EINVAL && errno != ENOSYS) return MoveOutcome::Failed;
  // A file system without the one-step rename: a second name, then the first one goes.
  if (::link(from.c_str(), to.c_str()) != 0) return errno == EEXIST ? MoveOutcome::TargetExists : MoveOutcome::Failed;
  ::unlink(from.c_str());
  return MoveOutcome::Moved;
}

std::unique_ptr<FileLock> createLockedFile(const std::string& path) {
  return lockOpened(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600), path);
}

std::unique_ptr<FileLock> tryLockFile(const std::string& path) {
  return lockOpened(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600), path);
}

}  // namespace ztxconvert
