// Folder listings as the trees show them, the trees' paths, and the stored picture type.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "folder_listing.hpp"
#include "folder_paths.hpp"
#include "picture_file.hpp"
#include "picture_type.hpp"
#include "test_support.hpp"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

namespace fs = std::filesystem;
using namespace oz::converter;
using oz::test::TempDir;

// Turns a literal into the platform's own path text, which is wide on Windows and narrow
// elsewhere. Keep the literals ASCII, since the conversion of other characters depends on the
// platform.
PathText text(const char* ascii) { return fs::path(ascii).native(); }

// Drops the folders but keeps the order, so a compare also checks the sorting.
std::vector<std::string> namesOf(const std::vector<PathText>& paths) {
  std::vector<std::string> names;
  for (const PathText& path : paths) names.push_back(fs::path(path).filename().string());
  return names;
}

// The filter is text looked for anywhere in the path, not an extension test: "x.ZTX.bak" passes,
// while a file called "ZTX" fails for want of the dot.
TEST(FolderListing, FilterTakesTheWholePathInAnyCase) {
  const PathText ztx = text(".ZTX");
  const struct {
    const char* path;
    const PathText& filter;
    bool passes;
  } cases[] = {
      {"C:\\Photos\\IMG_0012.ZTX", ztx, true}, {"C:\\Photos\\img_0012.ztx", ztx, true},
      {"C:\\Old.ztx\\notes.txt", ztx, true},  // a folder's name lets everything below it pass
      {"C:\\Photos\\x.ZTX.bak", ztx, true},    {"C:\\Photos\\IMG_0012.JPG", ztx, false},
      {"C:\\Photos\\ZTX", ztx, false},         {"C:\\Photos\\notes.txt", everyFile(), true},
  };
  for (const auto& c : cases) EXPECT_EQ(passesFilter(text(c.path), c.filter), c.passes) << c.path;
  // Letters outside ASCII elsewhere in the path must not disturb the match.
  EXPECT_TRUE(isPictureFilePath(std::wstring(L"C:\\\u00C9t\u00E9\\a.zTx")));
  EXPECT_FALSE(isPictureFilePath(std::wstring(L"C:\\\u00C9t\u00E9\\a.ztc")));
}

// Names compare character by character, so "IMG_10" comes before "IMG_2", as '1' is below '2'.
// Accented letters follow z rather than standing beside e, which puts "zoo" first.
TEST(FolderListing, SortsWithoutRegardToCaseAndKeepsEqualNamesInOrder) {
  const struct {
    std::vector<std::wstring> in;
    std::vector<std::wstring> out;
  } cases[] = {
      {{L"b", L"A", L"c"}, {L"A", L"b", L"c"}},
      {{L"x\\b", L"x\\a", L"x\\B", L"x\\A"}, {L"x\\a", L"x\\A", L"x\\b", L"x\\B"}},
      {{L"IMG_10", L"img_1", L"IMG_2"}, {L"img_1", L"IMG_10", L"IMG_2"}},
      {{L"\u00E9t\u00E9", L"\u00C9T\u00C9", L"zoo"}, {L"zoo", L"\u00E9t\u00E9", L"\u00C9T\u00C9"}},
      {{}, {}},
  };
  for (const auto& c : cases) {
    std::vector<std::wstring> sorted = c.in;
    // Names that differ only in case compare as equal, so the sort has to be stable for the
    // expected order to be fixed: b, a, B, A becomes a, A, b, B.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const std::wstring& a, const std::wstring& b) { return compareCaseless(a, b) < 0; });
    EXPECT_EQ(sorted, c.out);
  }
  std::vector<PathText> paths{text("b"), text("A"), text("c"), text("a")};
  // Here "A" precedes "a" only because it came first in the input.
  sortForDisplay(paths);
  EXPECT_EQ(namesOf(paths), (std::vector<std::string>{"A", "a", "b", "c"}));
}

