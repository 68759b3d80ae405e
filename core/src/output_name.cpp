/*
 * Turns a caller's name into a path in the output folder and opens a new file there. Candidates
 * are joined by plain concatenation, so the folder must go through folderWithSeparator and the
 * name through outputBaseName before createOutputFile gets them.
 */
#include "ozcore/output_name.hpp"

#include "oz/platform.hpp"

namespace oz {

namespace {
bool isSeparator(char c) { return c == '\\' || c == '/'; }
}  // namespace

std::string outputBaseName(const std::string& name) {
  std::string::size_type start = name.find_last_of("\\/:");
  std::string base = start == std::string::npos ? name : name.substr(start + 1);
  // Searched only after the folders are cut off, so a dot in a folder name does not count:
  // "a.b/pic" gives "pic".
  std::string::size_type dot = base.find_last_of('.');
  if (dot != std::string::npos) base.erase(dot);
  return base.empty() ? "IMAGE" : base;
}

std::string folderWithSeparator(const std::string& folder) {
  if (folder.empty() || isSeparator(folder.back())) return folder;
  return folder + platform::folderSeparator();
}

std::string outputNameCandidate(const std::string& folder, const std::string& baseName, const std::string& extension,
                                int n) {
  std::string candidate = folder + baseName;
  if (n > 0) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "_%.2d", n);
    candidate += suffix;
  }
  return candidate + extension;
}

CreatedFile createOutputFile(const std::string& folder, const std::string& baseName, const std::string& extension) {
  CreatedFile created;
  for (int n = 0; n < kOutputNameCandidates; ++n) {
    const std::string candidate = outputNameCandidate(folder, baseName, extension, n);
    if (platform::pathExists(candidate)) continue;
    switch (platform::createNewFile(candidate, &created.file)) {
      case platform::CreateOutcome::Created: created.path = candidate; return created;
      // Moves the for loop on to the next n, as a name found taken above does.
      case platform::CreateOutcome::AlreadyExists: continue;
      // Another failure ends the search at once, with `path` left empty, instead of trying the
      // remaining names.
      case platform::CreateOutcome::Failed: created.outcome = OutputFileOutcome::CannotCreate; return created;
    }
  }
  created.outcome = OutputFileOutcome::NoFreeName;
  return created;
}

}  // namespace oz
