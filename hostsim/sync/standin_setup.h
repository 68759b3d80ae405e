// How the stand-in host program sets up its own libraries before it calls a conduit: the
// calls SYNC20.dll and HSLOG20.dll export by name beside the host's own. ozhotsync.exe
// takes them with GetProcAddress from the very libraries the conduit imports.
#pragma once

#include <cstdint>

#include "host_api.h"

#if defined(_WIN32)
#define OZHOST_SETUP_API __declspec(dllexport)
#else
#define OZHOST_SETUP_API
#endif

extern "C" {

// SYNC20.dll: serves the handheld database of this Palm database file; 0 when it was
// read, otherwise HostSimLastProblem says why.
OZHOST_SETUP_API int32_t OZHOST_CALL HostSimServeHandheld(const char* path);
// SYNC20.dll: the `callNumber`-th call (from 1) of the operation ("open", "count",
// "appinfo", "read", "delete", "end", "close") returns `code`; 0 when the operation is
// known and a handheld is served.
OZHOST_SETUP_API int32_t OZHOST_CALL HostSimFailCall(const char* operation, uint32_t callNumber, int32_t code);
// SYNC20.dll and HSLOG20.dll, each its own: where the log lines go (empty: nowhere).
OZHOST_SETUP_API void OZHOST_CALL HostSimSetLogFile(const char* path);
// SYNC20.dll: writes the handheld back into its file when the session changed it; 0 on
// success.
OZHOST_SETUP_API int32_t OZHOST_CALL HostSimEndSession();
// SYNC20.dll: the served database's own name; empty when none is served.
OZHOST_SETUP_API const char* OZHOST_CALL HostSimHandheldName();
// SYNC20.dll: why the last set-up call failed.
OZHOST_SETUP_API const char* OZHOST_CALL HostSimLastProblem();
}
