// The stand-in log library HSLOG20.dll: log entries go to the file the host names.
#include <cstdint>
#include <string>

#include "host_api.h"
#include "log_file.hpp"
#include "standin_setup.h"

namespace {
std::string logPath;  // module-wide: the host process has one log
}

extern "C" {

int32_t OZHOST_CALL LogAddEntry(const char* text, int32_t kind, int32_t) {
  oz::hostsim::appendLogLine(logPath,
                             "entry " + std::to_string(kind) + " " + oz::hostsim::escapedLogText(text ? text : ""));
  return 0;
}

void OZHOST_CALL HostSimSetLogFile(const char* path) { logPath = path ? path : ""; }
}
