// Profile files: the same cases against the system's functions under Wine and against
// our own reader and writer natively, so that both follow one set of rules.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "oz/platform.hpp"
#include "oz/profile.hpp"
#include "test_support.hpp"

namespace {

using oz::platform::readProfileString;
using oz::platform::writeProfileString;
using oz::test::TempDir;

// Nothing is translated on the way, so the comparisons below see the line ends exactly as they lie
// on disk.
std::string text(const std::string& path) {
  const std::vector<uint8_t> bytes = oz::test::readFile(path);
  return std::string(bytes.begin(), bytes.end());
}

void writeText(const std::string& path, const std::string& content) {
  oz::test::writeFile(path, std::vector<uint8_t>(content.begin(), content.end()));
}

TEST(Profile, ANewFileHoldsTheSectionAndTheKey) {
  TempDir dir;
  const std::string file = dir.folder() + "settings.ini";
  ASSERT_TRUE(writeProfileString(file, "Ann", "IMAGE_TYPE", "JPG"));
  // The whole file is compared: no blanks around the equals sign, no blank line, and CR LF after
  // both lines, natively as under Wine.
  EXPECT_EQ(text(file), "[Ann]\r\nIMAGE_TYPE=JPG\r\n");
}

TEST(Profile, ValuesReadBackPerSectionWithoutRegardToCase) {
  TempDir dir;
  const std::string file = dir.folder() + "settings.ini";
  ASSERT_TRUE(writeProfileString(file, "Ann", "IMAGE_TYPE", "JPG"));
  ASSERT_TRUE(writeProfileString(file, "Bob", "IMAGE_TYPE", "BMP"));
  ASSERT_TRUE(writeProfileString(file, "Ann", "DELETE_AFTER_DOWNLOAD", "No"));
  ASSERT_TRUE(writeProfileString(file, "ann", "image_type", "BMP"));  // the same key of the same section
  // The value comes from the fourth write. Had that one added a second section "ann" beside the
  // first, a reader that stops at the first match would still answer JPG.
  EXPECT_EQ(readProfileString(file, "Ann", "IMAGE_TYPE", "none"), "BMP");
  EXPECT_EQ(readProfileString(file, "ANN", "Delete_After_Download", "none"), "No");
  EXPECT_EQ(readProfileString(file, "Bob", "IMAGE_TYPE", "none"), "BMP");
  // The key exists, but only in Ann's section: a lookup must stop at the end of its own section
  // and give the default.
  EXPECT_EQ(readProfileString(file, "Bob", "DELETE_AFTER_DOWNLOAD", "none"), "none");
  EXPECT_EQ(readProfileString(file, "Cid", "IMAGE_TYPE", "none"), "none");
  EXPECT_EQ(readProfileString(dir.folder() + "missing.ini", "Ann", "IMAGE_TYPE", "none"), "none");
}

TEST(Profile, AHandWrittenFileReadsAsTheSystemReadsIt) {
  TempDir dir;
  const std::string file = dir.folder() + "hand.ini";
  // Ann's lines end in CR LF and Bob's in a bare LF, so the reader has to take both within one
  // file.
  writeText(file,
            "; settings\r\n"
            "[Ann]\r\n"
            "  IMAGE_SAVE_DIR =  C:\\Pictures\\  \r\n"
            "QUOTED=\"  spaced  \"\r\n"
            "EMPTY=\r\n"
            "NOVALUE\r\n"
            "\r\n"
            "[Bob]\n"
            "IMAGE_TYPE=BMP\n");
  // Each case is two pairs: section and key, then the expected value and an unused empty string.
  // Blanks around a bare value are trimmed, while quotes are taken off and keep the blanks inside
  // them. "EMPTY=" is a present, empty value, but a line without an equals sign counts as no key
  // at all and gives the fallback.
  const std::pair<const char*, const char*> cases[][2] = {
      {{"Ann", "IMAGE_SAVE_DIR"}, {"C:\\Pictures\\", ""}},
      {{"Ann", "QUOTED"}, {"  spaced  ", ""}},
      {{"Ann", "EMPTY"}, {"", ""}},
      {{"Ann", "NOVALUE"}, {"fallback", ""}},
      {{"Bob", "IMAGE_TYPE"}, {"BMP", ""}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(readProfileString(file, c[0].first, c[0].second, "fallback"), c[1].first) << c[0].second;
}

TEST(Profile, WritingKeepsTheOtherLines) {
  TempDir dir;
  const std::string file = dir.folder() + "kept.ini";
  writeText(file, "[Ann]\r\n; a note\r\nIMAGE_TYPE=JPG\r\nOPEN_DOWNLOAD_FOLDER=Yes\r\n[Bob]\r\nIMAGE_TYPE=BMP\r\n");
  ASSERT_TRUE(writeProfileString(file, "Ann", "image_type", "BMP"));
  ASSERT_TRUE(writeProfileString(file, "Ann", "FOLDER_CHOICE", "PALM_FOLDER"));
  // The changed line stays in its place and keeps its own spelling of the key, though the write
  // said "image_type". The new key goes to the end of Ann's section, before [Bob], not to the end
  // of the file.
  EXPECT_EQ(text(file),
            "[Ann]\r\n; a note\r\nIMAGE_TYPE=BMP\r\nOPEN_DOWNLOAD_FOLDER=Yes\r\nFOLDER_CHOICE=PALM_FOLDER\r\n"
            "[Bob]\r\nIMAGE_TYPE=BMP\r\n");
}

TEST(Profile, AValueIsCutToTheBuffer) {
  TempDir dir;
  const std::string file = dir.folder() + "long.ini";
  ASSERT_TRUE(writeProfileString(file, "Ann", "IMAGE_SAVE_DIR", "C:\\a\\long\\path\\"));
  // The size counts the terminating zero: 6 leaves room for the five characters C:\a\.
  EXPECT_EQ(readProfileString(file, "Ann", "IMAGE_SAVE_DIR", "", 6), "C:\\a\\");
  // The default is cut by the same rule: a size of 4 leaves three characters.
  EXPECT_EQ(readProfileString(file, "Ann", "MISSING", "fallback", 4), "fal");
}

TEST(Profile, AFileThatCannotBeWrittenFails) {
  TempDir dir;
  // The scratch folder is new and empty, so the folder named here does not exist, and the writer
  // must fail, not create it.
  EXPECT_FALSE(
      writeProfileString(dir.folder() + "missing" + oz::platform::folderSeparator() + "x.ini", "Ann", "K", "V"));
}

}  // namespace
