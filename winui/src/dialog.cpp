// Dialogs from templates: see dialog.hpp. The object pointer travels with WM_INITDIALOG
// and is kept in a window property; messages before it (WM_SETFONT) get the system's
// handling.
#include "winui/dialog.hpp"

#include "winui/control.hpp"

namespace oz::winui {

// Runs a template dialog either in the system's modal loop or in a message loop of its own, and
// routes window messages to virtual handlers. The object's pointer arrives with WM_INITDIALOG and
// goes into a window property, through which later messages find it. Both ways of running share
// one failure path: an exception caught in the dialog procedure is stored, the dialog is ended,
// and the stored exception is rethrown once the window is gone. Each run resets that state first.
Dialog::Dialog(HINSTANCE resources, UINT templateId, HWND parent)
    : resources_(resources), templateId_(templateId), parent_(parent) {}

Dialog::~Dialog() {
  // window_ is still set here if PreTranslateMessage threw out of RunModeless, which skips the
  // DestroyWindow there. A modal window belongs to DialogBoxParamW and is not destroyed here.
  if (window_ != nullptr && modeless_) DestroyWindow(window_);
}

INT_PTR Dialog::DoModal() {
  modeless_ = false;
  ended_ = false;
  failure_ = nullptr;
  INT_PTR result = DialogBoxParamW(resources_, MAKEINTRESOURCEW(templateId_), parent_, &Dialog::DialogProc,
                                   reinterpret_cast<LPARAM>(this));
  window_ = nullptr;
  // Rethrown only now, when no system frames lie between this point and the caller.
  if (failure_) std::rethrow_exception(failure_);
  return result;
}

INT_PTR Dialog::RunModeless() {
  modeless_ = true;
  ended_ = false;
  failure_ = nullptr;
  result_ = IDCANCEL;
  HWND window = CreateDialogParamW(resources_, MAKEINTRESOURCEW(templateId_), parent_, &Dialog::DialogProc,
                                   reinterpret_cast<LPARAM>(this));
  if (window == nullptr) {
    if (failure_) std::rethrow_exception(failure_);
    return -1;
  }
  ShowWindow(window, SW_SHOW);
  MSG message;
  // OnInitDialog has already run inside CreateDialogParamW, so ended_ may be true before the first
  // pass; the loop is then skipped and the window destroyed at once.
  while (!ended_) {
    BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == 0) {
      // GetMessageW returned 0 for WM_QUIT and has consumed it; without posting it again, the
      // outer loop would keep running.
      PostQuitMessage(static_cast<int>(message.wParam));  // for the loop outside ours
      break;
    }
    if (got < 0) break;
    if (PreTranslateMessage(message)) continue;
    // Handles Tab, arrows, Enter and Escape, and dispatches what it processes itself, so such a
    // message must not be dispatched a second time.
    if (IsDialogMessageW(window, &message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  // Handlers can still run, and fail, during destruction, so failure_ is checked only afterwards.
  DestroyWindow(window);
  window_ = nullptr;
  if (failure_) std::rethrow_exception(failure_);
  return result_;
}

namespace {
// The window property that names a window's Dialog object; a property rather than
// DWLP_USER, so that a window of some other dialog class is never taken for ours.
const wchar_t kDialogProperty[] = L"oz.winui.Dialog";
}  // namespace

Dialog* Dialog::FromHandle(HWND window) {
  return window == nullptr ? nullptr : static_cast<Dialog*>(GetPropW(window, kDialogProperty));
}

void Dialog::Fail(std::exception_ptr failure) {
  // The first failure wins; later ones are often just its consequences. The -1 below is not seen
  // by the caller, because the rethrow replaces the result.
  if (!failure_) failure_ = failure;
  EndDialog(-1);
}

void Dialog::EndDialog(INT_PTR result) {
  if (window_ == nullptr) return;
  if (modeless_) {
    result_ = result;
    ended_ = true;
    // ended_ is tested only between messages, and GetMessageW would otherwise block until some
    // other message came.
    PostMessageW(window_, WM_NULL, 0, 0);  // wakes the loop up
  } else {
    ::EndDialog(window_, result);
  }
}

INT_PTR CALLBACK Dialog::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  Dialog* self = nullptr;
  if (message == WM_INITDIALOG) {
    self = reinterpret_cast<Dialog*>(lParam);
    // Set before dispatching, because the call that creates the window has not returned yet and
    // OnInitDialog's helpers already need the handle.
    self->window_ = window;
    SetPropW(window, kDialogProperty, self);
  } else {
    self = FromHandle(window);
  }
  if (self == nullptr) return FALSE;
  if (message == WM_NCDESTROY) {
    RemovePropW(window, kDialogProperty);
    return FALSE;
  }
  try {
    return self->Dispatch(message, wParam, lParam);
  } catch (...) {
    self->Fail(std::current_exception());
    return FALSE;
  }
}

INT_PTR Dialog::Dispatch(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: return OnInitDialog();
    case WM_COMMAND: OnCommand(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam)); return TRUE;
    case WM_NOTIFY: {
      LRESULT result = 0;
      if (!OnNotify(*reinterpret_cast<NMHDR*>(lParam), result)) return FALSE;
      // A dialog procedure's return value only says whether the message was handled; the actual
      // answer to the notification travels in DWLP_MSGRESULT.
      SetWindowLongPtrW(window_, DWLP_MSGRESULT, result);
      return TRUE;
    }
    default: {
      INT_PTR result = FALSE;
      return OnMessage(message, wParam, lParam, result) ? result : FALSE;
    }
  }
}

