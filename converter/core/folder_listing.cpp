// Folder listings: one directory search per listing, and one per child folder to decide
// its expand button, which stops at the first entry that qualifies.
#include "folder_listing.hpp"

#include <algorithm>
#include <utility>

#include "oz/platform.hpp"
#include "text_case.hpp"

namespace oz::converter {

namespace {

using Char = PathText::value_type;

// Both lengths are tested before any character is read, so an empty name is safe to pass, and
// names such as ".git" or "..." are not dot entries.
bool isDotEntry(const PathText& name) {
  return (name.size() == 1 && name[0] == Char('.')) ||
         (name.size() == 2 && name[0] == Char('.') && name[1] == Char('.'));
}

// Adds a separator only where the folder lacks one: with a backslash as separator, "C:\" and "C:"
// both give "C:\a" for the name "a". A trailing '/' counts as well, and an empty folder gives the
// separator followed by the name.
PathText childPath(const PathText& folder, const PathText& name) {
  PathText path = folder;
  const Char separator = Char(platform::folderSeparator());
  if (path.empty() || (path.back() != separator && path.back() != Char('/'))) path += separator;
  return path + name;
}

}  // namespace

const PathText& everyFile() {
  static const PathText kEveryFile{Char('*'), Char('.'), Char('*')};
  return kEveryFile;
}

bool passesFilter(const PathText& fullPath, const PathText& upperFilter) {
  // The filter is compared as a whole and otherwise searched literally, so an asterisk in "*.ZTX"
  // would have to occur in the path itself. An empty filter passes every path.
  return upperFilter == everyFile() || containsUpperCased(fullPath, upperFilter);
}

void sortForDisplay(std::vector<PathText>& paths) {
  std::stable_sort(paths.begin(), paths.end(),
                   [](const PathText& a, const PathText& b) { return compareCaseless(a, b) < 0; });
}

bool listFolder(const PathText& folder, bool showFiles, const PathText& upperFilter, FolderListing& listing) {
  listing.folders.clear();
  listing.files.clear();
  const bool read = platform::forEachFolderEntry(folder, [&](const platform::FolderEntry& entry) {
    if (entry.folder) {
      if (!isDotEntry(entry.name)) listing.folders.push_back(childPath(folder, entry.name));
    } else if (showFiles) {
      PathText path = childPath(folder, entry.name);
      if (passesFilter(path, upperFilter)) listing.files.push_back(std::move(path));
    }
    return true;
  });
  sortForDisplay(listing.folders);
  sortForDisplay(listing.files);
  return read;
}

bool hasContentsToShow(const PathText& folder, bool showFiles) {
  bool found = false;
  platform::forEachFolderEntry(folder, [&](const platform::FolderEntry& entry) {
    // Each entry overwrites the answer, which is sound because the first true one ends the search.
    found = entry.folder ? !isDotEntry(entry.name) : showFiles && !entry.hidden;
    return !found;
  });
  return found;
}

}  // namespace oz::converter
