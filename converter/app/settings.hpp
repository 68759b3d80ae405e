// The converter's settings: one registry key that the installation creates, opened for
// reading or for setting values and never created here, so that a missing key shows as
// a damaged installation rather than being made up again. All values are REG_SZ.
#pragma once

#include <optional>
#include <string>

namespace oz::converter {

struct StoredPaths {
  std::wstring from;  // folder to open in the source tree
  std::wstring to;    // folder to open in the destination tree
};

class ConverterSettings {
 public:
  // The stored picture type (see parsePictureType); nothing when the key cannot be opened.
  std::optional<int> readPictureType() const;
  void writePictureType(int pictureType) const;

  // Both paths, each one that is missing, unreadable or longer than 259 characters
  // replaced by `fallback`; nothing when the key cannot be opened.
  std::optional<StoredPaths> readPaths(const std::wstring& fallback) const;
  // Writes each path that is not empty; an empty one leaves the stored value alone.
  void writePaths(const StoredPaths& paths) const;
};

}  // namespace oz::converter
