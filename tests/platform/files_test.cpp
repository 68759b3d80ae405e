// Files and folders through the platform seam, natively and under Wine.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "oz/files.hpp"
#include "oz/platform.hpp"
#include "test_support.hpp"

namespace {

using oz::test::TempDir;

TEST(Folders, CreatedWithTheirMissingParents) {
  TempDir dir;
  const char sep = oz::platform::folderSeparator();
  // Names are joined straight onto folder(), so it has to end with a separator for them to land
  // inside the temporary folder.
  const std::string top = dir.folder() + "a";
  const std::string deep = top + sep + "b" + sep + "c";
  // Absent beforehand, so finding it later proves that the single call for a/b/c made the parents
  // too.
  EXPECT_FALSE(oz::platform::isFolder(top));
  ASSERT_TRUE(oz::platform::createFolders(deep));
  EXPECT_TRUE(oz::platform::isFolder(top));
  EXPECT_TRUE(oz::platform::isFolder(deep));
  EXPECT_FALSE(oz::platform::isFile(deep));
  EXPECT_TRUE(oz::platform::createFolders(deep + sep));  // exists already; a separator at the end is the same folder
  EXPECT_TRUE(oz::platform::createFolders(deep));
}

TEST(Folders, AFileOnTheWayStopsTheCreation) {
  TempDir dir;
  const std::string file = dir.folder() + "plain";
  // The unnamed stream closes at the end of this statement, so the file is on disk before the
  // checks.
  std::ofstream(file) << "x";
  EXPECT_TRUE(oz::platform::isFile(file));
  EXPECT_FALSE(oz::platform::isFolder(file));
  // An existing path counts as success only when it is a folder.
  EXPECT_FALSE(oz::platform::createFolders(file));
  EXPECT_FALSE(oz::platform::createFolders(file + oz::platform::folderSeparator() + "below"));
  const std::string missing = dir.folder() + "missing";
  EXPECT_FALSE(oz::platform::isFile(missing));
  EXPECT_FALSE(oz::platform::isFolder(missing));
}

TEST(Folders, FreeSpaceOfTheFoldersVolume) {
  TempDir dir;
  const std::optional<uint64_t> free = oz::platform::freeBytes(dir.folder());
  ASSERT_TRUE(free.has_value());
  EXPECT_GT(*free, 0u);
  // A missing folder gives an empty optional, not zero and not the figure of its existing parent.
  EXPECT_FALSE(oz::platform::freeBytes(dir.folder() + "missing").has_value());
}

}  // namespace
