// The picture types ztxconvert writes, in one table: the names -t takes, the extension of
// the file written and the writer that makes it. A new type is one more entry.
#pragma once

#include <cstdint>
#include <string>

#include "sources.hpp"

namespace oz {
class PictureConverter;
}

namespace ztxconvert {

struct OutputType;

// Writes `picture` into `folder` (which it owns alone: a scratch folder) as a file named
// after picture.baseName with the type's extension. Returns an empty text when the file
// is whole, otherwise why not; `kept` tells that a file was left all the same (written,
// but not stamped with its capture time).
using PictureWriter = std::string (*)(const SourcePicture& picture, const std::string& folder, const OutputType& type,
                                      oz::PictureConverter& converter, bool* kept);

struct OutputType {
  const char* names[4];   // as -t takes them; unused places are null
  const char* extension;  // of the file written, as the library writes it: ".JPG"
  uint32_t libraryType;   // for the library's writers
  PictureWriter write;
};

const OutputType* outputTypeNamed(const std::string& name);
const OutputType& defaultOutputType();
// "jpg|bmp", for the usage text and errors.
std::string outputTypeNames();

}  // namespace ztxconvert
