// Listing one folder for a folder tree: which entries it shows and in which order. The
// folders come first, then (when the tree shows files) the files that pass its filter,
// each group sorted by full path without regard to case. Listing reads the disk every
// time; nothing is cached, so that a tree always shows what is there now.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace oz::converter {

// A path in the system's own form: UTF-16 on Windows, bytes elsewhere.
using PathText = std::filesystem::path::string_type;

// The filter that admits every file.
const PathText& everyFile();

// True when a file passes the filter: the filter admits every file, or the file's full
// path, in upper case, contains the filter text (given in upper case) anywhere.
bool passesFilter(const PathText& fullPath, const PathText& upperFilter);

// Sorts in ascending order without regard to case, keeping the order of paths that
// compare equal.
void sortForDisplay(std::vector<PathText>& paths);

struct FolderListing {
  std::vector<PathText> folders;  // full paths, sorted
  std::vector<PathText> files;    // full paths, sorted; empty when files are not shown
};

// Lists `folder` (with or without its trailing separator). Hidden entries are listed.
// False when the folder cannot be read; the listing is then empty.
bool listFolder(const PathText& folder, bool showFiles, const PathText& upperFilter, FolderListing& listing);

// Whether a folder gets an expand button: it has a subfolder, or, when files are shown,
// a file that is not hidden. The filter does not count here, so a folder may open onto
// nothing. The search stops at the first entry that qualifies.
bool hasContentsToShow(const PathText& folder, bool showFiles);

}  // namespace oz::converter
