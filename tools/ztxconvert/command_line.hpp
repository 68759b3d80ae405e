// The command line of ztxconvert:
//   ztxconvert [-t jpg|bmp] [-o DIR] [-r] [-j N] FILE-OR-FOLDER...
// plus --help and --version. Options may come before, between or after the operands;
// "--" ends them. Each option taking a value accepts it attached (-tbmp, --type=bmp) or
// as the next argument.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ztxconvert {

struct Options {
  uint32_t type = 2;         // the library's output type: 2 JPEG, 0 BMP
  std::string outputFolder;  // empty: beside each source file
  bool recursive = false;
  unsigned jobs = 0;  // 0: one worker per core
  std::vector<std::string> operands;
};

enum class Action { Convert, Help, Version, Error };

struct CommandLine {
  Action action = Action::Convert;
  Options options;
  std::string error;  // for Action::Error
};

CommandLine parseCommandLine(int argc, const char* const* argv);

const char* usageText();

}  // namespace ztxconvert
