// The configuration entry points' rules apart from the dialogs: CfgConduit's argument
// tests in their order, the translations between action codes and selections, and the
// record fields read without running past them.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "configuration.hpp"

namespace oz::conduit {
namespace {

TEST(ConfigurationTest, ArgumentTestsComeInTheirOrder) {
  std::vector<unsigned char> record(config_record::kSize, 0);
  writeField(record.data(), config_record::kVersion, 1);
  std::vector<unsigned char> version2 = record;
  writeField(version2.data(), config_record::kVersion, 2);
  const uint32_t good = 352, short1 = 351, large = 353;
  struct Case {
    int32_t type;
    const void* record;
    const uint32_t* size;
    int32_t expected;
  } cases[] = {
      {0, record.data(), &good, 0},
      {0, nullptr, nullptr, config_result::kNoRecord},  // the record before the size
      {1, nullptr, &short1, config_result::kNoRecord},
      {0, record.data(), nullptr, config_result::kNoSizeAddress},
      {0, record.data(), &short1, config_result::kWrongSize},
      {0, record.data(), &large, config_result::kWrongSize},
      {1, version2.data(), &short1, config_result::kWrongSize},  // the size before the type
      {1, record.data(), &good, config_result::kWrongType},
      {-1, version2.data(), &good, config_result::kWrongType},  // the type before the version
      {0, version2.data(), &good, config_result::kWrongVersion},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(checkConfigArguments(c.type, c.record, c.size), c.expected)
        << "type " << c.type << " size " << (c.size ? int64_t(*c.size) : -1);
  }
}

TEST(ConfigurationTest, ActionCodesAndSelections) {
  const struct {
    int32_t action;
    int selection;
    int32_t writtenBack;
  } configure[] = {{0, kSynchronize, 0},      {1, kSynchronize, 0}, {2, kHandheldOverwrites, 2},
                   {3, kDesktopOverwrites, 3}, {6, kDoNothing, 6},   {4, kDoNothing, 6},
                   {-1, kDoNothing, 6}};
  for (const auto& c : configure) {
    EXPECT_EQ(selectionForAction(c.action), c.selection) << c.action;
    EXPECT_EQ(actionForSelection(selectionForAction(c.action)), c.writtenBack) << c.action;
  }
  EXPECT_EQ(actionForSelection(-1), 6);  // a dialog that never got a selection does nothing
  for (int32_t action : {0, 1, 3, 6, 7}) EXPECT_EQ(cfgSelectionForAction(action), kDoNothing) << action;
  EXPECT_EQ(cfgSelectionForAction(2), kHandheldOverwrites);
  EXPECT_EQ(cfgActionForSelection(kHandheldOverwrites), 2);
  for (int selection : {-1, 0, 1, 3}) EXPECT_EQ(cfgActionForSelection(selection), 6) << selection;
  EXPECT_EQ(preferenceKind(true), 1);
  EXPECT_EQ(preferenceKind(false), 2);
}

TEST(ConfigurationTest, TextFieldsStopAtTheirEnd) {
  std::vector<char> record(config_record::kSize + 8, 'x');
  std::memcpy(&record[config_record::kUserName], "Ann\0zzz", 7);
  EXPECT_EQ(readTextField(record.data(), config_record::kUserName, config_record::kUserNameSize), "Ann");
  // A folder field filled to its end without a NUL: the field's bytes, nothing beyond.
  EXPECT_EQ(readTextField(record.data(), config_record::kUserFolder, config_record::kUserFolderSize),
            std::string(config_record::kUserFolderSize, 'x'));
}

}  // namespace
}  // namespace oz::conduit
