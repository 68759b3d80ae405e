// What ztxconvert needs from the operating system beyond files: stop requests (signals on
// POSIX, the console control handler on Windows), the terminal, the processors the process
// may run on, and a lock that tells a live run's scratch space from a stopped run's.
// One POSIX and one Windows implementation; the rest of the tool is portable.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace ztxconvert {

// Ctrl-C, SIGTERM, SIGHUP and SIGPIPE on POSIX; Ctrl-C, Ctrl-Break and closing the
// console on Windows. Each only records the request: the run looks at it between
// pictures, finishes the pictures under way and cleans up. A broken pipe makes writes
// to it fail quietly instead of ending the process.
void installStopHandlers();
bool stopRequested();
// The exit status for the request seen (128 + the signal's number on POSIX), 0 for none.
int stopExitStatus();
// Tells a handler that waits for the run (closing the console on Windows) that the
// scratch space is gone and the process may end.
void stopHandled();

bool standardStreamsAreTerminals();
// The width of the terminal standard error shows in, when it is one.
std::optional<unsigned> terminalColumns();

// The processors this process may run on: its affinity set, within a container's CPU
// quota where one is set. At least 1.
unsigned usableProcessors();

enum class MoveOutcome { Moved, TargetExists, Failed };
// Renames a file unless `to` exists, in one step: never a moment with both names or
// with an empty file under `to`.
MoveOutcome moveWithoutReplacing(const std::string& from, const std::string& to);

// An exclusive lock on a file, held until the object goes. POSIX: an advisory lock on
// the file, which ends with the process however it ends. Windows: a handle that shares
// nothing and deletes the file when it closes.
class FileLock {
 public:
  virtual ~FileLock() = default;
  // Removes the file while it is still held (on Windows closing does it).
  virtual void removeFile() = 0;
};

// Creates `path` and locks it; nothing when it exists already or cannot be made.
std::unique_ptr<FileLock> createLockedFile(const std::string& path);
// Locks `path`, creating it when missing; nothing while another process holds it.
std::unique_ptr<FileLock> tryLockFile(const std::string& path);

}  // namespace ztxconvert
