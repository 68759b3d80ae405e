// ozhotsync.exe: the command's name picks one of the commands below (host_program.hpp).
#include <cstdio>
#include <string>
#include <vector>

#include "host_program.hpp"

namespace {

struct Command {
  const char* name;
  int (*run)(const ozhotsync::Arguments&);
};

// The order does not matter, as names are compared whole. A new command also needs its lines in
// kUsage, which is kept apart from this table.
const Command kCommands[] = {
    {"sync", ozhotsync::runSync},
    {"name", ozhotsync::runName},
    {"version", ozhotsync::runVersion},
    {"info", ozhotsync::runInfo},
    {"configure", ozhotsync::runConfigure},
    {"cfg", ozhotsync::runCfg},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return ozhotsync::usageError("no command");
  const std::string name = argv[1];
  for (const Command& command : kCommands) {
    if (name != command.name) continue;
    // Skipping the program and the command's name makes the conduit's path item 0, where Arguments
    // looks for it.
    ozhotsync::Arguments arguments(std::vector<std::string>(argv + 2, argv + argc));
    // Catches a forgotten path: in "info --type 0" the option would otherwise be loaded as the
    // conduit.
    if (arguments.conduitPath().empty() || arguments.conduitPath()[0] == '-')
      return ozhotsync::usageError(name + " needs the conduit's path");
    return command.run(arguments);
  }
  return ozhotsync::usageError("unknown command " + name);
}
