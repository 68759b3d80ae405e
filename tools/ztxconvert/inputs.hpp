// Turning the operands into the list of pictures to convert, in a fixed order: operands
// as given; inside a folder (with -r) entries sorted by name, each subfolder walked where
// it falls in that order. A file named on the command line is recognised by its content;
// a walk takes the files whose whole path contains ".ZTX" in any case. Scratch space is
// never input, symbolic links to folders are not followed (so a walk always ends), and a
// file reached twice (named twice, or named and walked) is taken once.
#pragma once

#include <string>
#include <vector>

#include "sources.hpp"

namespace ztxconvert {

struct Skipped {
  std::string path;
  std::string reason;
};

struct Inputs {
  std::vector<PictureRef> pictures;
  std::vector<Skipped> skipped;  // operands that are not pictures: folders without -r, unreadable folders
  std::vector<Skipped> failed;   // files named on the command line that are not camera pictures
};

Inputs collectInputs(const std::vector<std::string>& operands, bool recursive);

}  // namespace ztxconvert
