// The output-name rule: base names, folders and the free name among the candidates.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "oz/platform.hpp"
#include "ozcore/output_name.hpp"
#include "test_support.hpp"

namespace {

using oz::test::TempDir;

// The one byte written here is what the exclusive-creation test reads back to show that the file
// was neither truncated nor replaced.
void touch(const std::filesystem::path& p) { std::ofstream(p) << "x"; }

TEST(OutputName, BaseNameIsTheLastComponentWithoutItsExtension) {
  // Both slashes and the drive colon end a folder part, whatever the system. Only the text from
  // the last dot on is dropped, so "a.b.c" gives "a.b" and ".." gives "."; when nothing is left,
  // as for ".jpg" or "dir\\", the name falls back to IMAGE.
  const std::pair<const char*, const char*> cases[] = {
      {"IMG0001.jpg", "IMG0001"},
      {"sub\\IMG0001.jpg", "IMG0001"},
      {"a.b.c", "a.b"},
      {"noext", "noext"},
      {"..\\..\\evil.jpg", "evil"},
      {"../../evil.jpg", "evil"},
      {"C:evil.jpg", "evil"},
      {"C:\\Windows\\evil", "evil"},
      {"", "IMAGE"},
      {".jpg", "IMAGE"},
      {"dir\\", "IMAGE"},
      {"..", "."},
      {"x.ZTX.bak", "x.ZTX"},
      {"mixed\\dir/name.ZTX", "name"},
      {"dir.d/noextension", "noextension"},
  };
  for (auto [name, base] : cases) EXPECT_EQ(oz::outputBaseName(name), base) << name;
}

TEST(OutputName, NumbersTakenNamesUpToOneHundredThenGivesUp) {
  TempDir dir;
  std::vector<std::string> made;
  // 101 passes use up the plain name and the suffixes _01 to _100.
  for (int i = 0; i < 101; ++i) {
    oz::CreatedFile f = oz::createOutputFile(dir.folder(), "IMG0001", ".BMP");
    ASSERT_EQ(f.outcome, oz::OutputFileOutcome::Created) << i;
    // Closing releases only the handle; the file stays on disk, so its name is taken for the next
    // pass.
    std::fclose(f.file);
    made.push_back(f.path.substr(dir.folder().size()));
  }
  EXPECT_EQ(made[0], "IMG0001.BMP");
  EXPECT_EQ(made[1], "IMG0001_01.BMP");
  // Two digits are the minimum width, not a limit: 1 becomes _01, 99 stays _99 and 100 widens to
  // _100.
  EXPECT_EQ(made[99], "IMG0001_99.BMP");
  EXPECT_EQ(made[100], "IMG0001_100.BMP");
  oz::CreatedFile none = oz::createOutputFile(dir.folder(), "IMG0001", ".BMP");
  EXPECT_EQ(none.outcome, oz::OutputFileOutcome::NoFreeName);
  EXPECT_EQ(none.file, nullptr);
}

TEST(OutputName, FoldersCountAsTakenAndMissingFoldersCannotBeCreatedIn) {
  TempDir dir;
  // A directory, not a file, holds the first candidate name, so creation must move on to _01.
  std::filesystem::create_directory(dir.path() / "pic.JPG");
  oz::CreatedFile f = oz::createOutputFile(dir.folder(), "pic", ".JPG");
  ASSERT_EQ(f.outcome, oz::OutputFileOutcome::Created);
  std::fclose(f.file);
  EXPECT_EQ(f.path, dir.folder() + "pic_01.JPG");

  oz::CreatedFile missing =
      oz::createOutputFile(dir.folder() + "nowhere" + oz::platform::folderSeparator(), "pic", ".JPG");
  EXPECT_EQ(missing.outcome, oz::OutputFileOutcome::CannotCreate);
}

TEST(OutputName, ExclusiveCreationNeverOpensAnExistingFile) {
  TempDir dir;
  touch(dir.path() / "kept.BMP");
  // Starting from null lets the later check show that the refused call handed out no handle.
  std::FILE* file = nullptr;
  EXPECT_EQ(oz::platform::createNewFile(dir.folder() + "kept.BMP", &file), oz::platform::CreateOutcome::AlreadyExists);
  EXPECT_EQ(file, nullptr);
  EXPECT_EQ(oz::test::readFile(dir.path() / "kept.BMP"), std::vector<uint8_t>{'x'});
}

TEST(OutputName, AFolderWithoutItsSeparatorStillHoldsTheFile) {
  TempDir dir;
  std::string folder = dir.path().string();
  EXPECT_EQ(oz::folderWithSeparator(folder), dir.folder());
  EXPECT_EQ(oz::folderWithSeparator(dir.folder()), dir.folder());

  // Either separator ends a folder on every system; an empty folder stays the current one.
  const std::string sep(1, oz::platform::folderSeparator());
  // "C:" gains a separator because a name joined straight to it would be relative to that drive's
  // current folder on Windows. An empty folder gains none, since that would turn it into the root.
  const std::pair<std::string, std::string> cases[] = {
      {"out", "out" + sep}, {"out/", "out/"}, {"out\\", "out\\"}, {"C:", "C:" + sep}, {"", ""}, {"/", "/"},
  };
  for (const auto& [given, expected] : cases) EXPECT_EQ(oz::folderWithSeparator(given), expected) << given;
}

}  // namespace
