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

namespace oz::converter {

class ConverterWindow {
 public:
  explicit ConverterWindow(ImageLibrary& library) : library_(library) {}
  ~ConverterWindow();
  ConverterWindow(const ConverterWindow&) = delete;
  ConverterWindow& operator=(const ConverterWindow&) = delete;

  // Runs the window modally; returns when it has closed.
  INT_PTR RunModal();

 private:
  static INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
  INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void OnInitDialog();
  void OnCommand(UINT id);
  void OnSendTo();
  void OnCancelRun();
  void OnRefresh();
  void OnCloseButton();
  void OnCloseCommand();
  void OnEscape();
  bool OnSysCommand(WPARAM command);
  void OnFileStarted();
  void OnRunFinished(int outcome);
  void OnSourceSelection();
  void OnTargetSelection();
  bool OnPaintMinimized();
  LRESULT OnNotify(const NMHDR& header);

  void ExchangeToControls();
  void ExchangeFromControls();
  void UpdateSourceCount();
  void UpdateTargetText();
  void SavePaths();
  bool ReadPathsAndSelect();
  void ShowBox(UINT text, UINT caption, UINT icon);
  void EndRun();

  ImageLibrary& library_;
  HWND window_ = nullptr;
  FolderTree source_;
  FolderTree target_;
  EllipsisLabel statusLine_;
  EllipsisLabel targetText_;
  SplashWindow splash_;
  AboutBox about_;
  ConverterSettings settings_;
  RunShared shared_;

  int pictureType_ = -1;
  std::wstring countText_;
  bool busy_ = false;
  std::size_t selectedCount_ = 0;
  std::wstring errorCaption_;
  std::wstring informationCaption_;
  HICON icon_ = nullptr;
  HBITMAP sendToBitmap_ = nullptr;
};

}  // namespace oz::converter
