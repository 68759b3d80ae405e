// Walking the operands. Every failure to look at a path becomes a skipped input with its
// reason; nothing here throws.
#include "inputs.hpp"

#include <algorithm>
#include <filesystem>
#include <set>

#include "database_source.hpp"
#include "picture_file.hpp"
#include "scratch.hpp"

namespace ztxconvert {

namespace {

namespace fs = std::filesystem;

class Collector {
 public:
  explicit Collector(Inputs& inputs) : inputs_(inputs) {}

  void add(const std::string& path, SourceKind kind) {
    if (!seen_.insert(identity(path)).second) return;
    for (PictureRef& picture : picturesOf(path, kind)) inputs_.pictures.push_back(std::move(picture));
  }

  void walk(const fs::path& folder) {
    std::error_code error;
    std::vector<fs::path> entries;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
      if (!isScratchName(it->path().filename().string())) entries.push_back(it->path());
    if (error) {
      inputs_.skipped.push_back({folder.string(), "cannot list the folder: " + error.message()});
      return;
    }
    std::sort(entries.begin(), entries.end());
    for (const fs::path& entry : entries) {
      const fs::file_status own = fs::symlink_status(entry, error);
      if (fs::is_directory(own)) {
        walk(entry);
      } else if (!fs::is_directory(fs::status(entry, error))) {
        // Picture files by their name; the camera's databases, whatever their name, by content.
        if (oz::converter::isPictureFilePath(entry.string()))
          add(entry.string(), SourceKind::PictureFile);
        else if (isPictureDatabaseFile(entry.string()))
          add(entry.string(), SourceKind::PictureDatabase);
      }
    }
  }

 private:
  // The same file by whatever path it was reached.
  static std::string identity(const std::string& path) {
    std::error_code error;
    const fs::path canonical = fs::weakly_canonical(fs::path(path), error);
    return error ? fs::absolute(fs::path(path), error).lexically_normal().string() : canonical.string();
  }

  Inputs& inputs_;
  std::set<std::string> seen_;
};

// True when a folder on the way to `path` (or the path itself) is scratch space.
bool isInScratchSpace(const std::string& path) {
  for (const fs::path& part : fs::path(path))
    if (isScratchName(part.string())) return true;
  return false;
}

}  // namespace

Inputs collectInputs(const std::vector<std::string>& operands, bool recursive) {
  Inputs inputs;
  Collector collector(inputs);
  for (const std::string& operand : operands) {
    std::error_code error;
    if (isInScratchSpace(operand)) {
      inputs.skipped.push_back({operand, "it is scratch space of a ztxconvert run, not input"});
      continue;
    }
    if (fs::is_directory(fs::status(fs::path(operand), error))) {
      if (recursive)
        collector.walk(fs::path(operand));
      else
        inputs.skipped.push_back({operand, "it is a folder (-r converts the pictures inside)"});
      continue;
    }
    const Recognised recognised = recogniseSource(operand);
    if (recognised.kind)
      collector.add(operand, *recognised.kind);
    else
      inputs.failed.push_back({operand, recognised.notAPicture});
  }
  return inputs;
}

}  // namespace ztxconvert
