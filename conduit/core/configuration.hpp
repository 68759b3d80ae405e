// What ConfigureConduit and CfgConduit read from and write to the host's records, apart
// from the dialogs: the records' fields, the tests of CfgConduit's arguments, and the
// translation between the host's action codes and the action dialog's selection.
//
// The host owns both records; these functions read and write only the fields named here,
// byte by byte, so that a record at any alignment is fine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace oz::conduit {

// The host's preference record given to ConfigureConduit.
namespace preference_record {
constexpr std::size_t kKind = 516;    // 0 at the start, then 1 (default) or 2 (this sync only)
constexpr std::size_t kAction = 520;  // read to preselect, written with the chosen action
}  // namespace preference_record

// The host's configuration record given to CfgConduit.
namespace config_record {
constexpr uint32_t kSize = 352;
constexpr std::size_t kVersion = 0;
constexpr std::size_t kUserName = 16;
constexpr std::size_t kUserNameSize = 64;
constexpr std::size_t kUserFolder = 80;
constexpr std::size_t kUserFolderSize = 256;
constexpr std::size_t kAction = 336;
constexpr std::size_t kChosenAction = 344;
constexpr std::size_t kKind = 348;
}  // namespace config_record

namespace config_result {
constexpr int32_t kConfirmed = 0;
constexpr int32_t kCancelled = -1;
constexpr int32_t kNoRecord = 0x1074;
constexpr int32_t kNoSizeAddress = 0x1078;
constexpr int32_t kWrongType = 0x1079;
constexpr int32_t kWrongSize = 0x107A;
constexpr int32_t kWrongVersion = 0x107B;
}  // namespace config_result

// The host's action codes and the action dialog's selections.
namespace action_code {
constexpr int32_t kHandheldOverwritesDesktop = 2;
constexpr int32_t kDesktopOverwritesHandheld = 3;
constexpr int32_t kDoNothing = 6;
}  // namespace action_code
enum ActionSelection : int { kSynchronize = 0, kDesktopOverwrites = 1, kHandheldOverwrites = 2, kDoNothing = 3 };

// ConfigureConduit's preselection: 0 or 1 synchronize, 2 handheld overwrites desktop,
// 3 desktop overwrites handheld, anything else do nothing.
int selectionForAction(int32_t action);
// The action code written back for a selection (0, 3, 2 or 6; do nothing for any other).
int32_t actionForSelection(int selection);
// CfgConduit's choice from the current action: handheld overwrites desktop stays, anything
// else becomes do nothing; and back: 2 for that selection, 6 for every other.
int cfgSelectionForAction(int32_t action);
int32_t cfgActionForSelection(int selection);
// 1 when the choice is to be the default, 2 for this HotSync operation only.
int32_t preferenceKind(bool setAsDefault);

// CfgConduit's tests of its arguments, in their order: 0 when all pass, else the first
// failing test's code. Only the version field of the record is read.
int32_t checkConfigArguments(int32_t configType, const void* record, const uint32_t* recordSize);

int32_t readField(const void* record, std::size_t offset);
void writeField(void* record, std::size_t offset, int32_t value);
// A text field of `size` bytes: up to its first NUL, and never past the field, so that a
// host that fills the field to its end does not make us read beyond it.
std::string readTextField(const void* record, std::size_t offset, std::size_t size);

}  // namespace oz::conduit