TEST(FolderListing, FoldersComeFirstAndOnlyFilesThatPassAreListed) {
  TempDir dir;
  // "Old.ZTX" is a folder whose name would pass the filter; it must still be listed among the
  // folders.
  for (const char* folder : {"b", "A", "c", "Old.ZTX"}) fs::create_directory(dir.path() / folder);
  for (const char* file : {"z.ZTX", "B.ztx", "a.jpg", "notes.txt", ".hidden.ZTX"})
    oz::test::writeFile(dir.path() / file, {1});
  oz::test::writeFile(dir.path() / "Old.ZTX" / "anything.txt", {1});

  FolderListing listing;
  // The filter applies to files only, so b, A and c stay. The name with a leading dot is listed
  // too, and sorts first because '.' is below the letters.
  ASSERT_TRUE(listFolder(dir.path().native(), true, text(".ZTX"), listing));
  EXPECT_EQ(namesOf(listing.folders), (std::vector<std::string>{"A", "b", "c", "Old.ZTX"}));
  EXPECT_EQ(namesOf(listing.files), (std::vector<std::string>{".hidden.ZTX", "B.ztx", "z.ZTX"}));
  EXPECT_EQ(fs::path(listing.folders[0]), dir.path() / "A");

  // The same listing object is used again: the files of the call before must be gone when files
  // are not asked for. A trailing separator on the folder must not change the result.
  ASSERT_TRUE(
      listFolder(dir.path().native() + PathText(1, fs::path::preferred_separator), false, everyFile(), listing));
  EXPECT_EQ(namesOf(listing.folders), (std::vector<std::string>{"A", "b", "c", "Old.ZTX"}));
  EXPECT_TRUE(listing.files.empty());
  EXPECT_EQ(fs::path(listing.folders[0]), dir.path() / "A");

  // "anything.txt" passes because the filter sees the full path, which holds the folder's ".ZTX".
  ASSERT_TRUE(listFolder((dir.path() / "Old.ZTX").native(), true, text(".ZTX"), listing));
  EXPECT_EQ(namesOf(listing.files), (std::vector<std::string>{"anything.txt"}));

  // A folder that cannot be listed returns false and leaves the listing empty, not filled with the
  // results of the last call.
  EXPECT_FALSE(listFolder((dir.path() / "missing").native(), true, everyFile(), listing));
  EXPECT_TRUE(listing.folders.empty() && listing.files.empty());
}

TEST(FolderListing, ExpandButtonForSubfoldersOrVisibleFilesWhateverTheFilter) {
  TempDir dir;
  const fs::path empty = dir.path() / "empty", onlyJpeg = dir.path() / "jpeg", onlyHidden = dir.path() / "hidden",
                 withFolder = dir.path() / "folder";
  for (const fs::path& p : {empty, onlyJpeg, onlyHidden, withFolder}) fs::create_directory(p);
  oz::test::writeFile(onlyJpeg / "a.jpg", {1});
  // The leading dot hides the file on POSIX systems. Windows gives the dot no such meaning, so the
  // attribute is set there as well.
  oz::test::writeFile(onlyHidden / ".a.ZTX", {1});
#ifdef _WIN32
  SetFileAttributesW((onlyHidden / ".a.ZTX").c_str(), FILE_ATTRIBUTE_HIDDEN);
#endif
  fs::create_directory(withFolder / "inner");
  const struct {
    // A reference is enough even for the "gone" row, since brace initialisation keeps that
    // temporary path alive as long as the table.
    const fs::path& folder;
    bool showFiles;
    bool expected;
  } cases[] = {
      {empty, true, false},
      {onlyJpeg, true, true},
      {onlyJpeg, false, false},
      {onlyHidden, true, false},
      {withFolder, true, true},
      {withFolder, false, true},
      {dir.path() / "gone", true, false},
  };
  // A lone jpg earns the button when files are shown, although a ".ZTX" filter would list nothing
  // below it. A subfolder counts either way, even an empty one, and a missing folder simply gives
  // false.
  for (const auto& c : cases)
    EXPECT_EQ(hasContentsToShow(c.folder.native(), c.showFiles), c.expected) << c.folder << " " << c.showFiles;
}

