// Registry string values (Windows only), in a Wine prefix of the test's own.
#include <gtest/gtest.h>

#ifdef _WIN32

#include <windows.h>

#include "oz/registry.hpp"

namespace {

using oz::platform::RegistryRoot;

// Two levels below Software, so that deleting the upper one at the end has to take a subkey with
// it.
const char* const kKey = "Software\\OzPlatformTest\\Settings";

TEST(Registry, StringsWrittenToAnExistingKeyReadBack) {
  ASSERT_TRUE(oz::platform::createRegistryKey(RegistryRoot::CurrentUser, kKey));
  // The key exists by now but the value does not, which must read as no value and not as an empty
  // string.
  EXPECT_FALSE(oz::platform::readRegistryString(RegistryRoot::CurrentUser, kKey, "FromPath").has_value());
  ASSERT_TRUE(oz::platform::writeRegistryString(RegistryRoot::CurrentUser, kKey, "FromPath", "C:\\Photos\\"));
  ASSERT_TRUE(oz::platform::writeRegistryString(RegistryRoot::CurrentUser, kKey, "PictureType", ""));
  EXPECT_EQ(oz::platform::readRegistryString(RegistryRoot::CurrentUser, kKey, "FromPath"), "C:\\Photos\\");
  // A stored empty string is still a value: the optional holds "" here, unlike the missing value
  // above.
  EXPECT_EQ(oz::platform::readRegistryString(RegistryRoot::CurrentUser, kKey, "PictureType"), "");

  // A value of another type is no string.
  HKEY key = nullptr;
  // The value is set with the system's own calls, since the wrapper used here writes strings only.
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, kKey, 0, KEY_SET_VALUE, &key), ERROR_SUCCESS);
  const DWORD number = 2;
  RegSetValueExA(key, "Number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number);
  RegCloseKey(key);
  EXPECT_FALSE(oz::platform::readRegistryString(RegistryRoot::CurrentUser, kKey, "Number").has_value());

  // Deleting the upper key removes Settings and its values. It also lets the first check, that
  // FromPath is absent, hold again when the test is repeated in the same prefix.
  ASSERT_TRUE(oz::platform::deleteRegistryTree(RegistryRoot::CurrentUser, "Software\\OzPlatformTest"));
  EXPECT_FALSE(oz::platform::readRegistryString(RegistryRoot::CurrentUser, kKey, "FromPath").has_value());
}

TEST(Registry, WritingNeverCreatesTheKey) {
  EXPECT_FALSE(oz::platform::writeRegistryString(RegistryRoot::CurrentUser, "Software\\OzPlatformTest\\Missing",
                                                 "ToPath", "C:\\"));
  EXPECT_FALSE(
      oz::platform::readRegistryString(RegistryRoot::CurrentUser, "Software\\OzPlatformTest\\Missing", "ToPath")
          .has_value());
}

}  // namespace

#endif
