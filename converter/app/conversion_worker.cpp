/*
 * Runs one conversion on a detached thread and reports to the window through posted messages. The
 * status text travels through the shared state under its lock, and the message merely announces
 * it. Nothing joins the thread, so the shared state and the image library must outlive it.
 */
#include "conversion_worker.hpp"

#include <system_error>
#include <thread>

#include "messages.hpp"
#include "resource_ids.h"
#include "win_text.hpp"
#include "window_messages.hpp"

namespace oz::converter {

namespace {

class WorkerEvents : public RunEvents {
 public:
  explicit WorkerEvents(RunShared& shared) : shared_(shared), sending_(loadText(IDS_SENDING_FILE)) {}

  void fileStarted(const PathText& source, const PathText& destination) override {
    std::wstring status = fillPlaceholders(sending_, {source, destination});
    {
      std::lock_guard<std::mutex> hold(shared_.statusLock);
      // Swapping keeps the lock short: the text is built before it is taken, and the old one is
      // freed after its release.
      shared_.status.swap(status);
    }
    PostMessageW(shared_.window, MSG_FILE_STARTED, 0, 0);
  }

  void cannotTake(const PathText& source, ReadOutcome why) override {
    // The box holds up the worker, and with it the run, until the user answers.
    const UINT text = why == ReadOutcome::CannotOpen ? IDS_CANNOT_OPEN : IDS_CANNOT_READ;
    MessageBoxW(nullptr, fillPlaceholders(loadText(text), {source}).c_str(), programName().c_str(),
                MB_OK | MB_ICONWARNING | MB_SETFOREGROUND);
  }

  std::optional<std::string> libraryText(const PathText& text) override { return ansiText(text); }

 private:
  RunShared& shared_;
  const std::wstring sending_;
};

void work(RunInput input, RunShared* shared, ImageCalls* library) {
  // Stays the result if an exception cuts the run short; one leaving the thread would end the
  // program.
  RunOutcome outcome = kRunConvertFailed;
  try {
    WorkerEvents events(*shared);
    outcome = runConversion(input, shared->running, *library, events);
  } catch (...) {
    // Out of memory with the file list or a status text: the run has failed.
    shared->running.store(false);
  }
  PostMessageW(shared->window, MSG_RUN_FINISHED, WPARAM(outcome), 0);
}

}  // namespace

bool StartConversionWorker(RunInput input, RunShared& shared, ImageCalls& library) {
  try {
    std::thread(work, std::move(input), &shared, &library).detach();
    return true;
  } catch (const std::system_error&) {
    // No thread exists, so no MSG_RUN_FINISHED will follow; the caller must act on false.
    return false;
  }
}

}  // namespace oz::converter
