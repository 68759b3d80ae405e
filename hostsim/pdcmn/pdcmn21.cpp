// The stand-in common-dialog library PDCMN21.dll: the conduit prepares it once when it
// is loaded. The dialog base class that the conduit's dialogs build on lives here too, in
// files of its own beside this one.
#include "host_api.h"

extern "C" void OZHOST_CALL InitPdcmn5DLL() {}
