// The command line of ztxconvert:
//   ztxconvert [-t jpg|bmp] [-o DIR] [-r] [-j N] [-q|-v] [--skip-existing] FILE-OR-FOLDER...
// plus --help and --version. Options may come before, between or after the operands;
// "--" ends them. Short options bundle as GNU tools have them (-rj2 is -r -j 2); an
// option's value may be attached (-tbmp, --type=bmp) or the next argument.
#pragma once

#include <string>
#include <vector>

#include "output_types.hpp"

namespace ztxconvert {

enum class Verbosity { Quiet, Normal, Verbose };

struct Options {
  const OutputType* type = &defaultOutputType();
  std::string outputFolder;  // empty: beside each source file
  bool recursive = false;
  bool skipExisting = false;
  Verbosity verbosity = Verbosity::Normal;
  unsigned jobs = 0;  // 0: one worker per processor the process may use
  std::vector<std::string> operands;
};

enum class Action { Convert, Help, Version, Error };

struct CommandLine {
  Action action = Action::Convert;
  Options options;
  std::string error;  // for Action::Error
};

CommandLine parseCommandLine(int argc, const char* const* argv);

std::string usageText();

}  // namespace ztxconvert
