/*
 * Draws a bitmap resource in a centred pop-up that goes away on a timer or on a key or button
 * press. Show creates the bitmap and the window, WindowProc finds the object through the window's
 * user data, and TakesAway, fed by the message loop, ends in the same Hide as the timer. window_
 * tells whether the picture is up, and the object must not move in memory while it is.
 */
#include "splash_window.hpp"

#include "resource_ids.h"

namespace oz::converter {

namespace {

constexpr wchar_t kClassName[] = L"ZTXToPictureSplash";
constexpr UINT_PTR kTimer = 1;
constexpr UINT kShownFor = 2000;

bool isKeyOrButtonDown(UINT message) {
  switch (message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_NCLBUTTONDOWN:
    case WM_NCRBUTTONDOWN:
    case WM_NCMBUTTONDOWN: return true;
    default: return false;
  }
}

}  // namespace

bool SplashWindow::Show(HWND owner) {
  if (window_) return true;
  HINSTANCE instance = GetModuleHandleW(nullptr);
  bitmap_.reset(static_cast<HBITMAP>(LoadImageW(instance, MAKEINTRESOURCEW(IDB_SPLASH), IMAGE_BITMAP, 0, 0, 0)));
  if (!bitmap_) return false;
  BITMAP size{};
  GetObjectW(bitmap_.get(), sizeof size, &size);

  WNDCLASSEXW type{};
  type.cbSize = sizeof type;
  type.lpfnWndProc = WindowProc;
  type.hInstance = instance;
  type.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  type.lpszClassName = kClassName;
  RegisterClassExW(&type);  // fails harmlessly when the class is there from an earlier picture

  owner_ = owner;
  // Centres on the primary screen: a width of 1920 and a picture 400 pixels wide give x = 760.
  const int x = (GetSystemMetrics(SM_CXSCREEN) - size.bmWidth) / 2;
  const int y = (GetSystemMetrics(SM_CYSCREEN) - size.bmHeight) / 2;
  // Messages arrive while CreateWindowExW is still running and window_ is empty, so the handlers
  // work with the handle passed to them.
  window_.reset(CreateWindowExW(WS_EX_TOOLWINDOW, kClassName, L"", WS_POPUP | WS_VISIBLE, x, y, size.bmWidth,
                                size.bmHeight, owner, nullptr, instance, this));
  if (!window_) {
    bitmap_.reset();
    return false;
  }
  SetTimer(window_.get(), kTimer, kShownFor, nullptr);
  UpdateWindow(window_.get());
  return true;
}

void SplashWindow::Hide() {
  if (!window_) return;
  window_.reset();
  bitmap_.reset();
  // The owner and its children repaint at once, before Hide returns, so no trace of the picture
  // lingers.
  if (owner_ != nullptr)
    RedrawWindow(owner_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

bool SplashWindow::TakesAway(const MSG& message) {
  if (!window_ || !isKeyOrButtonDown(message.message) || message.hwnd == nullptr) return false;
  // Presses in the thread's other windows, such as a dialog that is not a child of the owner, pass
  // through untouched.
  if (message.hwnd != window_.get() && message.hwnd != owner_ && !IsChild(owner_, message.hwnd)) return false;
  Hide();
  return true;
}

LRESULT CALLBACK SplashWindow::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  // Null for messages that come before WM_NCCREATE or after WM_NCDESTROY; those get the default
  // handling.
  auto* self = reinterpret_cast<SplashWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  try {
    if (self != nullptr) return self->OnMessage(window, message, wParam, lParam);
  } catch (...) {
    // Nothing escapes into the system; the picture is merely not painted.
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT SplashWindow::OnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT: OnPaint(window); return 0;
    // Claims the background as erased, since OnPaint covers the whole window; erasing first would
    // only flash.
    case WM_ERASEBKGND: return 1;
    case WM_TIMER:
      if (wParam == kTimer) Hide();
      return 0;
    case WM_NCDESTROY: SetWindowLongPtrW(window, GWLP_USERDATA, 0); break;
    default: break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

void SplashWindow::OnPaint(HWND window) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  if (bitmap_) {
    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ previous = SelectObject(memory, bitmap_.get());
    BITMAP size{};
    GetObjectW(bitmap_.get(), sizeof size, &size);
    BitBlt(dc, 0, 0, size.bmWidth, size.bmHeight, memory, 0, 0, SRCCOPY);
    // A bitmap still selected into a device context cannot be deleted, so the previous one goes
    // back before the context is freed.
    SelectObject(memory, previous);
    DeleteDC(memory);
  }
  EndPaint(window, &paint);
}

}  // namespace oz::converter
