// ConversionWorker: one run on a thread of its own. The worker never touches a control:
// it writes the status text under the shared lock and posts the window two messages,
// MSG_FILE_STARTED before each file and MSG_RUN_FINISHED (outcome in wParam) once, as its
// last act. A file it cannot take it reports itself, in a box on its own thread, and the
// run ends.
#pragma once

#include <windows.h>

#include <atomic>
#include <mutex>
#include <string>

#include "conversion_run.hpp"
#include "image_calls.hpp"

namespace oz::converter {

// What the window and its worker share. The window outlives every worker: it cannot be
// closed while a run is under way.
struct RunShared {
  std::atomic<bool> running{false};  // cleared to cancel, and by the worker on a failure
  std::mutex statusLock;
  std::wstring status;  // the status line for the file under way
  HWND window = nullptr;
};

// Starts a worker for `input`; false when no thread could be started, and nothing runs.
bool StartConversionWorker(RunInput input, RunShared& shared, ImageCalls& library);

}  // namespace oz::converter
