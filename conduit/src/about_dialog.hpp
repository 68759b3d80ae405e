// The About box (template 135): four centred lines and OK.
#pragma once

#include "dialog_context.hpp"
#include "winui/dialog.hpp"

namespace oz::conduit {

class AboutDialog : public winui::Dialog {
 public:
  AboutDialog(const DialogContext& context, HWND parent);

 private:
  BOOL OnInitDialog() override;

  const DialogContext& context_;
};

}  // namespace oz::conduit
