// SplashWindow: the start-up picture, a borderless pop-up over the main window that two
// seconds, or any key or mouse button pressed on the program's windows, take away. The
// message that takes it away goes no further.
#pragma once

#include <windows.h>

namespace oz::converter {

class SplashWindow {
 public:
  SplashWindow() = default;
  ~SplashWindow();
  SplashWindow(const SplashWindow&) = delete;
  SplashWindow& operator=(const SplashWindow&) = delete;

  // Shows the picture over `owner`, unless it is shown already; false when it cannot
  // be, and the program goes on without it.
  bool Show(HWND owner);
  void Hide();
  bool shown() const { return window_ != nullptr; }

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK MessageHook(int code, WPARAM wParam, LPARAM lParam);
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void OnPaint();
  bool TakesAway(const MSG& message) const;

  HWND window_ = nullptr;
  HWND owner_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HHOOK hook_ = nullptr;
};

}  // namespace oz::converter
