// The kinds of input ztxconvert reads pictures from, and reading one picture for the
// library. A new kind plugs in here: a SourceKind, its test in recogniseSource, its
// pictures in picturesOf and its reading in readPicture; nothing else changes.
//
// A file named on the command line is recognised by its content; files found by a -r
// walk are taken by the ".ZTX" path rule and checked when they are read. Reading never
// throws; a refusal comes back as a plain reason (and, for picture files, with the
// converter's own strings 112 and 120, which it tells the user as its window does).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "convert_picture.hpp"

namespace ztxconvert {

enum class SourceKind {
  PictureFile,      // a saved picture (.ZTX): one header record, one picture
  PictureDatabase,  // the camera's picture database (creator "VOZA"): a picture per group to download
};

// One picture of one source, in the order the run converts them.
struct PictureRef {
  std::string path;  // the source file
  SourceKind kind = SourceKind::PictureFile;
  uint32_t entry = 0;  // which picture of a source that holds several
  std::string label;   // how reports name the picture: the path, or the path and the entry
};

// A picture as the library takes it.
struct SourcePicture {
  std::string baseName;  // the output name without extension
  oz::PictureHeader header{};
  std::vector<uint8_t> data;         // the chunks back to back
  std::vector<uint32_t> chunkSizes;  // in the order they are handed over
};

struct Recognised {
  std::optional<SourceKind> kind;
  std::string notAPicture;  // why not, when no kind applies
};

// By content. A file that cannot be opened counts as a picture file, so that reading it
// tells the user why, as for any picture file.
Recognised recogniseSource(const std::string& path);

// The pictures of a recognised source, in order; a picture file holds exactly one.
std::vector<PictureRef> picturesOf(const std::string& path, SourceKind kind);

struct ReadOutcome {
  bool read = false;
  std::string reason;                 // plain words for a refusal
  std::vector<std::string> messages;  // what the reading told the user
};

ReadOutcome readPicture(const PictureRef& ref, SourcePicture* picture);

}  // namespace ztxconvert
