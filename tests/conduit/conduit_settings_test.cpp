// The conduit's settings: defaults, the exact matching of values, the save folder made to
// exist or replaced by the brand pictures folder, one section per user.
#include <gtest/gtest.h>

#include <fstream>

#include "conduit_harness.hpp"
#include "conduit_settings.hpp"

namespace oz::conduit::test {
namespace {

namespace fs = std::filesystem;

// The settings object is built from the three members above it, so it has to stay declared after
// them. Each test gets a new fixture and so starts with an empty profile.
class ConduitSettingsTest : public ::testing::Test {
 protected:
  std::string sep() { return std::string(1, desktop.folderSeparator()); }
  ScratchDesktop desktop;
  FixedTexts texts;
  ConduitUser alice{"alice", "/home/alice"};
  ConduitSettings settings{desktop, texts, alice};
};

TEST_F(ConduitSettingsTest, DefaultsWhenMissingOrEmpty) {
  EXPECT_EQ(settings.readPictureType(), "JPG");
  EXPECT_FALSE(settings.readDeleteAfterDownload());
  EXPECT_TRUE(settings.readOpenDownloadFolder());
  // The first round has no section at all; this one has the keys with empty values, which must
  // give the same defaults.
  desktop.profile["alice"] = {{"IMAGE_TYPE", ""}, {"DELETE_IMAGE_AFTER_DOWNLOAD", ""}, {"OPEN_DOWNLOAD_FOLDER", ""}};
  EXPECT_EQ(settings.readPictureType(), "JPG");
  EXPECT_FALSE(settings.readDeleteAfterDownload());
  EXPECT_TRUE(settings.readOpenDownloadFolder());
}

// Only an empty or missing value takes the default. Other text than "Yes" means off, so "yes"
// switches off even the folder opening, whose default is on.
TEST_F(ConduitSettingsTest, ValuesMatchExactly) {
  struct Case {
    const char* value;
    bool on;
  };
  for (const Case c :
       {Case{"Yes", true}, Case{"yes", false}, Case{"YES", false}, Case{"No", false}, Case{"1", false}}) {
    desktop.profile["alice"]["DELETE_IMAGE_AFTER_DOWNLOAD"] = c.value;
    desktop.profile["alice"]["OPEN_DOWNLOAD_FOLDER"] = c.value;
    EXPECT_EQ(settings.readDeleteAfterDownload(), c.on) << c.value;
    EXPECT_EQ(settings.readOpenDownloadFolder(), c.on) << c.value;
  }
  for (const char* type : {"jpg", "Jpg", "BMP", "GIF"}) {
    desktop.profile["alice"]["IMAGE_TYPE"] = type;
    EXPECT_FALSE(settings.pictureTypeIsJpeg()) << type;
  }
  EXPECT_TRUE(settings.writeDeleteAfterDownload(true));
  EXPECT_TRUE(settings.writeOpenDownloadFolder(false));
  EXPECT_EQ(desktop.profile["alice"]["DELETE_IMAGE_AFTER_DOWNLOAD"], "Yes");
  EXPECT_EQ(desktop.profile["alice"]["OPEN_DOWNLOAD_FOLDER"], "No");
  // An unknown choice such as 7 is stored like choice 0.
  for (auto [choice, value] :
       {std::pair{0, "ORVEN_FOLDER"}, {1, "PALM_FOLDER"}, {2, "USER_SPEC_FOLDER"}, {7, "ORVEN_FOLDER"}}) {
    EXPECT_TRUE(settings.writeFolderChoice(choice));
    EXPECT_EQ(desktop.profile["alice"]["FOLDER_CHOICE"], value);
  }
}

TEST_F(ConduitSettingsTest, TheSaveFolderIsMadeToExistWithItsParents) {
  const std::string deep = desktop.root.folder() + "a" + sep() + "b" + sep() + "c";
  desktop.profile["alice"]["IMAGE_SAVE_DIR"] = deep;
  // The returned folder ends in a separator although the stored value does not.
  EXPECT_EQ(settings.readSaveFolder(), deep + sep());
  EXPECT_TRUE(fs::is_directory(deep));
  EXPECT_EQ(desktop.profile["alice"]["IMAGE_SAVE_DIR"], deep);  // reading writes nothing back
}

TEST_F(ConduitSettingsTest, AFolderThatCannotBeMadeFallsBackToTheBrandFolder) {
  // A plain file blocks both cases below: a folder cannot be made beneath it, nor under its own
  // name.
  std::ofstream(desktop.root.path() / "file") << "x";
  // "Orven Pictures" is what FixedTexts returns for text 1037; the user's name forms the last
  // level.
  const std::string brand = desktop.root.folder() + "Orven Pictures" + sep() + "ZENTRIX" + sep() + "alice" + sep();
  EXPECT_EQ(settings.brandPicturesFolder(), brand);
  for (const std::string& bad : {desktop.root.folder() + "file" + sep() + "below", desktop.root.folder() + "file"}) {
    desktop.profile["alice"]["IMAGE_SAVE_DIR"] = bad;
    EXPECT_EQ(settings.readSaveFolder(), brand) << bad;
    // Unlike a successful read, the fallback replaces the stored folder in the profile.
    EXPECT_EQ(desktop.profile["alice"]["IMAGE_SAVE_DIR"], brand);
    EXPECT_TRUE(fs::is_directory(brand));
    // Removed so that the second round has to create the brand folder again, not find the one left
    // by the first.
    fs::remove_all(desktop.root.path() / "Orven Pictures");
  }
  // A failed save returns false and leaves the profile as the last fallback wrote it.
  EXPECT_FALSE(settings.saveSaveFolder(desktop.root.folder() + "file" + sep() + "x"));
  EXPECT_EQ(desktop.profile["alice"]["IMAGE_SAVE_DIR"], brand);  // nothing written
}

TEST_F(ConduitSettingsTest, DeviceNamesAreNeverFolders) {
  // With another separator these strings are ordinary file names, so the test would prove nothing
  // there.
  if (desktop.folderSeparator() != '\\') GTEST_SKIP() << "device names are a Windows matter";
  // Covers a raw device path, a reserved name on its own, and one in lower case with an extension
  // below a missing parent; Windows reserves com1 in that form too.
  for (const std::string& device : {std::string("\\\\.\\PhysicalDrive0\\"), desktop.root.folder() + "NUL\\",
                                    desktop.root.folder() + "x\\com1.txt\\"}) {
    EXPECT_FALSE(makeFolderExist(desktop, device)) << device;
  }
}

// Both settings objects share one desktop, so only the section name keeps the users apart: after
// alice's type becomes BMP, bob still reads the default.
TEST_F(ConduitSettingsTest, EachUserHasASectionAndABrandFolderOfTheirOwn) {
  ConduitUser bob{"bob", "C:\\Users\\bob"};
  ConduitSettings bobSettings(desktop, texts, bob);
  EXPECT_TRUE(settings.writePictureType("BMP"));
  EXPECT_EQ(bobSettings.readPictureType(), "JPG");
  EXPECT_NE(settings.brandPicturesFolder(), bobSettings.brandPicturesFolder());
  // The user's folder is taken as text, so where the separator is '/' the expected result mixes
  // both kinds: C:\Users\bob/ZENTRIX/.
  EXPECT_EQ(bobSettings.palmUserFolder(), "C:\\Users\\bob" + sep() + "ZENTRIX" + sep());
  // A folder that already ends in a separator must give the same result, with none doubled.
  bob.desktopFolder += sep();
  EXPECT_EQ(bobSettings.palmUserFolder(), "C:\\Users\\bob" + sep() + "ZENTRIX" + sep());
}

}  // namespace
}  // namespace oz::conduit::test
