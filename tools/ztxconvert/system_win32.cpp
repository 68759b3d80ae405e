// Windows side of ztxconvert's system seam.
#include <windows.h>

#include <io.h>

#include <atomic>
#include <cstdio>

#include "system.hpp"

namespace ztxconvert {

namespace {

// Records console stop requests, measures the terminal and the processors, and renames and locks
// files through Win32 calls. The system runs the console handler on a thread of its own, which
// shares only stopStatus and runEnded with the run. The run polls stopRequested and, once cleaned
// up, calls stopHandled to release a handler held by a close event.
constexpr int kExitInterrupted = 130;  // as a POSIX shell reports Ctrl-C
constexpr int kExitConsoleClosed = 129;
// The system ends the process some five seconds after a close event is handled.
constexpr DWORD kCloseGraceMilliseconds = 4500;

// Holds the exit status itself, 0 for no request. Exchanging only from 0 keeps the first event:
// Ctrl-C followed by closing the console stays 130.
std::atomic<int> stopStatus{0};
HANDLE runEnded = nullptr;  // set by stopHandled(), awaited by a close event

BOOL WINAPI onConsoleEvent(DWORD event) {
  int none = 0;
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT: stopStatus.compare_exchange_strong(none, kExitInterrupted); return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      stopStatus.compare_exchange_strong(none, kExitConsoleClosed);
      // Returning lets the system end the process at once: wait for the run to clean up.
      if (runEnded != nullptr) WaitForSingleObject(runEnded, kCloseGraceMilliseconds);
      return TRUE;
    default: return FALSE;
  }
}

class WindowsFileLock final : public FileLock {
 public:
  explicit WindowsFileLock(HANDLE handle) : handle_(handle) {}
  ~WindowsFileLock() override { CloseHandle(handle_); }
  void removeFile() override {}  // the handle deletes it on closing

 private:
  HANDLE handle_;
};

std::unique_ptr<FileLock> openLocked(const std::string& path, DWORD disposition) {
  // Share mode 0 is the lock: while this handle is open, another open of the file fails.
  HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, disposition,
                              FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  return std::make_unique<WindowsFileLock>(handle);
}

}  // namespace

void installStopHandlers() {
  // A manual-reset event stays set, so a close event arriving after stopHandled does not wait. It
  // is created before the handler that reads it is registered.
  if (runEnded == nullptr) runEnded = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

bool stopRequested() { return stopStatus.load() != 0; }

int stopExitStatus() { return stopStatus.load(); }

void stopHandled() {
  if (runEnded != nullptr) SetEvent(runEnded);
}

bool standardStreamsAreTerminals() { return _isatty(_fileno(stdout)) && _isatty(_fileno(stderr)); }

std::optional<unsigned> terminalColumns() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info)) return std::nullopt;
  // Both window edges are inclusive: Left 0 and Right 79 make 80 columns.
  const int columns = info.srWindow.Right - info.srWindow.Left + 1;
  if (columns <= 0) return std::nullopt;
  return unsigned(columns);
}

unsigned usableProcessors() {
  DWORD_PTR process = 0, system = 0;
  unsigned count = 0;
  // Each step clears the lowest set bit, so a mask of binary 1011 counts 3.
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system))
    for (; process != 0; process &= process - 1) ++count;
  if (count == 0) {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    count = unsigned(info.dwNumberOfProcessors);
  }
  return count == 0 ? 1 : count;
}

MoveOutcome moveWithoutReplacing(const std::string& from, const std::string& to) {
  // Without the replace flag an existing target makes the move fail; without the copy flag so does
  // a move to another volume.
  if (MoveFileExA(from.c_str(), to.c_str(), 0)) return MoveOutcome::Moved;
  const DWORD error = GetLastError();
  return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? MoveOutcome::TargetExists : MoveOutcome::Failed;
}

std::unique_ptr<FileLock> createLockedFile(const std::string& path) { return openLocked(path, CREATE_NEW); }

std::unique_ptr<FileLock> tryLockFile(const std::string& path) { return openLocked(path, OPEN_ALWAYS); }

}  // namespace ztxconvert
