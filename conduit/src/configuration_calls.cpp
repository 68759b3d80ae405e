/*
 * Runs the action dialog for the host's two configuration calls and carries the chosen action
 * between the host's record and the dialog. The record's action becomes a selection before the
 * dialog opens, and the selection becomes an action again after OK. Both calls build the same
 * context on the stack, so it lives exactly as long as the dialog that refers to it.
 */
#include "configuration_calls.hpp"

#include "action_dialog.hpp"
#include "configuration.hpp"

namespace oz::conduit {

int32_t configureConduit(HINSTANCE conduit, LanguageStrings& texts, const ConduitUser& user, void* preferences) {
  // Without a record there is nowhere to put the answer: as good as cancelled.
  if (preferences == nullptr) return config_result::kCancelled;
  WindowsDesktop desktop;
  DialogContext context{conduit, texts, user, desktop};
  ActionDialog dialog(context);
  // Cleared before the dialog opens, so a cancelled call leaves kind 0 in the record while its
  // action stays as it was.
  writeField(preferences, preference_record::kKind, 0);
  dialog.selection = selectionForAction(readField(preferences, preference_record::kAction));
  if (dialog.DoModal() != IDOK) return config_result::kCancelled;
  writeField(preferences, preference_record::kAction, actionForSelection(dialog.selection));
  writeField(preferences, preference_record::kKind, preferenceKind(dialog.setAsDefault != 0));
  return config_result::kConfirmed;
}

int32_t cfgConduit(HINSTANCE conduit, LanguageStrings& texts, ConduitUser& user, int32_t configType, void* record,
                   uint32_t* recordSize) {
  const int32_t refused = checkConfigArguments(configType, record, recordSize);
  if (refused != 0) return refused;
  WindowsDesktop desktop;
  DialogContext context{conduit, texts, user, desktop};
  ActionDialog dialog(context);
  dialog.selection = cfgSelectionForAction(readField(record, config_record::kAction));
  // The context refers to this same user, so the settings dialog opened from the action dialog
  // works with the record's user. The change outlasts the call, even a cancelled one.
  user.name = readTextField(record, config_record::kUserName, config_record::kUserNameSize);
  user.desktopFolder = readTextField(record, config_record::kUserFolder, config_record::kUserFolderSize);
  int32_t result = config_result::kCancelled;
  if (dialog.DoModal() == IDOK) {
    const int32_t action = cfgActionForSelection(dialog.selection);
    writeField(record, config_record::kChosenAction, action);
    writeField(record, config_record::kAction, action);
    writeField(record, config_record::kKind, preferenceKind(dialog.setAsDefault != 0));
    result = config_result::kConfirmed;
  }
  texts.release();
  return result;
}

}  // namespace oz::conduit
