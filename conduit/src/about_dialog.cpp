/*
 * Fills the box's title, its four lines and the OK button with language texts, then hands over to
 * the base class's own opening step.
 */
#include "about_dialog.hpp"

#include "dialog_ids.h"

namespace oz::conduit {

AboutDialog::AboutDialog(const DialogContext& context, HWND parent)
    : Dialog(context.resources, IDD_ABOUT, parent), context_(context) {}

BOOL AboutDialog::OnInitDialog() {
  SetTitle(context_.Text(1028));
  SetText(IDC_ABOUT_LINE1, context_.Text(1029));
  SetText(IDC_ABOUT_LINE2, context_.Text(1030));
  SetText(IDC_ABOUT_LINE3, context_.Text(1031));
  SetText(IDC_ABOUT_LINE4, context_.Text(1032));
  SetText(IDOK, context_.Text(1023));
  return Dialog::OnInitDialog();
}

}  // namespace oz::conduit
