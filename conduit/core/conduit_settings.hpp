// The conduit's per-user settings in the profile file "ozconduit.ini": one section per
// HotSync user, read anew at every use (nothing is cached, so a change made between two
// reads is seen by the second), and the three picture folders.
//
// A value is what the file holds unless that is missing or empty, in which case it is the
// key's default. "JPG" and "Yes" are matched exactly, case and all: "jpg" means BMP and
// "yes" means off.
#pragma once

#include <string>

#include "desktop.hpp"

namespace oz::conduit {

constexpr const char* kSettingsFile = "ozconduit.ini";
constexpr int kBrandFolderTextId = 1037;

// What OpenConduit and CfgConduit learn of the user and that later calls reuse.
struct ConduitUser {
  std::string name;           // names the settings section
  std::string desktopFolder;  // the user's folder on the desktop, from the host
};

enum class FolderChoice { Brand = 0, PalmUserFolder = 1, UserSpecified = 2 };

class ConduitSettings {
 public:
  ConduitSettings(Desktop& desktop, LanguageTexts& texts, const ConduitUser& user)
      : desktop_(desktop), texts_(texts), user_(user) {}

  std::string readPictureType();  // "JPG" by default
  bool writePictureType(const std::string& type);
  bool pictureTypeIsJpeg() { return isJpegType(readPictureType()); }
  static bool isJpegType(const std::string& type) { return type == "JPG"; }

  // Always a folder that ends in a separator and exists, or the brand pictures folder
  // (written back as the setting) when the configured one cannot be made to exist.
  std::string readSaveFolder();
  // Makes the folder exist, then writes it; false when either fails (nothing written
  // when the folder cannot be made).
  bool saveSaveFolder(const std::string& folder);

  bool readDeleteAfterDownload();
  bool writeDeleteAfterDownload(bool on);
  bool readOpenDownloadFolder();
  bool writeOpenDownloadFolder(bool on);
  // 1 is written as "PALM_FOLDER", 2 as "USER_SPEC_FOLDER", anything else "ORVEN_FOLDER".
  bool writeFolderChoice(int choice);

  // Formed, not created.
  std::string brandPicturesFolder();
  std::string palmUserFolder();

 private:
  std::string read(const char* key, const std::string& fallback);
  bool write(const char* key, const std::string& value);
  std::string withSeparator(std::string folder);

  Desktop& desktop_;
  LanguageTexts& texts_;
  const ConduitUser& user_;
};

// Makes the folder `path` exist, creating missing parents on the way; an empty path
// succeeds. Fails when an element of the path exists as anything but a folder, when a
// folder cannot be created, or when the path names a device rather than a file.
bool makeFolderExist(Desktop& desktop, const std::string& path);

}  // namespace oz::conduit
