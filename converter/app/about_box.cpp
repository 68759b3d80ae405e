#include "about_box.hpp"

#include "resource_ids.h"

namespace oz::converter {

AboutBox::AboutBox(HWND owner) : Dialog(GetModuleHandleW(nullptr), IDD_ABOUTBOX, owner) {}

BOOL AboutBox::OnInitDialog() {
  Centre();  // over the main window
  return Dialog::OnInitDialog();
}

}  // namespace oz::converter
