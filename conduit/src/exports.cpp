// The conduit's six entry points, each a few lines around the portable core, and the
// module-wide state that outlives a call: the current user (name and desktop folder) and
// the language library. The host calls one entry point at a time on its own thread.
#include <windows.h>

#include <new>

#include "conduit_calls.hpp"
#include "configuration_calls.hpp"
#include "host_bindings.hpp"
#include "image_calls.hpp"
#include "ozconduit.h"
#include "ozimage.h"

namespace {

HINSTANCE conduitInstance = nullptr;
oz::conduit::ConduitUser currentUser;

oz::conduit::LanguageStrings& texts() {
  static oz::conduit::LanguageStrings strings(conduitInstance);
  return strings;
}

}  // namespace

// The loader's call: the module instance (for the conduit's own texts) and the host's
// table and common-dialog libraries, prepared once for the dialogs.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    conduitInstance = instance;
    DisableThreadLibraryCalls(instance);
    InitTables5DLL();
    InitPdcmn5DLL();
  }
  return TRUE;
}

extern "C" {

int32_t OZCONDUIT_CALL OpenConduit(void* host, void* syncRequest) {
  try {
    oz::conduit::HostSyncManager sync;
    oz::conduit::HostLog log;
    oz::conduit::WindowsDesktop desktop;
    oz::converter::ImageFunctionTable functions;
    functions.open = &ImageOpen;
    functions.addChunk = &ImageAddChunk;
    functions.close = &ImageClose;
    oz::converter::ExportedImageCalls library(functions);
    oz::conduit::HostServices services{sync, log, desktop, texts(), library};
    return oz::conduit::openConduit(host, syncRequest, currentUser, services);
  } catch (...) {
    texts().release();
    return -1;
  }
}

int32_t OZCONDUIT_CALL GetConduitName(char* buffer, int32_t size) { return oz::conduit::getConduitName(buffer, size); }

int32_t OZCONDUIT_CALL GetConduitVersion(void) { return oz::conduit::kConduitVersion; }

int32_t OZCONDUIT_CALL GetConduitInfo(int32_t infoType, void* argument, void* output, uint32_t* size) {
  return oz::conduit::getConduitInfo(infoType, argument, output, size);
}

int32_t OZCONDUIT_CALL ConfigureConduit(void* preferences) {
  try {
    return oz::conduit::configureConduit(conduitInstance, texts(), currentUser, preferences);
  } catch (...) {
    return -1;
  }
}

int32_t OZCONDUIT_CALL CfgConduit(int32_t configType, void* configRecord, uint32_t* recordSize) {
  try {
    return oz::conduit::cfgConduit(conduitInstance, texts(), currentUser, configType, configRecord, recordSize);
  } catch (...) {
    texts().release();
    return -1;
  }
}
}
