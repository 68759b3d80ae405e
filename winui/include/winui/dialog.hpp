// A dialog is a template in a module's resources plus one class derived from Dialog.
//
// The class keeps the dialog's values in members. ToControls() shows them in the controls
// and FromControls() reads the controls back into them: the two directions of the data
// exchange, written by each dialog with the small helpers below. OnInitDialog runs
// ToControls() once; the default OnOK runs FromControls() and ends the dialog with IDOK.
// Commands reach OnCommand, which a dialog overrides with one flat switch on the command
// id that calls its private OnSomething handlers.
//
// Nothing thrown by a handler escapes into the system: the window procedure catches it,
// ends the dialog and DoModal (or RunModeless) throws it again in the caller, whose entry
// point turns it into its result code.
#pragma once

#include <windows.h>

#include <exception>
#include <string>

namespace oz::winui {

class Dialog {
 public:
  // `resources` is the module whose resources hold the template and the dialog's texts.
  Dialog(HINSTANCE resources, UINT templateId, HWND parent = nullptr);
  virtual ~Dialog();
  Dialog(const Dialog&) = delete;
  Dialog& operator=(const Dialog&) = delete;

  // Shows the dialog modally; returns the result given to EndDialog.
  INT_PTR DoModal();
  // Creates the dialog modeless and runs its own message loop until EndDialog, so that a
  // program's main window can look at every message first (PreTranslateMessage).
  INT_PTR RunModeless();

  HWND Handle() const { return window_; }
  HINSTANCE Resources() const { return resources_; }
  HWND Item(int id) const { return GetDlgItem(window_, id); }

  // The Dialog object behind a window made by this class, or null.
  static Dialog* FromHandle(HWND window);
  // Ends the dialog because a control of it failed; the failure reaches the caller.
  void Fail(std::exception_ptr failure);

 protected:
  virtual BOOL OnInitDialog();
  virtual void OnCommand(int id, int code, HWND control);
  // WM_NOTIFY; the default passes it to the attached Control that sent it.
  virtual bool OnNotify(NMHDR& header, LRESULT& result);
  // Any other message; return true with the dialog procedure's result when handled.
  virtual bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR& result);
  // In RunModeless's loop only, before IsDialogMessage: true consumes the message.
  virtual bool PreTranslateMessage(MSG& message);
  virtual void OnOK();
  virtual void OnCancel();
  virtual void ToControls() {}
  virtual void FromControls() {}

  void EndDialog(INT_PTR result);

  // Helpers for the two directions of the data exchange (wide calls throughout).
  void SetTitle(const std::wstring& text);
  void SetText(int id, const std::wstring& text);
  std::wstring Text(int id) const;
  void SetChecked(int id, bool checked);
  bool IsChecked(int id) const;
  // Marks the radio button first + index of the group first..last and clears the others;
  // an index outside the group clears them all.
  void SetRadio(int first, int last, int index);
  // The index of the marked radio button of first..last, or -1 when none is marked.
  int RadioIndex(int first, int last) const;
  void Enable(int id, bool enabled);
  // Centres the dialog on its parent, or on the screen's work area when it has none.
  void Centre();

 private:
  static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  INT_PTR Dispatch(UINT message, WPARAM wParam, LPARAM lParam);

  HINSTANCE resources_;
  UINT templateId_;
  HWND parent_;
  HWND window_ = nullptr;
  bool modeless_ = false;
  bool ended_ = false;
  INT_PTR result_ = IDCANCEL;
  std::exception_ptr failure_;
};

}  // namespace oz::winui
