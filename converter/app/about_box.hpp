// AboutBox: the program's name, version and icon (template 100); OK or Escape close it.
#pragma once

#include "winui/dialog.hpp"

namespace oz::converter {

class AboutBox : public winui::Dialog {
 public:
  explicit AboutBox(HWND owner);

 private:
  BOOL OnInitDialog() override;
};

}  // namespace oz::converter
