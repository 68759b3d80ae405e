// ozhotsync.exe info CONDUIT.DLL --type T [--size N] [--no-buffer] [--no-size] [--arg A,B | --no-arg]
// The output buffer holds N bytes (256 unless given) and the size passed is N; the
// argument record is 1,80 unless given otherwise.
#include <cstring>
#include <vector>

#include "host_program.hpp"
#include "ozconduit.h"

namespace ozhotsync {

int runInfo(const Arguments& arguments) {
  // Optional because 0 is a type in its own right and cannot stand for "not given".
  std::optional<int64_t> type;
  int64_t size = 256;
  bool noBuffer = false, noSize = false, noArgument = false;
  uint32_t argument[2] = {1, 80};
  const std::string problem = arguments.forEachOption(
      {"--type", "--size", "--arg"}, {"--no-buffer", "--no-size", "--no-arg"},
      [&](const std::string& option, const std::string& value) -> std::string {
        if (option == "--type") {
          type = parseNumber(value);
          if (!type) return "--type takes a number, not '" + value + "'";
        } else if (option == "--size") {
          const auto number = parseNumber(value);
          if (!number || *number < 0) return "--size takes a number of bytes, not '" + value + "'";
          size = *number;
        } else if (option == "--arg") {
          const std::string::size_type comma = value.find(',');
          const auto a = parseNumber(value.substr(0, comma));
          // Without a comma the first substr takes the whole value and the second number stays
          // empty, so "5" is refused. "1,80" gives 1 and 80; ",80" fails because parseNumber
          // rejects an empty text.
          const auto b = comma == std::string::npos ? std::nullopt : parseNumber(value.substr(comma + 1));
          if (!a || !b) return "--arg takes two numbers A,B, not '" + value + "'";
          // A negative number wraps, so -1 is passed as 0xFFFFFFFF.
          argument[0] = uint32_t(*a);
          argument[1] = uint32_t(*b);
        } else if (option == "--no-buffer") {
          noBuffer = true;
        } else if (option == "--no-size") {
          noSize = true;
        } else {
          noArgument = true;
        }
        return {};
      });
  if (!problem.empty()) return usageError(problem);
  if (!type) return usageError("info needs --type");

  LoadedConduit conduit(arguments.conduitPath());
  int status = kExitCalled;
  const auto getInfo =
      conduitEntryPoint<decltype(&GetConduitInfo)>(conduit, arguments.conduitPath(), "GetConduitInfo", status);
  if (!getInfo) return status;
  // The four spare bytes let the 32-bit read below stay inside the buffer even with --size 0. The
  // zeros make a buffer the conduit left alone print as an empty text or as 0.
  std::vector<char> buffer(std::size_t(size) + 4, 0);
  uint32_t sizeValue = uint32_t(size);
  // Each --no option swaps one pointer for null; the buffer itself exists in any case.
  printResult((*getInfo)(int32_t(*type), noArgument ? nullptr : argument, noBuffer ? nullptr : buffer.data(),
                         noSize ? nullptr : &sizeValue));
  // Type 0 is printed as text and other types as a 32-bit number. With --no-buffer there is
  // nothing to read, so the output line is empty whatever the type.
  if (*type == 0 || noBuffer) {
    std::string text;
    // Bounded by the size from the command line, not by what the conduit left in sizeValue, so a
    // text without a NUL still ends.
    for (std::size_t i = 0; !noBuffer && i < std::size_t(size) && buffer[i] != '\0'; ++i) text += buffer[i];
    printOutput(text);
  } else {
    uint32_t value = 0;
    std::memcpy(&value, buffer.data(), sizeof value);
    printOutput(std::to_string(value));
  }
  return kExitCalled;
}

}  // namespace ozhotsync
