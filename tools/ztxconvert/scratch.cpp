// Scratch folders, their locks and the recovery of a stopped run's pictures.
#include "scratch.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <system_error>

#include "convert_picture.hpp"
#include "oz/platform.hpp"
#include "ozcore/output_name.hpp"
#include "ozimage.h"

namespace ztxconvert {

namespace {

namespace fs = std::filesystem;

const std::string kScratchPrefix = ".ztxconvert-";
const std::string kLockSuffix = ".lock";
const std::string kFinishedSuffix = ".done";
constexpr int kScratchAttempts = 100;

bool endsWith(const std::string& text, const std::string& end) {
  // The size test comes first because the subtraction would wrap around for a text shorter than
  // `end`.
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Twelve hex digits, eight random and four from the clock. A token need not be unique: create()
// tries another when one is taken.
std::string newRunToken() {
  std::random_device random;
  const auto clock = std::chrono::steady_clock::now().time_since_epoch().count();
  char token[24];
  std::snprintf(token, sizeof token, "%08x%04x", unsigned(random()), unsigned(clock) & 0xFFFFu);
  return token;
}

// A picture folder's place in its run ("12" or "12.done"), for recovering in run order.
std::size_t placeOf(const fs::path& folder) {
  // Reading stops at the first character that is not a digit, so "12" and "12.done" both give 12;
  // a name without leading digits gives 0.
  std::size_t place = 0;
  for (char c : folder.filename().string()) {
    if (c < '0' || c > '9') break;
    place = place * 10 + std::size_t(c - '0');
  }
  return place;
}

// The caller must hold the run's lock, since everything in `folder` is moved out or deleted.
void recoverFolder(const fs::path& folder, const std::string& destination, Recovery& recovery) {
  std::error_code error;
  std::vector<fs::path> pictures;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    pictures.push_back(it->path());
  // Sorted by number because as text "10.done" would come before "2.done", and the order decides
  // which picture gets the earlier free name. Equal places fall back to the path, which keeps the
  // order fixed.
  std::sort(pictures.begin(), pictures.end(), [](const fs::path& a, const fs::path& b) {
    return placeOf(a) != placeOf(b) ? placeOf(a) < placeOf(b) : a < b;
  });
  for (const fs::path& picture : pictures) {
    // A folder without the suffix may hold a half-written picture, so its content is not looked at
    // and it counts as abandoned, as does a finished folder that is empty.
    const std::optional<fs::path> file =
        endsWith(picture.filename().string(), kFinishedSuffix) ? fileIn(picture) : std::nullopt;
    std::string output, failure;
    if (file && moveIntoPlace(*file, destination, &output, &failure))
      recovery.recovered.push_back(output);
    else if (file)
      recovery.problems.push_back(file->string() + ": " + failure);
    else
      ++recovery.abandoned;
  }
  fs::remove_all(folder, error);
  if (error) recovery.problems.push_back(folder.string() + ": cannot remove it: " + error.message());
}

}  // namespace

bool isScratchName(const std::string& fileName) {
  return fileName.compare(0, kScratchPrefix.size(), kScratchPrefix) == 0;
}

// The lock is taken before the folder is made, so that another run never finds a new folder whose
// lock is free and recovers it as a stopped run's.
std::unique_ptr<ScratchSpace> ScratchSpace::create(const std::string& destination, std::string* failure) {
  for (int attempt = 0; attempt < kScratchAttempts; ++attempt) {
    const fs::path folder = fs::path(destination) / (kScratchPrefix + newRunToken());
    const std::string lockPath = folder.string() + kLockSuffix;
    std::unique_ptr<FileLock> lock = createLockedFile(lockPath);
    std::error_code error;
    if (!lock) {
      if (fs::exists(fs::path(lockPath), error)) continue;  // another run's token
      *failure = "cannot create files in the output folder " + destination;
      return nullptr;
    }
    // create_directory returns false without an error when the folder exists already. In that case
    // the lock just made is given up and the loop goes on with a new token; a real error ends the
    // attempts.
    if (fs::create_directory(folder, error))
      return std::unique_ptr<ScratchSpace>(new ScratchSpace(folder, std::move(lock)));
    lock->removeFile();
    if (error) {
      *failure = "cannot create a folder in the output folder " + destination + ": " + error.message();
      return nullptr;
    }
  }
  *failure = "cannot create a scratch folder in the output folder " + destination;
  return nullptr;
}

// The folder goes before the lock, for the same reason that create() locks first: while the folder
// stands, its lock must be held.
ScratchSpace::~ScratchSpace() {
  std::error_code ignored;
  fs::remove_all(folder_, ignored);
  lock_->removeFile();
}

// The index becomes the folder's name, which placeOf() reads back during recovery. A folder that
// exists already is a failure, not reused, because fileIn() expects a single picture in each.
std::optional<fs::path> ScratchSpace::pictureFolder(std::size_t index, std::string* failure) const {
  const fs::path folder = folder_ / std::to_string(index);
  std::error_code error;
  if (fs::create_directory(folder, error)) return folder;
  *failure = "cannot create a scratch folder in the output folder: " +
             (error ? error.message() : std::string("it exists already"));
  return std::nullopt;
}

// A single rename makes the mark, so a run killed around it leaves either "12" or "12.done" and
// nothing between. `+=` extends the name itself, where `/=` would add a path level. The old path
// is no longer valid afterwards.
std::optional<fs::path> ScratchSpace::markFinished(const fs::path& folder) const {
  fs::path finished = folder;
  finished += kFinishedSuffix;
  std::error_code error;
  fs::rename(folder, finished, error);
  if (error) return std::nullopt;
  return finished;
}

std::optional<fs::path> fileIn(const fs::path& folder) {
  std::error_code error;
  fs::directory_iterator it(folder, error);
  if (error || it == fs::directory_iterator()) return std::nullopt;
  return it->path();
}

// `*output` is set only on success and `*failure` only on failure. A taken name leads to the next
// candidate, while any other failure ends the search at once, since it is put down to the folder
// and not to the name.
bool moveIntoPlace(const fs::path& picture, const std::string& destination, std::string* output, std::string* failure) {
  const fs::path name = picture.filename();
  const std::string folder = oz::folderWithSeparator(destination);
  for (int n = 0; n < oz::kOutputNameCandidates; ++n) {
    const std::string candidate = oz::outputNameCandidate(folder, name.stem().string(), name.extension().string(), n);
    // The move itself finds out whether the name is free; a separate check beforehand could be
    // outdated by another run writing to the same folder.
    switch (moveWithoutReplacing(picture.string(), candidate)) {
      case MoveOutcome::Moved: *output = candidate; return true;
      case MoveOutcome::TargetExists: continue;
      case MoveOutcome::Failed:
        *failure = "cannot move the picture into the output folder " + destination;
        return false;
    }
  }
  *failure = oz::converter::describeImageResult(OZIMAGE_NO_FREE_NAME);
  return false;
}

Recovery recoverStoppedRuns(const std::string& destination) {
  Recovery recovery;
  std::error_code error;
  // The names are gathered before anything is touched, because recovery adds and removes entries
  // in the very folder being listed.
  std::vector<fs::path> entries;
  for (fs::directory_iterator it(fs::path(destination), error), end; !error && it != end; it.increment(error))
    if (isScratchName(it->path().filename().string())) entries.push_back(it->path());
  // A folder sorts before its own lock file, whose name is the same but longer, so the folder is
  // dealt with first.
  std::sort(entries.begin(), entries.end());
  for (const fs::path& entry : entries) {
    const std::string name = entry.string();
    if (endsWith(name, kLockSuffix)) {
      // A lock without its folder: a run stopped before making it, or after removing it.
      const fs::path folder = name.substr(0, name.size() - kLockSuffix.size());
      std::unique_ptr<FileLock> lock = fs::exists(folder, error) ? nullptr : tryLockFile(name);
      // Looked at again under the lock: the folder may have appeared between the first look and
      // the locking, and it then still needs its lock file for a later recovery.
      if (lock && !fs::exists(folder, error)) lock->removeFile();
      continue;
    }
    // symlink_status does not follow links, so a link with a scratch name is passed over and the
    // folder it points to is left untouched.
    if (!fs::is_directory(fs::symlink_status(entry, error))) continue;
    std::unique_ptr<FileLock> lock = tryLockFile(name + kLockSuffix);
    if (!lock) continue;  // a live run's
    recoverFolder(entry, destination, recovery);
    lock->removeFile();
  }
  return recovery;
}

}  // namespace ztxconvert
