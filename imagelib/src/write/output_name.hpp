// Choosing a free output name and creating the file under it.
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

// `folder` with a separator at its end (the platform's, when it has none of its own).
std::string folderWithSeparator(const std::string& folder);

struct CreatedFile {
  int32_t result = 0;  // 0, 3 (cannot create) or 13 (no free name)
  std::FILE* file = nullptr;
  std::string path;
};

// Tries folder + base + extension, then base_01 ... base_100; 101 candidates in all.
CreatedFile createOutputFile(const std::string& folder, const std::string& baseName, const std::string& extension);

}  // namespace oz
