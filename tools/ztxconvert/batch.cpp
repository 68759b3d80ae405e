// The workers, the scratch folders and the in-order move into place.
#include "batch.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <mutex>
#include <optional>
#include <random>
#include <system_error>
#include <thread>

#include "convert_picture.hpp"
#include "image_calls.hpp"
#include "oz/platform.hpp"
#include "ozcore/output_name.hpp"
#include "ozimage/picture_converter.hpp"
#include "picture_file.hpp"

namespace ztxconvert {

namespace {

namespace fs = std::filesystem;

constexpr auto kWaitingInterval = std::chrono::milliseconds(100);
constexpr int kScratchAttempts = 100;

class CollectingNotifier : public oz::converter::UserNotifier {
 public:
  explicit CollectingNotifier(std::vector<std::string>& texts) : texts_(texts) {}
  void tell(const std::string& text) override { texts_.push_back(text); }

 private:
  std::vector<std::string>& texts_;
};

// What a worker leaves for the calling thread.
struct Converted {
  std::vector<std::string> messages;
  std::string failure;  // empty when the library wrote the picture
  fs::path scratch;     // the scratch folder, when one was made
};

std::string destinationOf(const std::string& source, const BatchSettings& settings) {
  if (!settings.outputFolder.empty()) return settings.outputFolder;
  const std::string folder = fs::path(source).parent_path().string();
  return folder.empty() ? "." : folder;
}

// A fresh, empty folder inside `destination`, named after this run and this file.
std::optional<fs::path> makeScratchFolder(const std::string& destination, const std::string& runToken,
                                          std::size_t index, std::string* failure) {
  for (int attempt = 0; attempt < kScratchAttempts; ++attempt) {
    fs::path candidate = fs::path(destination) /
                         (".ztxconvert-" + runToken + "-" + std::to_string(index) + "-" + std::to_string(attempt));
    std::error_code error;
    if (fs::create_directory(candidate, error)) return candidate;
    if (error) {
      *failure = "cannot create a file in the output folder: " + error.message();
      return std::nullopt;
    }
  }
  *failure = "cannot create a scratch folder in the output folder";
  return std::nullopt;
}

Converted convertOne(const std::string& source, const BatchSettings& settings, const std::string& runToken,
                     std::size_t index, oz::PictureConverter& converter) {
  Converted converted;
  CollectingNotifier notifier(converted.messages);
  const oz::converter::ReadResult read = oz::converter::ReadPictureFile(source, notifier);
  if (!read.read()) {
    converted.failure = read.reason;
    return converted;
  }
  std::optional<fs::path> scratch =
      makeScratchFolder(destinationOf(source, settings), runToken, index, &converted.failure);
  if (!scratch) return converted;
  converted.scratch = *scratch;

  oz::converter::ConverterImageCalls calls(converter);
  const oz::converter::ConvertOutcome outcome =
      oz::converter::convertPictureTraced(oz::outputBaseName(source), scratch->string(), settings.type,
                                          read.picture.headerRecord, read.picture.data, calls);
  if (!outcome.converted()) converted.failure = oz::converter::describeOutcome(outcome);
  return converted;
}

// The one file the library left in a scratch folder: the finished picture, or one it kept
// although its time stamps failed.
std::optional<fs::path> fileIn(const fs::path& scratch) {
  std::error_code error;
  fs::directory_iterator it(scratch, error);
  if (error || it == fs::directory_iterator()) return std::nullopt;
  return it->path();
}

// Moves the picture into `destination` under the first free name of the library's rule,
// which it takes by creating the file exclusively, exactly as the library does.
bool moveIntoPlace(const fs::path& picture, const std::string& destination, std::string* output, std::string* failure) {
  const fs::path name = picture.filename();
  oz::CreatedFile created =
      oz::createOutputFile(oz::folderWithSeparator(destination), name.stem().string(), name.extension().string());
  if (created.outcome != oz::OutputFileOutcome::Created) {
    *failure = oz::converter::describeImageResult(
        created.outcome == oz::OutputFileOutcome::NoFreeName ? OZIMAGE_NO_FREE_NAME : OZIMAGE_CANNOT_CREATE);
    return false;
  }
  std::fclose(created.file);
  std::error_code error;
  fs::rename(picture, fs::path(created.path), error);
  if (error) {
    oz::platform::removeFile(created.path);
    *failure = "cannot move the picture into the output folder: " + error.message();
    return false;
  }
  *output = created.path;
  return true;
}

FileReport finish(std::size_t index, const std::string& source, Converted converted, const std::string& destination) {
  FileReport report;
  report.index = index;
  report.source = source;
  report.messages = std::move(converted.messages);
  report.reason = std::move(converted.failure);
  if (!converted.scratch.empty()) {
    if (std::optional<fs::path> picture = fileIn(converted.scratch)) {
      std::string moveFailure;
      if (!moveIntoPlace(*picture, destination, &report.output, &moveFailure) && report.reason.empty())
        report.reason = moveFailure;
    } else if (report.reason.empty()) {
      report.reason = "the library wrote no file";
    }
    std::error_code ignored;
    fs::remove_all(converted.scratch, ignored);
  }
  report.converted = report.reason.empty();
  return report;
}

std::string newRunToken() {
  std::random_device random;
  const auto clock = std::chrono::steady_clock::now().time_since_epoch().count();
  char token[24];
  std::snprintf(token, sizeof token, "%08x%04x", unsigned(random()), unsigned(clock) & 0xFFFFu);
  return token;
}

// The list shared by the workers and the calling thread, guarded by one lock.
struct Shared {
  std::mutex lock;
  std::condition_variable changed;
  std::size_t next = 0;  // the first file no worker has taken
  std::vector<std::optional<Converted>> done;
};

}  // namespace

std::size_t convertAll(const std::vector<std::string>& sources, const BatchSettings& settings,
                       const BatchCallbacks& callbacks) {
  const std::string runToken = newRunToken();
  Shared shared;
  shared.done.resize(sources.size());

  auto work = [&] {
    oz::PictureConverter converter;
    for (;;) {
      std::size_t index;
      {
        std::lock_guard<std::mutex> guard(shared.lock);
        if (shared.next >= sources.size() || callbacks.stopRequested()) return;
        index = shared.next++;
      }
      Converted converted;
      try {
        converted = convertOne(sources[index], settings, runToken, index, converter);
      } catch (const std::exception& e) {
        converter.release();
        converted.failure = std::string("unexpected failure: ") + e.what();
      }
      {
        std::lock_guard<std::mutex> guard(shared.lock);
        shared.done[index] = std::move(converted);
      }
      shared.changed.notify_all();
    }
  };

  std::vector<std::thread> workers;
  struct Joiner {
    std::vector<std::thread>& threads;
    ~Joiner() {
      for (std::thread& thread : threads) thread.join();
    }
  } joiner{workers};
  const unsigned count = std::max(1u, settings.workers);
  try {
    for (unsigned w = 0; w < count && w < sources.size(); ++w) workers.emplace_back(work);
  } catch (const std::system_error&) {
    // Fewer threads than asked for; with none at all, this thread does the work first.
    if (workers.empty()) work();
  }

  std::size_t finished = 0;
  for (; finished < sources.size(); ++finished) {
    std::optional<Converted> converted;
    {
      std::unique_lock<std::mutex> guard(shared.lock);
      // A file no worker has taken once a stop is requested will never be taken.
      while (!shared.done[finished] && !(finished >= shared.next && callbacks.stopRequested())) {
        shared.changed.wait_for(guard, kWaitingInterval);
        guard.unlock();
        if (callbacks.waiting) callbacks.waiting();
        guard.lock();
      }
      converted = std::move(shared.done[finished]);
    }
    if (!converted) break;
    const std::string& source = sources[finished];
    callbacks.fileFinished(finish(finished, source, std::move(*converted), destinationOf(source, settings)));
  }
  return sources.size() - finished;
}

}  // namespace ztxconvert
