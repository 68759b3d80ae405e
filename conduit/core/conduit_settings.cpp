/*
 * Keeps a user's choices in the profile file and turns the folder settings into paths ready for
 * use. Every read and write goes through one pair of helpers that use the user's name as the
 * section, so a changed name in the shared user record takes effect at the next call. Folder paths
 * get a closing separator, and the save folder is made to exist before it is stored or handed out.
 * Paths that name a device are refused before any folder is created.
 */
#include "conduit_settings.hpp"

#include "file_names.hpp"

namespace oz::conduit {

namespace {

constexpr const char* kPictureTypeKey = "IMAGE_TYPE";
constexpr const char* kSaveFolderKey = "IMAGE_SAVE_DIR";
constexpr const char* kDeleteKey = "DELETE_IMAGE_AFTER_DOWNLOAD";
constexpr const char* kOpenFolderKey = "OPEN_DOWNLOAD_FOLDER";
constexpr const char* kFolderChoiceKey = "FOLDER_CHOICE";

bool isSeparator(Desktop& desktop, char c) {
  // Windows takes '/' as well as its own '\\'.
  return c == desktop.folderSeparator() || (desktop.folderSeparator() == '\\' && c == '/');
}

// A path in the device space ("\\.\...", "\\?\...") or with a device name as one of its
// elements reaches something other than a folder; it is never created.
bool namesDevice(Desktop& desktop, const std::string& path) {
  if (desktop.folderSeparator() == '\\' && path.size() >= 4 && isSeparator(desktop, path[0]) &&
      isSeparator(desktop, path[1]) && (path[2] == '.' || path[2] == '?') && isSeparator(desktop, path[3]))
    return true;
  if (desktop.folderSeparator() != '\\') return false;
  std::string::size_type start = 0;
  // With `<=` the empty element after a closing separator is looked at too, and the loop still
  // ends: for a path of 5 characters the last pass starts at 5 and sets start to 6.
  while (start <= path.size()) {
    std::string::size_type end = start;
    while (end < path.size() && !isSeparator(desktop, path[end])) ++end;
    std::string element = path.substr(start, end - start);
    // A drive prefix can stand directly before a name, so "C:NUL" is tested as "NUL". Only the
    // first element can carry one.
    if (element.size() >= 2 && element[1] == ':' && start == 0) element.erase(0, 2);
    if (isDeviceName(element)) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

std::string ConduitSettings::read(const char* key, const std::string& fallback) {
  const std::string value = desktop_.readProfileString(kSettingsFile, user_.name, key, fallback);
  // The profile call gets the default for a missing key; this test covers a key that is present
  // with an empty value.
  return value.empty() ? fallback : value;
}

bool ConduitSettings::write(const char* key, const std::string& value) {
  return desktop_.writeProfileString(kSettingsFile, user_.name, key, value);
}

std::string ConduitSettings::withSeparator(std::string folder) {
  if (folder.empty() || !isSeparator(desktop_, folder.back())) folder += desktop_.folderSeparator();
  return folder;
}

std::string ConduitSettings::readPictureType() { return read(kPictureTypeKey, "JPG"); }
bool ConduitSettings::writePictureType(const std::string& type) { return write(kPictureTypeKey, type); }

std::string ConduitSettings::brandPicturesFolder() {
  const char s = desktop_.folderSeparator();
  // The root and the language text are joined with nothing between them, so any separator there
  // has to come from one of the two.
  return desktop_.brandFolderRoot() + texts_.text(kBrandFolderTextId) + s + "ZENTRIX" + s + user_.name + s;
}

std::string ConduitSettings::palmUserFolder() {
  return withSeparator(user_.desktopFolder) + "ZENTRIX" + desktop_.folderSeparator();
}

std::string ConduitSettings::readSaveFolder() {
  const std::string brand = brandPicturesFolder();
  const std::string folder = withSeparator(read(kSaveFolderKey, brand));
  if (makeFolderExist(desktop_, folder)) return folder;
  // Creates the brand folder and stores it in one call. This replaces the configured folder, so
  // one that is only unreachable for the moment is not tried again at the next read.
  saveSaveFolder(brand);
  return brand;
}

bool ConduitSettings::saveSaveFolder(const std::string& folder) {
  const std::string copy = withSeparator(folder);
  // Creation comes before the write, so a folder that cannot be made leaves the old setting in
  // place.
  if (!makeFolderExist(desktop_, copy)) return false;
  return write(kSaveFolderKey, copy);
}

bool ConduitSettings::readDeleteAfterDownload() { return read(kDeleteKey, "No") == "Yes"; }
bool ConduitSettings::writeDeleteAfterDownload(bool on) { return write(kDeleteKey, on ? "Yes" : "No"); }
bool ConduitSettings::readOpenDownloadFolder() { return read(kOpenFolderKey, "Yes") == "Yes"; }
bool ConduitSettings::writeOpenDownloadFolder(bool on) { return write(kOpenFolderKey, on ? "Yes" : "No"); }

bool ConduitSettings::writeFolderChoice(int choice) {
  const char* value = choice == 1 ? "PALM_FOLDER" : choice == 2 ? "USER_SPEC_FOLDER" : "ORVEN_FOLDER";
  return write(kFolderChoiceKey, value);
}

bool makeFolderExist(Desktop& desktop, const std::string& path) {
  if (path.empty()) return true;
  // Must come before createFolders, which would otherwise be given the device path.
  if (namesDevice(desktop, path)) return false;
  return desktop.createFolders(path);
}

}  // namespace oz::conduit
