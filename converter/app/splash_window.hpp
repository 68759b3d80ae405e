// SplashWindow: the start-up picture, a borderless pop-up over the main window that two
// seconds, or any key or mouse button pressed on the program's windows, take away. The
// main window's message loop hands it every message first (TakesAway); the message that
// takes it away goes no further.
#pragma once

#include <windows.h>

#include "winui/handles.hpp"

namespace oz::converter {

class SplashWindow {
 public:
  // Shows the picture over `owner`, unless it is shown already; false when it cannot
  // be, and the program goes on without it.
  bool Show(HWND owner);
  void Hide();
  bool Shown() const { return window_.valid(); }
  // True when `message` takes the picture away: it has then been hidden, and the
  // message is not to be processed any further.
  bool TakesAway(const MSG& message);

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT OnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void OnPaint(HWND window);

  winui::Window window_;
  winui::Bitmap bitmap_;
  HWND owner_ = nullptr;
};

}  // namespace oz::converter
