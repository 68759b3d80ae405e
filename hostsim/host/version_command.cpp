// ozhotsync.exe version CONDUIT.DLL
#include "host_program.hpp"
#include "ozconduit.h"

namespace ozhotsync {

// Calls the conduit's own `GetConduitVersion` and prints what it returns; a problem with the
// options ends the run before the conduit object is made.
int runVersion(const Arguments& arguments) {
  const std::string problem =
      arguments.forEachOption({}, {}, [](const std::string&, const std::string&) { return std::string(); });
  if (!problem.empty()) return usageError(problem);
  LoadedConduit conduit(arguments.conduitPath());
  int status = kExitCalled;
  const auto getVersion =
      conduitEntryPoint<decltype(&GetConduitVersion)>(conduit, arguments.conduitPath(), "GetConduitVersion", status);
  // Without an entry point nothing is called, and `status` becomes the result.
  if (!getVersion) return status;
  printResult((*getVersion)());
  return kExitCalled;
}

}  // namespace ozhotsync
