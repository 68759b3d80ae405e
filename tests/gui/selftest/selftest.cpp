// ozguiselftest: a small dialog on the winui layer that the harness's own test drives.
// It shows texts outside ASCII from its string table, a message box, the folder picker,
// a tree and a progress bar; on OK it prints its values (UTF-8) and exits 0, on Cancel it
// exits 1, and a handler that throws makes it print the failure and exit 3.
#include <windows.h>

#include <commctrl.h>

#include <cstdio>
#include <stdexcept>
#include <string>

#include "selftest_ids.h"
#include "winui/dialog.hpp"
#include "winui/folder_picker.hpp"
#include "winui/text.hpp"

namespace {

using oz::winui::LoadText;

// Exercises the dialog layer through its overrides: the class fills and reads the controls, and
// `main` runs it modally and prints the results. Values travel between the public fields and the
// controls in `ToControls` and `FromControls`, so `main` can read them once the window is gone.
// The button handlers report into the result control instead. An exception thrown in a handler has
// to come out of `DoModal` to reach the catch in `main`.
class SelfTestDialog : public oz::winui::Dialog {
 public:
  explicit SelfTestDialog(HINSTANCE module) : Dialog(module, IDD_SELFTEST) {}

  std::wstring name;
  bool checked = false;
  int choice = 0;

 private:
  BOOL OnInitDialog() override {
    SetTitle(LoadText(Resources(), IDS_TITLE));
    SetText(IDC_GREETING, LoadText(Resources(), IDS_GREETING));
    HWND tree = Item(IDC_TREE);
    // The handle is kept so that the next item can be nested under this one. The hex escape ends
    // at "r", which is not a hex digit.
    HTREEITEM first = Insert(tree, TVI_ROOT, L"Premi\x00e8re");
    Insert(tree, first, L"Enfant");
    Insert(tree, TVI_ROOT, L"Deuxi\x00e8me");
    SendMessageW(Item(IDC_PROGRESS), PBM_SETRANGE32, 0, 100);
    SendMessageW(Item(IDC_PROGRESS), PBM_SETPOS, 40, 0);
    Centre();
    return Dialog::OnInitDialog();
  }

  static HTREEITEM Insert(HWND tree, HTREEITEM parent, const wchar_t* text) {
    TVINSERTSTRUCTW insert = {};
    insert.hParent = parent;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT;
    // The field is non-const because the same structure also serves for reading text back;
    // inserting only reads it.
    insert.item.pszText = const_cast<wchar_t*>(text);
    return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
  }

  void ToControls() override {
    SetText(IDC_NAME, name);
    SetChecked(IDC_CHECK, checked);
    SetRadio(IDC_ONE, IDC_TWO, choice);
  }

  void FromControls() override {
    name = Text(IDC_NAME);
    checked = IsChecked(IDC_CHECK);
    choice = RadioIndex(IDC_ONE, IDC_TWO);
  }

  void OnCommand(int id, int code, HWND control) override {
    switch (id) {
      case IDC_MESSAGE: OnMessageButton(); break;
      case IDC_FOLDER: OnFolder(); break;
      case IDC_THROW: throw std::runtime_error("thrown by a handler");
      default: Dialog::OnCommand(id, code, control); break;
    }
  }

  void OnMessageButton() {
    int answer = MessageBoxW(Handle(), LoadText(Resources(), IDS_QUESTION).c_str(),
                             LoadText(Resources(), IDS_CAPTION).c_str(), MB_OKCANCEL | MB_ICONWARNING);
    // Anything but IDOK counts as Cancel, including closing the box or a failed call, which
    // returns 0.
    SetText(IDC_RESULT, answer == IDOK ? L"answer OK" : L"answer Cancel");
  }

  void OnFolder() {
    // Takes the name from the control, since the `name` field may lag behind what has been typed.
    auto chosen = oz::winui::BrowseForFolder(Handle(), LoadText(Resources(), IDS_PICKER), Text(IDC_NAME));
    SetText(IDC_RESULT, chosen ? L"folder " + *chosen : L"folder none");
  }
};

void Print(const std::wstring& line) {
  // WriteFile bypasses the C runtime, so the UTF-8 bytes and the bare line feed go out
  // untranslated.
  std::string bytes = oz::winui::ToUtf8(line) + "\n";
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

}  // namespace

int main() {
  // Registers the tree and progress bar classes before `DoModal` needs them to create the
  // controls.
  INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_TREEVIEW_CLASSES | ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&controls);
  SelfTestDialog dialog(GetModuleHandleW(nullptr));
  try {
    if (dialog.DoModal() != IDOK) return 1;
  } catch (const std::exception& failure) {
    Print(L"failure " + oz::winui::FromUtf8(failure.what()));
    return 3;
  }
  Print(L"name " + dialog.name);
  Print(L"checked " + std::to_wstring(dialog.checked ? 1 : 0));
  Print(L"choice " + std::to_wstring(dialog.choice));
  return 0;
}
