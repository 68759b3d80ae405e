// The message filter is a hook on the thread's message queue, so that it sees what the
// dialog's own modal loop takes out for the main window and its controls.
#include "splash_window.hpp"

#include "resource_ids.h"

namespace oz::converter {

namespace {

constexpr wchar_t kClassName[] = L"ZTXToPictureSplash";
constexpr UINT_PTR kTimer = 1;
constexpr UINT kShownFor = 2000;

// A hook procedure is given no data of its own: the one picture shown on this thread.
thread_local SplashWindow* shownSplash = nullptr;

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

SplashWindow::~SplashWindow() { Hide(); }

bool SplashWindow::Show(HWND owner) {
  if (window_ != nullptr) return true;
  HINSTANCE instance = GetModuleHandleW(nullptr);
  bitmap_ = static_cast<HBITMAP>(LoadImageW(instance, MAKEINTRESOURCEW(IDB_SPLASH), IMAGE_BITMAP, 0, 0, 0));
  if (bitmap_ == nullptr) return false;
  BITMAP size{};
  GetObjectW(bitmap_, sizeof size, &size);

  WNDCLASSEXW type{};
  type.cbSize = sizeof type;
  type.lpfnWndProc = WindowProc;
  type.hInstance = instance;
  type.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  type.lpszClassName = kClassName;
  RegisterClassExW(&type);  // fails harmlessly when the class is there from an earlier picture

  const int x = (GetSystemMetrics(SM_CXSCREEN) - size.bmWidth) / 2;
  const int y = (GetSystemMetrics(SM_CYSCREEN) - size.bmHeight) / 2;
  owner_ = owner;
  window_ = CreateWindowExW(WS_EX_TOOLWINDOW, kClassName, L"", WS_POPUP | WS_VISIBLE, x, y, size.bmWidth, size.bmHeight,
                            owner, nullptr, instance, this);
  if (window_ == nullptr) {
    DeleteObject(bitmap_);
    bitmap_ = nullptr;
    return false;
  }
  SetTimer(window_, kTimer, kShownFor, nullptr);
  shownSplash = this;
  hook_ = SetWindowsHookExW(WH_GETMESSAGE, MessageHook, nullptr, GetCurrentThreadId());
  UpdateWindow(window_);
  return true;
}

void SplashWindow::Hide() {
  if (hook_ != nullptr) UnhookWindowsHookEx(hook_);
  hook_ = nullptr;
  if (shownSplash == this) shownSplash = nullptr;
  if (window_ != nullptr) {
    HWND window = window_;
    window_ = nullptr;
    DestroyWindow(window);
    if (owner_ != nullptr)
      RedrawWindow(owner_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  }
  if (bitmap_ != nullptr) DeleteObject(bitmap_);
  bitmap_ = nullptr;
}

bool SplashWindow::TakesAway(const MSG& message) const {
  if (!isKeyOrButtonDown(message.message) || message.hwnd == nullptr) return false;
  return message.hwnd == window_ || message.hwnd == owner_ || IsChild(owner_, message.hwnd);
}

LRESULT CALLBACK SplashWindow::MessageHook(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HC_ACTION && wParam == PM_REMOVE && shownSplash != nullptr) {
    MSG& message = *reinterpret_cast<MSG*>(lParam);
    if (shownSplash->TakesAway(message)) {
      shownSplash->Hide();
      message.message = WM_NULL;  // consumed
    }
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

LRESULT CALLBACK SplashWindow::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<SplashWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  try {
    if (self != nullptr && self->window_ == window) return self->OnMessage(message, wParam, lParam);
  } catch (...) {
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT SplashWindow::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT: OnPaint(); return 0;
    case WM_TIMER:
      if (wParam == kTimer) Hide();
      return 0;
    case WM_ERASEBKGND: return 1;
    default: return DefWindowProcW(window_, message, wParam, lParam);
  }
}

void SplashWindow::OnPaint() {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window_, &paint);
  HDC memory = CreateCompatibleDC(dc);
  HGDIOBJ previous = SelectObject(memory, bitmap_);
  BITMAP size{};
  GetObjectW(bitmap_, sizeof size, &size);
  BitBlt(dc, 0, 0, size.bmWidth, size.bmHeight, memory, 0, 0, SRCCOPY);
  SelectObject(memory, previous);
  DeleteDC(memory);
  EndPaint(window_, &paint);
}

}  // namespace oz::converter
