// The stand-in table library TABLE21.dll: the conduit prepares it once when it is loaded;
// nothing of it is used before the configuration dialogs.
#include "host_api.h"

extern "C" void OZHOST_CALL InitTables5DLL() {}
