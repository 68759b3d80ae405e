// Subclassed controls: see control.hpp. The comctl32 subclass chain is used rather than
// replacing GWLP_WNDPROC, so that several layers may subclass one control safely.
#include "winui/control.hpp"

#include <commctrl.h>

#include <exception>

#include "winui/dialog.hpp"

namespace oz::winui {

namespace {
// Ties a C++ object to an existing dialog control by hooking the comctl32 subclass chain and
// storing the object's pointer in a window property. Messages find the object through the subclass
// data, while notifications reflected by the dialog find it through the property. Attaching sets
// both and detaching clears both, whether the window or the object goes first.
constexpr UINT_PTR kSubclassId = 0x4F5A;  // any value unique to this layer
const wchar_t kControlProperty[] = L"oz.winui.Control";
}  // namespace

Control::~Control() { Detach(); }

bool Control::Attach(HWND dialog, int id) {
  // Lets one object move to another control; a failed attach therefore leaves it attached to none.
  Detach();
  HWND window = GetDlgItem(dialog, id);
  if (window == nullptr) return false;
  if (!SetWindowSubclass(window, &Control::SubclassProc, kSubclassId, reinterpret_cast<DWORD_PTR>(this))) {
    return false;
  }
  SetPropW(window, kControlProperty, this);
  window_ = window;
  return true;
}

void Control::Detach() {
  // Makes a second call harmless, as when the destructor runs after WM_NCDESTROY has already
  // detached.
  if (window_ == nullptr) return;
  RemoveWindowSubclass(window_, &Control::SubclassProc, kSubclassId);
  RemovePropW(window_, kControlProperty);
  window_ = nullptr;
}

Control* Control::FromHandle(HWND window) {
  return window == nullptr ? nullptr : static_cast<Control*>(GetPropW(window, kControlProperty));
}

bool Control::OnMessage(UINT, WPARAM, LPARAM, LRESULT&) { return false; }

bool Control::OnReflectedNotify(NMHDR&, LRESULT&) { return false; }

LRESULT Control::Default(UINT message, WPARAM wParam, LPARAM lParam) {
  return DefSubclassProc(window_, message, wParam, lParam);
}

LRESULT CALLBACK Control::SubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                       DWORD_PTR data) {
  auto* self = reinterpret_cast<Control*>(data);
  if (message == WM_NCDESTROY) {
    self->Detach();
    // Detach has cleared window_, so Default() would pass null here; the procedure's own `window`
    // is still valid.
    return DefSubclassProc(window, message, wParam, lParam);
  }
  try {
    LRESULT result = 0;
    if (self->OnMessage(message, wParam, lParam, result)) return result;
  } catch (...) {
    // An exception must not unwind through the system's frames, so the dialog stores it; the
    // message still gets the default handling below.
    if (Dialog* owner = Dialog::FromHandle(GetAncestor(window, GA_PARENT))) owner->Fail(std::current_exception());
  }
  return DefSubclassProc(window, message, wParam, lParam);
}

}  // namespace oz::winui
