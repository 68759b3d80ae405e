// The workers, the scratch space and the in-order move into place.
#include "batch.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "convert_picture.hpp"
#include "ozcore/already_downloaded.hpp"
#include "ozcore/output_name.hpp"
#include "ozimage/picture_converter.hpp"
#include "scratch.hpp"
#include "system.hpp"

namespace ztxconvert {

namespace {

namespace fs = std::filesystem;

// Longest sleep of the calling thread between two looks at the stop request; a worker wakes it
// only by storing a result, so a stop request alone would otherwise go unnoticed.
constexpr auto kWaitingInterval = std::chrono::milliseconds(100);

// What a worker leaves for the calling thread.
struct Converted {
  std::vector<std::string> messages;
  std::string failure;  // empty when the picture was written whole
  // Can be set together with failure: a writer may keep a file and still report a problem, and
  // that file is moved all the same.
  fs::path picture;     // the picture's scratch folder, when it holds a file to move
  std::string alreadyThere;
};

// The file the library would write, when it holds this picture already.
std::optional<std::string> existingOutput(const SourcePicture& picture, const std::string& destination,
                                          const OutputType& type) {
  const std::string path = oz::folderWithSeparator(destination) + picture.baseName + type.extension;
  if (!oz::isAlreadyDownloaded(path, picture.header.data() + oz::header_offset::kCaptureTime)) return std::nullopt;
  return path;
}

// The run's scratch space, one per destination, made when a picture first needs it.
class ScratchSpaces {
 public:
  // The lock stays held while a space is created, so two workers needing the same destination
  // cannot both create it. A failed creation is stored as a null pointer and not tried again: the
  // first picture gets the detailed reason, later ones the general message. Entries are never
  // erased, so the returned pointer stays valid as long as this object.
  const ScratchSpace* in(const std::string& destination, std::string* failure) {
    std::lock_guard<std::mutex> guard(lock_);
    auto found = spaces_.find(destination);
    if (found == spaces_.end())
      found = spaces_.emplace(destination, ScratchSpace::create(destination, failure)).first;
    else if (!found->second)
      *failure = "cannot create files in the output folder " + destination;
    return found->second.get();
  }

