// The host's configuration records and the action codes; see configuration.hpp.
#include "configuration.hpp"

#include <cstring>

namespace oz::conduit {

// Actions 0 and 1 both select synchronize, and an unknown code selects do nothing. The way back
// through actionForSelection is therefore not exact: 1 becomes kSynchronize and returns as 0.
int selectionForAction(int32_t action) {
  switch (action) {
    case 0:
    case 1: return kSynchronize;
    case action_code::kHandheldOverwritesDesktop: return kHandheldOverwrites;
    case action_code::kDesktopOverwritesHandheld: return kDesktopOverwrites;
    default: return kDoNothing;
  }
}

int32_t actionForSelection(int selection) {
  switch (selection) {
    case kSynchronize: return 0;
    case kDesktopOverwrites: return action_code::kDesktopOverwritesHandheld;
    case kHandheldOverwrites: return action_code::kHandheldOverwritesDesktop;
    default: return action_code::kDoNothing;
  }
}

// This pair knows just two choices, so the other actions fall to do nothing: action 0 gives
// kDoNothing here but kSynchronize in selectionForAction.
int cfgSelectionForAction(int32_t action) {
  return action == action_code::kHandheldOverwritesDesktop ? kHandheldOverwrites : kDoNothing;
}

int32_t cfgActionForSelection(int selection) {
  return selection == kHandheldOverwrites ? action_code::kHandheldOverwritesDesktop : action_code::kDoNothing;
}

int32_t preferenceKind(bool setAsDefault) { return setAsDefault ? 1 : 2; }

// The first failed check decides the code. The null tests must precede the dereference of the
// size, and the size must be confirmed before the version is read out of the record.
int32_t checkConfigArguments(int32_t configType, const void* record, const uint32_t* recordSize) {
  if (record == nullptr) return config_result::kNoRecord;
  if (recordSize == nullptr) return config_result::kNoSizeAddress;
  if (*recordSize != config_record::kSize) return config_result::kWrongSize;
  if (configType != 0) return config_result::kWrongType;
  if (readField(record, config_record::kVersion) != 1) return config_result::kWrongVersion;
  return 0;
}

int32_t readField(const void* record, std::size_t offset) {
  int32_t value;
  // memcpy allows any offset, aligned or not. Nothing here checks bounds, so the caller must know
  // that four bytes lie at `offset`.
  std::memcpy(&value, static_cast<const unsigned char*>(record) + offset, sizeof value);
  return value;
}

void writeField(void* record, std::size_t offset, int32_t value) {
  std::memcpy(static_cast<unsigned char*>(record) + offset, &value, sizeof value);
}

std::string readTextField(const void* record, std::size_t offset, std::size_t size) {
  const char* field = static_cast<const char*>(record) + offset;
  std::size_t length = 0;
  while (length < size && field[length] != '\0') ++length;
  // A field filled to its full width has no NUL and yields all `size` characters.
  return std::string(field, length);
}

}  // namespace oz::conduit
