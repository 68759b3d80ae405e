/*
 * Passes the desktop requests on to the platform layer and returns its answers unchanged, holding
 * no state of its own. What it adds is a fixed capacity for profile values and the choice of the
 * brand folder's root.
 */
#include "platform_desktop.hpp"

#include "oz/files.hpp"
#include "oz/platform.hpp"
#include "oz/profile.hpp"

namespace oz::conduit {

namespace {
// What a profile value is read into: a longer value is cut, as the system's buffer cuts it.
constexpr std::size_t kProfileValueCapacity = 512;
}  // namespace

std::string PlatformDesktop::readProfileString(const std::string& file, const std::string& section,
                                               const std::string& key, const std::string& fallback) {
  return platform::readProfileString(file, section, key, fallback, kProfileValueCapacity);
}

bool PlatformDesktop::writeProfileString(const std::string& file, const std::string& section, const std::string& key,
                                         const std::string& value) {
  return platform::writeProfileString(file, section, key, value);
}

bool PlatformDesktop::createFolders(const std::string& path) { return platform::createFolders(path); }

std::optional<uint64_t> PlatformDesktop::freeBytes(const std::string& folder) { return platform::freeBytes(folder); }

std::optional<uint64_t> PlatformDesktop::lastWriteTimeOfWritableFile(const std::string& path) {
  return platform::writableFileLastWriteTime(path);
}

// The zone comes from the library that also holds the capture stamp rule, so no conversion is
// needed here.
TimeZoneRules PlatformDesktop::timeZone() { return oz::desktopCaptureZone(); }

// The root follows the separator in use, so it fits paths built with folderSeparator(): a
// backslash gives the drive root, and another separator gives "/".
std::string PlatformDesktop::brandFolderRoot() { return folderSeparator() == '\\' ? "C:\\" : "/"; }

char PlatformDesktop::folderSeparator() { return platform::folderSeparator(); }

}  // namespace oz::conduit
