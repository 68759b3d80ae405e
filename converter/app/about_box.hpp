// AboutBox: the program's name, version and icon (template 100); OK or Escape close it.
#pragma once

#include <windows.h>

namespace oz::converter {

class AboutBox {
 public:
  void ShowModal(HWND owner);

 private:
  static INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
};

}  // namespace oz::converter
