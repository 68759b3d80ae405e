// The output-name rule that every writer of picture files follows: the base name taken
// from what a caller hands over, the folder with its separator, and the free name among
// base.ext, base_01.ext ... base_100.ext.
//
// The name a caller hands over may come from the handheld, so only its last component is
// used ('\\', '/' and a drive colon all end a component) and the file always lands
// directly in the output folder. No existing file is ever opened: the file is created
// exclusively, and a name that appears between the existence test and the creation is
// passed over like any taken name.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace oz {

// The base name: the last component of `name`, cut at its last dot. A name with nothing
// left ("", ".jpg", "dir\\") becomes "IMAGE".
std::string outputBaseName(const std::string& name);

// `folder` with a separator at its end (the platform's, when it has none of its own). An
// empty folder stays empty: the current folder.
std::string folderWithSeparator(const std::string& folder);

// The candidates in the order they are tried: 0 is folder + base + extension, n from 1 to
// 100 adds "_" and n with at least two digits to the base.
constexpr int kOutputNameCandidates = 101;
std::string outputNameCandidate(const std::string& folder, const std::string& baseName, const std::string& extension,
                                int n);

enum class OutputFileOutcome { Created, CannotCreate, NoFreeName };

struct CreatedFile {
  OutputFileOutcome outcome = OutputFileOutcome::Created;
  std::FILE* file = nullptr;  // open for binary writing when created; the caller closes it
  std::string path;
};

// Creates the first free candidate. `folder` ends with a separator (or is empty).
CreatedFile createOutputFile(const std::string& folder, const std::string& baseName, const std::string& extension);

}  // namespace oz