BOOL Dialog::OnInitDialog() {
  ToControls();
  return TRUE;
}

// Enter and Escape also arrive here as IDOK and IDCANCEL, so an override has to handle these ids
// or pass them on to this version.
void Dialog::OnCommand(int id, int, HWND) {
  switch (id) {
    case IDOK: OnOK(); break;
    case IDCANCEL: OnCancel(); break;
    default: break;
  }
}

bool Dialog::OnNotify(NMHDR& header, LRESULT& result) {
  Control* control = Control::FromHandle(header.hwndFrom);
  return control != nullptr && control->OnReflectedNotify(header, result);
}

bool Dialog::OnMessage(UINT, WPARAM, LPARAM, INT_PTR&) { return false; }

bool Dialog::PreTranslateMessage(MSG&) { return false; }

void Dialog::OnOK() {
  // If this throws, IDOK is never set: DialogProc catches the exception and ends the dialog as
  // failed.
  FromControls();
  EndDialog(IDOK);
}

void Dialog::OnCancel() { EndDialog(IDCANCEL); }

void Dialog::SetTitle(const std::wstring& text) { SetWindowTextW(window_, text.c_str()); }

void Dialog::SetText(int id, const std::wstring& text) { SetDlgItemTextW(window_, id, text.c_str()); }

std::wstring Dialog::Text(int id) const {
  HWND item = Item(id);
  int length = GetWindowTextLengthW(item);
  if (length <= 0) return {};
  // One extra place for the terminator: for "abc" the length is 3, the buffer 4 and the count
  // returned 3, to which the text is cut. The reported length may exceed the real one, hence the
  // resize by the count.
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  int got = GetWindowTextW(item, text.data(), length + 1);
  text.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return text;
}

void Dialog::SetChecked(int id, bool checked) { CheckDlgButton(window_, id, checked ? BST_CHECKED : BST_UNCHECKED); }

bool Dialog::IsChecked(int id) const { return IsDlgButtonChecked(window_, id) == BST_CHECKED; }

void Dialog::SetRadio(int first, int last, int index) {
  // With first 100, last 102 and index 1, only 101 is checked; index -1 matches none.
  for (int id = first; id <= last; ++id) SetChecked(id, id - first == index);
}

int Dialog::RadioIndex(int first, int last) const {
  for (int id = first; id <= last; ++id) {
    if (IsChecked(id)) return id - first;
  }
  return -1;
}

void Dialog::Enable(int id, bool enabled) { EnableWindow(Item(id), enabled ? TRUE : FALSE); }

void Dialog::Centre() {
  RECT area;
  HWND parent = GetParent(window_);
  if (parent != nullptr && IsWindowVisible(parent)) {
    GetWindowRect(parent, &area);
  } else {
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  }
  RECT own;
  GetWindowRect(window_, &own);
  int width = own.right - own.left;
  int height = own.bottom - own.top;
  // Half of the spare width goes on each side: an area from 200 to 1200 and a dialog 400 wide give
  // 200 + 600 / 2 = 500.
  int x = area.left + (area.right - area.left - width) / 2;
  int y = area.top + (area.bottom - area.top - height) / 2;
  SetWindowPos(window_, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace oz::winui
