// The one piece of process-wide state in ztxconvert: a signal handler can reach nothing
// else. A lock-free atomic may be written from a handler and read from any thread.
#include "interrupt.hpp"

#include <atomic>
#include <csignal>

namespace ztxconvert {

namespace {

std::atomic<bool> requested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the stop request must be usable from a signal handler");

void onInterrupt(int) {
  requested.store(true);
  // Some C libraries put the default action back before calling the handler; a second
  // Ctrl-C must not kill the process between a picture's writing and its naming.
  std::signal(SIGINT, onInterrupt);
}

}  // namespace

void installInterruptHandler() { std::signal(SIGINT, onInterrupt); }

bool interruptRequested() { return requested.load(); }

}  // namespace ztxconvert
