// The HotSync action dialog (template 133), on the host library's CBaseDialog: what the
// next HotSync operation does with the camera's pictures and whether that becomes the
// default. Only "Handheld overwrites Desktop" and "Do Nothing" can be chosen; the other
// two actions are shown, disabled, so that a current action of either kind is visible.
#pragma once

#include <array>

#include "base_dialog.hpp"
#include "dialog_context.hpp"
#include "winui/handles.hpp"

namespace oz::conduit {

class ActionDialog : public CBaseDialog {
 public:
  explicit ActionDialog(const DialogContext& context);

  int setAsDefault = 0;  // check box 411
  int selection = -1;    // ActionSelection; -1 until the caller sets it

 private:
  BOOL OnInitDialog() override;
  void OnCommand(int id, int code, HWND control) override;
  void ToControls() override;
  void FromControls() override;
  void OnAdvanced();
  void ShowPictures();

  const DialogContext& context_;
  std::array<winui::Bitmap, 4> pictures_;
};

}  // namespace oz::conduit
