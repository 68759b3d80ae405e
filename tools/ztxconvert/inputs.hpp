// Turning the operands into the list of files to convert, in a fixed order: operands as
// given; inside a folder (with -r) entries sorted by name, each subfolder walked where it
// falls in that order. A file is taken when its whole path contains ".ZTX" in any case.
// Symbolic links to folders are not followed, so a walk always ends.
#pragma once

#include <string>
#include <vector>

namespace ztxconvert {

struct Input {
  std::string path;
  std::string skipReason;  // empty: to be converted
};

std::vector<Input> collectInputs(const std::vector<std::string>& operands, bool recursive);

}  // namespace ztxconvert
