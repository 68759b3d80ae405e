// One class per control with a behaviour of its own (a folder tree, a label that paints
// itself): the class attaches to a control of a dialog's template by subclassing it, sees
// the control's messages before the system's procedure does, and receives the WM_NOTIFY
// notifications that the control sends to its dialog (reflected by Dialog::OnNotify).
//
// The subclass procedure has the same wall as the dialog's: what a handler throws ends the
// owning dialog and reaches the caller of DoModal.
#pragma once

#include <windows.h>

namespace oz::winui {

class Control {
 public:
  Control() = default;
  virtual ~Control();
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  // Takes over control `id` of `dialog`; false when there is no such control.
  bool Attach(HWND dialog, int id);
  void Detach();
  HWND Handle() const { return window_; }

  static Control* FromHandle(HWND window);

 protected:
  // A message to the control; return true with its result when handled, false to let the
  // system's procedure have it.
  virtual bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
  // A notification the control sent to its dialog; true when handled.
  virtual bool OnReflectedNotify(NMHDR& header, LRESULT& result);
  // The system's handling of a message, for handlers that add to it.
  LRESULT Default(UINT message, WPARAM wParam, LPARAM lParam);

 private:
  friend class Dialog;
  static LRESULT CALLBACK SubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                       DWORD_PTR data);
  HWND window_ = nullptr;
};

}  // namespace oz::winui
