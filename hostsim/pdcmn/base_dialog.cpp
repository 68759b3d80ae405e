// The stand-in PDCMN21.dll's dialog base class; see conduit/host/base_dialog.hpp. It
// calls nothing of the derived dialog, so that no code of the conduit runs under ours.
#include "base_dialog.hpp"

CBaseDialog::CBaseDialog(HINSTANCE resources, UINT templateId, HWND parent, BOOL centred, UINT helpTopic)
    : Dialog(resources, templateId, parent), centred_(centred), helpTopic_(helpTopic) {}

BOOL CBaseDialog::PrepareDialog() {
  if (centred_) Centre();
  return TRUE;
}
