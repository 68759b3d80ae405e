// ConverterWindow: the converter's only window (template 102). The source tree on the
// left, the destination tree on the right, the picture type between them, the status
// area below. "Send To --->" hands the selection to a ConversionWorker and follows its
// progress through the worker's posted messages; while a run is under way the window
// refuses to start another, to refresh or to close, and the trees refuse mouse changes.
//
// The window keeps its last folders and the picture type in the registry key the
// installation creates; without that key it says so and closes.
#pragma once

#include <windows.h>

#include <string>

#include "about_box.hpp"
#include "conversion_worker.hpp"
#include "ellipsis_label.hpp"
#include "folder_tree.hpp"
#include "image_library.hpp"
#include "settings.hpp"
#include "splash_window.hpp"
#include "winui/dialog.hpp"
#include "winui/handles.hpp"

namespace oz::converter {

class ConverterWindow : public winui::Dialog {
 public:
  explicit ConverterWindow(ImageLibrary& library);

 private:
  BOOL OnInitDialog() override;
  void OnCommand(int id, int code, HWND control) override;
  bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR& result) override;
  // Takes the start-up picture's messages out of the loop before anything else.
  bool PreTranslateMessage(MSG& message) override;
  void OnOK() override;
  void OnCancel() override;
  void ToControls() override;
  void FromControls() override;

  void OnSendTo();
  void OnCancelRun();
  void OnRefresh();
  void OnCloseCommand();
  bool OnSysCommand(WPARAM command);
  void OnFileStarted();
  void OnRunFinished(int outcome);
  void OnSourceSelection();
  void OnTargetSelection();
  bool OnPaintMinimized();

  void UpdateSourceCount();
  void UpdateTargetText();
  void SavePaths();
  bool ReadPathsAndSelect();
  void SavePictureType();
  void ShowBox(UINT text, UINT caption, UINT icon);
  void EndRun();

  ImageLibrary& library_;
  FolderTree source_;
  FolderTree target_;
  EllipsisLabel statusLine_;
  EllipsisLabel targetText_;
  SplashWindow splash_;
  ConverterSettings settings_;
  RunShared shared_;

  int pictureType_ = -1;
  std::wstring countText_;
  bool busy_ = false;
  std::size_t selectedCount_ = 0;
  std::wstring errorCaption_;
  std::wstring informationCaption_;
  HICON icon_ = nullptr;  // shared, from LoadIcon
  winui::Bitmap sendToBitmap_;
};

}  // namespace oz::converter
