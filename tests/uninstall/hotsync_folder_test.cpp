// The HotSync folder found in the uninstaller's command line, in a single-byte code page
// and in a double-byte one whose second bytes include the backslash.
#include "hotsync_folder.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using oz::uninstall::hotSyncFolderFromCommandLine;
using oz::uninstall::kMaxHotSyncFolderLength;

// Without lead bytes each 0x5C byte counts as a backslash.
bool singleByte(unsigned char) { return false; }
// Lead bytes of the Japanese code page 932.
bool japanese(unsigned char byte) { return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC); }

// A Japanese character whose second byte is a backslash.
const std::string kHyou = "\x95\x5C";

// One command line and the folder expected from it; an empty folder means that none is found. The
// description is printed when the case fails.
struct Case {
  const char* what;
  oz::uninstall::LeadByteTest codePage;
  std::string commandLine;
  std::string folder;
};

TEST(HotSyncFolder, FromCommandLine) {
  // The folder runs from behind -c, with or without a quote, through the last backslash before the
  // closing quote. C:\Palm\hotsync.exe thus gives C:\Palm\, and a backslash that comes first and
  // alone gives nothing. The bytes 0x95 0x5C are one character under the Japanese test, so the
  // folder ends before them; under the single-byte test the second is a backslash and the folder
  // includes both.
  const Case cases[] = {
      {"quoted file in the folder", singleByte, R"("C:\Program Files\Orven\uninst.exe" -c"C:\Palm\hotsync.exe")",
       R"(C:\Palm\)"},
      {"quoted folder", singleByte, R"(uninst.exe -c"C:\Palm\")", R"(C:\Palm\)"},
      {"unquoted folder", singleByte, R"(uninst.exe -cC:\Palm\)", R"(C:\Palm\)"},
      {"folder with spaces, more after it", singleByte, R"(u -c"C:\Program Files\Palm\hotsync.exe" -s)",
       R"(C:\Program Files\Palm\)"},
      {"no switch", singleByte, R"("C:\Program Files\Orven\uninst.exe")", ""},
      {"switch in upper case", singleByte, R"(uninst.exe -C"C:\Palm\")", ""},
      {"switch at the very end", singleByte, "uninst.exe -c", ""},
      {"no backslash", singleByte, R"(uninst.exe -c"hotsync.exe")", ""},
      {"only backslash first", singleByte, R"(uninst.exe -c"\hotsync.exe")", ""},
      {"trail byte is no backslash", japanese, "u -c\"C:\\Palm\\" + kHyou + "\"", R"(C:\Palm\)"},
      {"same bytes, single-byte page", singleByte, "u -c\"C:\\Palm\\" + kHyou + "\"", "C:\\Palm\\" + kHyou},
      {"double-byte folder kept whole", japanese, "u -c\"C:\\" + kHyou + "\\hotsync.exe\"", "C:\\" + kHyou + "\\"},
      {"double-byte character before the quote", japanese, "u -cC:\\Palm\\" + kHyou + "\"", R"(C:\Palm\)"},
      {"cut lead byte at the end", japanese, "u -cC:\\Palm\\\x95", R"(C:\Palm\)"},
      {"double-byte program name before the switch", japanese, "\"C:\\" + kHyou + "\\u.exe\" -c\"D:\\P\\\"",
       R"(D:\P\)"},
  };
  for (const Case& c : cases) {
    auto found = hotSyncFolderFromCommandLine(c.commandLine, c.codePage);
    EXPECT_EQ(found.path, c.folder) << c.what;
    // No case here is too long, so an empty path means "not found"; the flag keeps the two
    // outcomes apart.
    EXPECT_FALSE(found.tooLong) << c.what;
  }
}

TEST(HotSyncFolder, LengthLimit) {
  // The drive, colon and first backslash take three characters and the last backslash one, hence
  // the 4 subtracted to land exactly on the limit.
  std::string longestFolder = "C:\\" + std::string(kMaxHotSyncFolderLength - 4, 'p') + "\\";
  ASSERT_EQ(longestFolder.size(), kMaxHotSyncFolderLength);
  auto fits = hotSyncFolderFromCommandLine("u -c\"" + longestFolder + "hotsync.exe\"", singleByte);
  EXPECT_EQ(fits.path, longestFolder);
  EXPECT_FALSE(fits.tooLong);

  // The extra "q\" makes the folder two characters longer than allowed.
  auto tooLong = hotSyncFolderFromCommandLine("u -c\"" + longestFolder + "q\\hotsync.exe\"", singleByte);
  EXPECT_TRUE(tooLong.tooLong);
  // A folder beyond the limit is dropped whole: a shortened path would name some other folder.
  EXPECT_EQ(tooLong.path, "");

  // A long command line is no long folder.
  std::string longProgram = "\"C:\\" + std::string(400, 'x') + "\\u.exe\"";
  // The long parts stand before the switch and after the closing quote, so the limit must be
  // measured on the folder alone.
  auto longLine = hotSyncFolderFromCommandLine(longProgram + " -c\"C:\\Palm\\\" " + std::string(400, 'y'), singleByte);
  EXPECT_EQ(longLine.path, "C:\\Palm\\");
  EXPECT_FALSE(longLine.tooLong);
}

}  // namespace
