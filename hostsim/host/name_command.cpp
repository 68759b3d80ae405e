// ozhotsync.exe name CONDUIT.DLL [--size N]: the buffer holds N bytes (256 unless given).
#include <vector>

#include "host_program.hpp"
#include "ozconduit.h"

namespace ozhotsync {

int runName(const Arguments& arguments) {
  int64_t size = 256;
  const std::string problem =
      arguments.forEachOption({"--size"}, {}, [&](const std::string&, const std::string& value) {
        const auto number = parseNumber(value);
        if (!number || *number < 0) return "--size takes a number of bytes, not '" + value + "'";
        size = *number;
        return std::string();
      });
  if (!problem.empty()) return usageError(problem);
  LoadedConduit conduit(arguments.conduitPath());
  int status = kExitCalled;
  const auto getName =
      conduitEntryPoint<decltype(&GetConduitName)>(conduit, arguments.conduitPath(), "GetConduitName", status);
  if (!getName) return status;
  // One byte more than the conduit is told of, which must stay untouched.
  std::vector<char> buffer(std::size_t(size) + 1, '\x7f');
  printResult((*getName)(buffer.data(), int32_t(size)));
  std::string text;
  for (std::size_t i = 0; i < std::size_t(size) && buffer[i] != '\0'; ++i) text += buffer[i];
  printOutput(text);
  if (buffer[std::size_t(size)] != '\x7f') return failure("the conduit wrote beyond the buffer");
  return kExitCalled;
}

}  // namespace ozhotsync
