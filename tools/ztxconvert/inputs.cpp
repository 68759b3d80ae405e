// Walking the operands. Every failure to look at a path becomes a skipped input with its
// reason; nothing here throws.
#include "inputs.hpp"

#include <algorithm>
#include <filesystem>

#include "picture_file.hpp"

namespace ztxconvert {

namespace {

namespace fs = std::filesystem;

void walk(const fs::path& folder, std::vector<Input>& inputs) {
  std::error_code error;
  std::vector<fs::path> entries;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    entries.push_back(it->path());
  if (error) {
    inputs.push_back({folder.string(), "cannot list the folder: " + error.message()});
    return;
  }
  std::sort(entries.begin(), entries.end());
  for (const fs::path& entry : entries) {
    const fs::file_status own = fs::symlink_status(entry, error);
    if (fs::is_directory(own)) {
      walk(entry, inputs);
    } else if (!fs::is_directory(fs::status(entry, error)) && oz::converter::isPictureFilePath(entry.string())) {
      inputs.push_back({entry.string(), ""});
    }
  }
}

}  // namespace

std::vector<Input> collectInputs(const std::vector<std::string>& operands, bool recursive) {
  std::vector<Input> inputs;
  for (const std::string& operand : operands) {
    std::error_code error;
    if (fs::is_directory(fs::status(fs::path(operand), error))) {
      if (recursive)
        walk(fs::path(operand), inputs);
      else
        inputs.push_back({operand, "it is a folder (-r converts the pictures inside)"});
    } else if (oz::converter::isPictureFilePath(operand)) {
      inputs.push_back({operand, ""});
    } else {
      inputs.push_back({operand, "its name does not contain .ZTX"});
    }
  }
  return inputs;
}

}  // namespace ztxconvert
