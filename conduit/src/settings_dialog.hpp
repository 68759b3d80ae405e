// The settings dialog (template 129): picture type, picture folder and what happens after
// a HotSync operation. It reads the settings when it opens and writes them only on "Done",
// after the folder has been made to exist; any other way out writes nothing.
//
// Folders travel between the dialog (UTF-16) and the settings file (the ANSI code page of
// the profile functions). A folder text that the code page cannot hold is refused as an
// invalid folder rather than saved as some other folder's name.
#pragma once

#include <string>

#include "conduit_settings.hpp"
#include "dialog_context.hpp"
#include "winui/dialog.hpp"

namespace oz::conduit {

class SettingsDialog : public winui::Dialog {
 public:
  SettingsDialog(const DialogContext& context, HWND parent);

  int pictureType = 0;  // 0 JPEG, 1 BMP
  bool deletePictures = false;
  int folderChoice = static_cast<int>(FolderChoice::Brand);
  bool openFolder = true;
  std::wstring folderText;
  bool browseEnabled = false;

 private:
  BOOL OnInitDialog() override;
  void OnCommand(int id, int code, HWND control) override;
  void ToControls() override;
  void FromControls() override;

  void OnChoose(FolderChoice choice);
  void OnFolderTextChanged();
  void OnBrowse();
  void OnDefault();
  void OnAbout();
  void OnDone();

  std::wstring BrandFolder();
  std::wstring PalmFolder();

  const DialogContext& context_;
  ConduitSettings settings_;
  bool showing_ = false;  // the dialog itself is filling the controls
};

}  // namespace oz::conduit
