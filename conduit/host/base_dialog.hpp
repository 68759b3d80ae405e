// CBaseDialog, the dialog base class of the host's common-dialog library (PDCMN21.dll),
// on which a conduit builds the dialogs the host shows for it. Our own description of what
// the conduit relies on: a modal dialog from a template of the conduit's resources that
// the library prepares when it opens (centred on the screen when asked).
//
// The library exports the constructor and PrepareDialog (listed in PDCMN21.def); the rest
// is inline, so that the class's virtual table and type information exist in each module
// that uses it and no C++ exception ever has to cross from one module into the other.
#pragma once

#include <windows.h>

#include "winui/dialog.hpp"

class CBaseDialog : public oz::winui::Dialog {
 public:
  // `resources` holds the template `templateId`; `centred` asks for the dialog to open in
  // the middle of the screen; `helpTopic` is the host's help topic, 0 for none (the
  // stand-in has no help).
  CBaseDialog(HINSTANCE resources, UINT templateId, HWND parent, BOOL centred, UINT helpTopic);
  ~CBaseDialog() override = default;

 protected:
  // Derived dialogs call this first from their own OnInitDialog.
  BOOL OnInitDialog() override { return PrepareDialog(); }
  BOOL PrepareDialog();

 private:
  BOOL centred_;
  UINT helpTopic_;
};