// These paths use backslashes on every platform, so they are handled as strings and not through
// fs::path.
TEST(FolderPaths, ItemPathsAreFormedAndTakenApartAsText) {
  using S = std::string;
  EXPECT_EQ(joinItemPath<S>({"C:", "Photos", "IMG_0012.ZTX"}), "C:\\Photos\\IMG_0012.ZTX");
  EXPECT_EQ(joinItemPath<S>({"C:"}), "C:");
  EXPECT_EQ(joinItemPath<S>({}), "");
  EXPECT_EQ(topLevelText<S>("C:\\"), "C:");
  EXPECT_EQ(topLevelText<S>("D:\\Photos\\"), "D:\\Photos");
  // The backslash is added only where none stands at the end, so applying it twice does no harm.
  EXPECT_EQ(withTrailingBackslash<S>("C:"), "C:\\");
  EXPECT_EQ(withTrailingBackslash<S>("C:\\"), "C:\\");

  // Components come out in capitals so that a lookup can ignore case. Empty parts are dropped,
  // whether from a doubled or a trailing backslash.
  const struct {
    const char* path;
    std::vector<S> components;
  } lookups[] = {
      {"c:\\photos", {"C:", "PHOTOS"}},
      {"C:\\Photos\\", {"C:", "PHOTOS"}},
      {"C:", {"C:"}},
      {"c:\\\\a\\b.ztx", {"C:", "A", "B.ZTX"}},
      {"", {}},
  };
  for (const auto& c : lookups) EXPECT_EQ(lookupComponents<S>(c.path), c.components) << c.path;
  EXPECT_EQ(lookupComponents<std::wstring>(L"c:\\\u00e9t\u00e9"), (std::vector<std::wstring>{L"C:", L"\u00c9T\u00c9"}));
}

// A dot in the last component alone decides that it is cut off. "C:\a.b\Photos" therefore stays
// whole, though a folder above has a dot.
TEST(FolderPaths, SourceFolderKeptFromTheFirstSelectedItem) {
  const std::pair<const char*, const char*> cases[] = {
      {"C:\\Photos\\IMG_0012.ZTX", "C:\\Photos"},
      {"C:\\IMG_0012.ZTX", "C:"},
      {"C:\\Photos", "C:\\Photos"},
      {"C:", "C:"},
      {"C:\\Photos\\My.Pics", "C:\\Photos"},  // a dotted folder is taken for a file
      {"C:\\a.b\\Photos", "C:\\a.b\\Photos"},
      {"", ""},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(savedSourceFolder(std::string(path)), expected) << path;
}

// Reading skips leading blanks, takes a sign and digits, and stops at the first other character:
// "12abc" gives 12. Values too large for 32 bits are held at the nearest limit.
TEST(PictureType, StoredTextGivesTheType) {
  const struct {
    // A missing value and one without digits differ: the first gives 0, the second 1.
    std::optional<std::wstring> stored;
    int type;
  } cases[] = {
      {std::nullopt, 0},
      {L"0", 0},
      {L"1", 1},
      {L"7", 7},
      {L"  1", 1},
      {L"\t0x", 0},
      {L"-1", -1},
      {L"", 1},
      {L"BMP", 1},
      {L" ", 1},
      {L"12abc", 12},
      {L"+1", 1},
      {L"99999999999", INT32_MAX},
      {L"-99999999999", INT32_MIN},
  };
  for (const auto& c : cases) EXPECT_EQ(parsePictureType(c.stored), c.type) << (c.stored ? "text" : "missing");
  EXPECT_EQ(pictureTypeText(1), L"1");
  EXPECT_EQ(pictureTypeText(-1), L"-1");
  // Only 1 among the types tried selects output type 0; the unknown 7 falls back to the same 2 as
  // type 0.
  EXPECT_EQ(outputTypeFor(0), 2u);
  EXPECT_EQ(outputTypeFor(1), 0u);
  EXPECT_EQ(outputTypeFor(7), 2u);
}

}  // namespace