 private:
  std::mutex lock_;
  std::map<std::string, std::unique_ptr<ScratchSpace>> spaces_;
};

Converted convertOne(const PictureRef& ref, std::size_t index, const BatchSettings& settings, ScratchSpaces& spaces,
                     oz::PictureConverter& converter) {
  Converted converted;
  SourcePicture picture;
  ReadOutcome read = readPicture(ref, &picture);
  converted.messages = std::move(read.messages);
  if (!read.read) {
    converted.failure = read.reason;
    return converted;
  }
  const std::string destination = destinationOf(ref, settings);
  // Looked at before any scratch space is asked for, so a picture that is left out creates no
  // folder.
  if (settings.skipExisting) {
    if (std::optional<std::string> existing = existingOutput(picture, destination, *settings.type)) {
      converted.alreadyThere = *existing;
      return converted;
    }
  }
  const ScratchSpace* space = spaces.in(destination, &converted.failure);
  if (!space) return converted;
  // Each index is handed to one worker only, which keeps the picture folders of a destination
  // apart.
  const std::optional<fs::path> folder = space->pictureFolder(index, &converted.failure);
  if (!folder) return converted;

  bool kept = false;
  converted.failure = settings.type->write(picture, folder->string(), *settings.type, converter, &kept);
  if (kept) {
    // The calling thread gets the path markFinished returns, not the one the writer was given.
    if (std::optional<fs::path> finished = space->markFinished(*folder))
      converted.picture = *finished;
    else if (converted.failure.empty())
      converted.failure = "cannot mark the picture finished in its scratch folder";
  }
  // With no picture path, finish() has nothing to clean up, so the folder goes here. The failure
  // is also made non-empty, because finish() takes an empty reason for success.
  if (converted.picture.empty()) {
    std::error_code ignored;
    fs::remove_all(*folder, ignored);
    if (converted.failure.empty()) converted.failure = "the writer left no file";
  }
  return converted;
}

// Runs on the calling thread, one picture at a time. The first reason recorded wins: a move
// failure never hides what the worker reported.
FileReport finish(std::size_t index, const PictureRef& ref, Converted converted, const std::string& destination) {
  FileReport report;
  report.index = index;
  report.source = ref.label;
  report.messages = std::move(converted.messages);
  report.reason = std::move(converted.failure);
  if (!converted.alreadyThere.empty()) {
    report.alreadyThere = true;
    report.output = converted.alreadyThere;
    return report;
  }
  if (!converted.picture.empty()) {
    if (std::optional<fs::path> file = fileIn(converted.picture)) {
      std::string moveFailure;
      // The move comes first in the condition so that it is tried even when a reason is already
      // set; only the message depends on that.
      if (!moveIntoPlace(*file, destination, &report.output, &moveFailure) && report.reason.empty())
        report.reason = moveFailure;
    } else if (report.reason.empty()) {
      report.reason = "the writer left no file";
    }
    std::error_code ignored;
    fs::remove_all(converted.picture, ignored);
  }
  report.converted = report.reason.empty();
  return report;
}

// The list shared by the workers and the calling thread, guarded by one lock.
struct Shared {
  // Guards next and done, and is also held around every stopRequested call, so those calls never
  // overlap.
  std::mutex lock;
  std::condition_variable changed;
  std::size_t next = 0;  // the first picture no worker has taken
  // One slot per picture, by list index, sized before the workers start; an empty slot means no
  // result yet.
  std::vector<std::optional<Converted>> done;
};

}  // namespace

std::string destinationOf(const PictureRef& picture, const BatchSettings& settings) {
  if (!settings.outputFolder.empty()) return settings.outputFolder;
  // "a/b.ztx" gives "a"; a bare "b.ztx" has an empty parent and becomes ".".
  const std::string folder = fs::path(picture.path).parent_path().string();
  return folder.empty() ? "." : folder;
}

std::size_t convertAll(const std::vector<PictureRef>& pictures, const BatchSettings& settings,
                       const BatchCallbacks& callbacks) {
  ScratchSpaces spaces;  // outlives the workers: its folders go once every picture is placed
  Shared shared;
  shared.done.resize(pictures.size());

  auto work = [&] {
    oz::PictureConverter converter;
    for (;;) {
      std::size_t index;
      {
        std::lock_guard<std::mutex> guard(shared.lock);
        // Stop test and taking are one step under the lock, so the calling thread can tell from
        // next which pictures will still get a result. stopRequested runs on the worker's thread
        // here, and must stay true once it has been true.
        if (shared.next >= pictures.size() || callbacks.stopRequested()) return;
        index = shared.next++;
      }
      Converted converted;
      try {
        // An exception becomes this picture's failure and the worker goes on; escaping the thread
        // function, it would end the process. The slot must be filled either way, since the
        // calling thread waits for every picture taken.
        converted = convertOne(pictures[index], index, settings, spaces, converter);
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
  // Declared after the shared state and the thread list, so it is destroyed first: the threads are
  // joined before anything they refer to goes, also when a callback throws.
  struct Joiner {
    std::vector<std::thread>& threads;
    ~Joiner() {
      for (std::thread& thread : threads) thread.join();
    }
  } joiner{workers};
  // Zero workers count as one, and no more threads start than there are pictures: 8 workers for 3
  // pictures give 3 threads.
  const unsigned count = std::max(1u, settings.workers);
  try {
    for (unsigned w = 0; w < count && w < pictures.size(); ++w) workers.emplace_back(work);
  } catch (const std::system_error&) {
    // Fewer threads than asked for; with none at all, this thread does the work first.
    if (workers.empty()) work();
  }

  std::size_t finished = 0;
  for (; finished < pictures.size(); ++finished) {
    std::optional<Converted> converted;
    {
      std::unique_lock<std::mutex> guard(shared.lock);
      // A picture no worker has taken once a stop is requested will never be taken.
      while (!shared.done[finished] && !(finished >= shared.next && callbacks.stopRequested())) {
        shared.changed.wait_for(guard, kWaitingInterval);
        // The callback runs without the lock, so a slow one does not hold up the workers.
        guard.unlock();
        if (callbacks.waiting) callbacks.waiting();
        guard.lock();
      }
      converted = std::move(shared.done[finished]);
    }
    if (!converted) break;
    const PictureRef& ref = pictures[finished];
    callbacks.fileFinished(finish(finished, ref, std::move(*converted), destinationOf(ref, settings)));
  }
  // With 10 pictures and a stop after 4 were taken, the loop places 0 to 3, finds slot 4 empty
  // with next at 4, and returns 6.
  return pictures.size() - finished;
}

}  // namespace ztxconvert
