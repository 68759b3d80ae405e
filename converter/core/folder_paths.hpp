// The paths of the folder trees, formed and taken apart as text. A tree keeps no paths:
// an item's path is its own text and its ancestors', top first, joined with backslashes
// and without a trailing backslash ("C:\Photos\IMG_0012.ZTX", "C:" for a drive). These
// rules are about Windows paths whatever the build, so that they are tested natively.
#pragma once

#include <string>
#include <vector>

#include "text_case.hpp"

namespace oz::converter {

template <class String>
String joinItemPath(const std::vector<String>& textsTopFirst) {
  String path;
  for (const String& text : textsTopFirst) {
    if (!path.empty()) path += typename String::value_type('\\');
    path += text;
  }
  return path;
}

// The text a top-level item shows for a drive root or a root folder: the path without
// its trailing backslashes ("C:\" gives "C:").
template <class String>
String topLevelText(String path) {
  while (!path.empty() && path.back() == typename String::value_type('\\')) path.pop_back();
  return path;
}

template <class String>
String withTrailingBackslash(String path) {
  if (path.empty() || path.back() != typename String::value_type('\\')) path += typename String::value_type('\\');
  return path;
}

// The components by which a stored path is looked up in a tree, in upper case, from the
// drive on: "c:\photos\" gives "C:" and "PHOTOS". Empty components (doubled backslashes)
// are dropped, as no item has an empty text.
template <class String>
std::vector<String> lookupComponents(const String& path) {
  const String upper = upperCased(path);
  std::vector<String> parts;
  String part;
  for (const auto c : upper) {
    if (c == typename String::value_type('\\')) {
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) parts.push_back(part);
  return parts;
}

// The folder kept for the source tree from the path of its first selected item. An item
// whose last component has an extension is taken for a file and gives its folder, with
// one trailing backslash removed ("C:\Photos\IMG_0012.ZTX" gives "C:\Photos",
// "C:\IMG_0012.ZTX" gives "C:"); any other item gives its own path. A folder whose name
// has a dot, "My.Pics", is therefore taken for a file too.
template <class String>
String savedSourceFolder(const String& itemPath) {
  using Char = typename String::value_type;
  const auto lastSeparator = itemPath.find_last_of(String{Char('\\'), Char('/'), Char(':')});
  const std::size_t nameStart = lastSeparator == String::npos ? 0 : lastSeparator + 1;
  const auto dot = itemPath.find_last_of(Char('.'));
  const bool hasExtension = dot != String::npos && dot >= nameStart;
  if (!hasExtension) return itemPath;
  String folder = itemPath.substr(0, nameStart);
  if (!folder.empty() && (folder.back() == Char('\\') || folder.back() == Char('/'))) folder.pop_back();
  return folder;
}

}  // namespace oz::converter
