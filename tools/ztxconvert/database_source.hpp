// The camera's picture database as a source: a Palm database file (a HotSync backup of
// the handheld) whose creator is "VOZA", whatever its name. Every picture group whose
// status byte is not 0 becomes one picture, named from its name record, read through the
// conduit's own group reading (conduit/core/picture_group_reader.hpp) from the stand-in's
// handheld, so that the file written is byte for byte the one the conduit writes.
//
// A group that cannot be taken is reported in plain words and the others still convert;
// when a group's header record cannot be read at all, the records after it cannot be told
// apart, so the walk ends there (with that group reported).
#pragma once

#include <string>
#include <vector>

#include "sources.hpp"

namespace ztxconvert {

// By content: the Palm database header with the camera's creator.
bool isPictureDatabaseFile(const std::string& path);

// One PictureRef per group to convert (entry: the index of its header record), in order.
std::vector<PictureRef> databasePictures(const std::string& path);

ReadOutcome readDatabasePicture(const PictureRef& ref, SourcePicture* picture);

}  // namespace ztxconvert
