#include "action_dialog.hpp"

#include "configuration.hpp"
#include "dialog_ids.h"
#include "settings_dialog.hpp"

namespace oz::conduit {

namespace {
// The radio button of each selection, in ActionSelection's order.
constexpr int kSelectionButtons[] = {IDC_SYNCHRONIZE, IDC_DESKTOP_OVERWRITES, IDC_HANDHELD_OVERWRITES,
                                     IDC_DO_NOTHING};
constexpr int kPictures[] = {IDB_SYNCHRONIZE, IDB_DESKTOP_OVERWRITES, IDB_DO_NOTHING, IDB_HANDHELD_OVERWRITES};
}  // namespace

ActionDialog::ActionDialog(const DialogContext& context)
    : CBaseDialog(context.resources, IDD_ACTION, nullptr, TRUE, 0), context_(context) {}

BOOL ActionDialog::OnInitDialog() {
  CBaseDialog::OnInitDialog();
  SetTitle(context_.Text(1016));
  SetText(IDC_ACTION_GROUP, context_.Text(1017));
  SetText(IDC_SYNCHRONIZE, context_.Text(1018));
  SetText(IDC_DESKTOP_OVERWRITES, context_.Text(1019));
  SetText(IDC_HANDHELD_OVERWRITES, context_.Text(1020));
  SetText(IDC_DO_NOTHING, context_.Text(1021));
  SetText(IDC_SET_AS_DEFAULT, context_.Text(1022));
  SetText(IDOK, context_.Text(1023));
  SetText(IDCANCEL, context_.Text(1024));
  SetText(IDC_ADVANCED, context_.Text(1026));
  ShowPictures();
  ToControls();
  if (selection < kSynchronize || selection > kDoNothing) return TRUE;
  // The mark is posted, so that it lands after the dialog manager's own first settling of
  // the group; the focus goes to the marked action, or to OK when that one is disabled.
  HWND marked = Item(kSelectionButtons[selection]);
  PostMessageW(marked, BM_SETCHECK, BST_CHECKED, 0);
  SetFocus(IsWindowEnabled(marked) ? marked : Item(IDOK));
  return FALSE;
}

// The pictures are loaded again with the standard greys mapped to the system's colours,
// so that their background is the dialog's own face colour on any colour scheme.
void ActionDialog::ShowPictures() {
  for (size_t i = 0; i < pictures_.size(); ++i) {
    pictures_[i].reset(static_cast<HBITMAP>(LoadImageW(context_.resources, MAKEINTRESOURCEW(kPictures[i]), IMAGE_BITMAP,
                                                       0, 0, LR_LOADMAP3DCOLORS)));
    if (!pictures_[i]) continue;
    HGDIOBJ old = reinterpret_cast<HGDIOBJ>(SendDlgItemMessageW(Handle(), kPictures[i], STM_SETIMAGE, IMAGE_BITMAP,
                                                                reinterpret_cast<LPARAM>(pictures_[i].get())));
    // The template's own copy, which the control loaded and would otherwise keep.
    if (old != nullptr && old != pictures_[i].get()) DeleteObject(old);
  }
}

void ActionDialog::ToControls() { SetChecked(IDC_SET_AS_DEFAULT, setAsDefault != 0); }

void ActionDialog::FromControls() { setAsDefault = IsChecked(IDC_SET_AS_DEFAULT) ? 1 : 0; }

void ActionDialog::OnCommand(int id, int code, HWND control) {
  switch (id) {
    case IDC_HANDHELD_OVERWRITES: selection = kHandheldOverwrites; break;
    case IDC_DO_NOTHING: selection = kDoNothing; break;
    case IDC_ADVANCED: OnAdvanced(); break;
    default: CBaseDialog::OnCommand(id, code, control); break;
  }
}

void ActionDialog::OnAdvanced() {
  SettingsDialog settings(context_, nullptr);
  settings.DoModal();
}

}  // namespace oz::conduit
