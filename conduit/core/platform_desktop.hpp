// The conduit's desktop through the platform seam: the settings file of the profile
// functions, folders, free space, file times and the time zone. Only the opening of a
// folder in the desktop's file browser is left to the binding (the shell, on Windows).
#pragma once

#include "desktop.hpp"

namespace oz::conduit {

class PlatformDesktop : public Desktop {
 public:
  std::string readProfileString(const std::string& file, const std::string& section, const std::string& key,
                                const std::string& fallback) override;
  bool writeProfileString(const std::string& file, const std::string& section, const std::string& key,
                          const std::string& value) override;
  bool createFolders(const std::string& path) override;
  std::optional<uint64_t> freeBytes(const std::string& folder) override;
  std::optional<uint64_t> lastWriteTimeOfWritableFile(const std::string& path) override;
  TimeZoneRules timeZone() override;
  // "C:\" where folders are Windows folders, the root elsewhere.
  std::string brandFolderRoot() override;
  char folderSeparator() override;
};

}  // namespace oz::conduit
