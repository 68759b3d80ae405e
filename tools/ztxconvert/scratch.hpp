// Scratch space: where a run's pictures are written before they get their names.
//
// A run keeps one hidden folder per destination folder, ".ztxconvert-TOKEN", beside a
// lock file ".ztxconvert-TOKEN.lock" that it creates and locks before the folder exists
// and holds until the folder is gone. Each picture is written into a subfolder of its
// own, "N" for the picture's place in the run, which is renamed "N.done" once the
// library has written the picture whole. The lock ends with the process however it ends,
// so a folder whose lock can be taken belongs to a stopped run: the next run in that
// destination moves its finished pictures into place under the free-name rule and
// removes the rest. Walks never take scratch space for input, whatever its name.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "system.hpp"

namespace ztxconvert {

// True for the names of scratch folders and their lock files.
bool isScratchName(const std::string& fileName);

class ScratchSpace {
 public:
  // Nothing, with the reason, when the destination takes no new files.
  static std::unique_ptr<ScratchSpace> create(const std::string& destination, std::string* failure);
  ~ScratchSpace();
  ScratchSpace(const ScratchSpace&) = delete;
  ScratchSpace& operator=(const ScratchSpace&) = delete;

  // A new empty folder for picture `index`.
  std::optional<std::filesystem::path> pictureFolder(std::size_t index, std::string* failure) const;
  // Marks a picture folder as holding a whole picture; returns its new path.
  std::optional<std::filesystem::path> markFinished(const std::filesystem::path& folder) const;

 private:
  ScratchSpace(std::filesystem::path folder, std::unique_ptr<FileLock> lock)
      : folder_(std::move(folder)), lock_(std::move(lock)) {}

  std::filesystem::path folder_;
  std::unique_ptr<FileLock> lock_;
};

// The one file a picture folder holds, if any.
std::optional<std::filesystem::path> fileIn(const std::filesystem::path& folder);

// Moves `picture` into `destination` under the first free name of the library's rule,
// in one step per name tried, so that a killed run leaves no empty file under a name.
bool moveIntoPlace(const std::filesystem::path& picture, const std::string& destination, std::string* output,
                   std::string* failure);

struct Recovery {
  std::vector<std::string> recovered;  // pictures a stopped run had finished, now in place
  std::size_t abandoned = 0;           // pictures it had not finished, removed
  std::vector<std::string> problems;   // what could not be recovered or removed
};

// Recovers the scratch space of stopped runs in `destination`; a live run's is left alone.
Recovery recoverStoppedRuns(const std::string& destination);

}  // namespace ztxconvert
