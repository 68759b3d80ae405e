// Parsing ztxconvert's options. Nothing here touches the file system.
#include "command_line.hpp"

#include "ozimage.h"
#include "ozimage/picture_converter.hpp"

namespace ztxconvert {

namespace {

constexpr unsigned kMaxJobs = 1024;

bool parseType(const std::string& text, uint32_t* type) {
  if (text == "jpg" || text == "jpeg" || text == "JPG" || text == "JPEG") {
    *type = OZIMAGE_TYPE_JPEG;
    return true;
  }
  if (text == "bmp" || text == "BMP") {
    *type = OZIMAGE_TYPE_BMP;
    return true;
  }
  if (text == "dng" || text == "DNG") {
    *type = oz::kOutputTypeDng;
    return true;
  }
  return false;
}

bool parseJobs(const std::string& text, unsigned* jobs) {
  if (text.empty() || text.size() > 4) return false;
  unsigned value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + unsigned(c - '0');
  }
  if (value < 1 || value > kMaxJobs) return false;
  *jobs = value;
  return true;
}

CommandLine error(std::string text) {
  CommandLine result;
  result.action = Action::Error;
  result.error = std::move(text);
  return result;
}

// The option that `argument` starts, if it is one of `shortName` ("-t") and `longName`
// ("--type"), with its value: attached ("-tbmp", "--type=bmp") or the next argument
// ("-t bmp"), which `i` then moves past. An empty value when there is none.
bool matchOption(const std::string& argument, const char* shortName, const char* longName, int argc,
                 const char* const* argv, int* i, std::string* value) {
  const std::string shortOption = shortName, longOption = longName;
  if (argument.compare(0, longOption.size(), longOption) == 0) {
    if (argument.size() > longOption.size()) {
      if (argument[longOption.size()] != '=') return false;
      *value = argument.substr(longOption.size() + 1);
      return true;
    }
  } else if (argument.compare(0, shortOption.size(), shortOption) == 0) {
    if (argument.size() > shortOption.size()) {
      *value = argument.substr(shortOption.size());
      return true;
    }
  } else {
    return false;
  }
  value->clear();
  if (*i + 1 < argc) *value = argv[++*i];
  return true;
}

}  // namespace

CommandLine parseCommandLine(int argc, const char* const* argv) {
  CommandLine result;
  Options& options = result.options;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    std::string value;
    if (optionsEnded || argument.empty() || argument[0] != '-' || argument == "-") {
      options.operands.push_back(argument);
      continue;
    }
    if (argument == "--") {
      optionsEnded = true;
    } else if (argument == "-h" || argument == "--help") {
      result.action = Action::Help;
      return result;
    } else if (argument == "--version") {
      result.action = Action::Version;
      return result;
    } else if (argument == "-r" || argument == "--recursive") {
      options.recursive = true;
    } else if (matchOption(argument, "-t", "--type", argc, argv, &i, &value)) {
      if (!parseType(value, &options.type)) return error("unknown picture type '" + value + "' (jpg, bmp or dng)");
    } else if (matchOption(argument, "-o", "--output", argc, argv, &i, &value)) {
      if (value.empty()) return error("-o needs an output folder");
      options.outputFolder = value;
    } else if (matchOption(argument, "-j", "--jobs", argc, argv, &i, &value)) {
      if (!parseJobs(value, &options.jobs)) return error("-j needs a number of workers from 1 to 1024");
    } else {
      return error("unknown option '" + argument + "'");
    }
  }
  if (options.operands.empty()) return error("no picture file or folder given");
  return result;
}

const char* usageText() {
  return "usage: ztxconvert [-t jpg|bmp|dng] [-o DIR] [-r] [-j N] FILE-OR-FOLDER...\n"
         "Converts saved camera pictures (.ZTX files) into JPEG or BMP files, or exports\n"
         "their raw sensor data as DNG files for raw editors.\n"
         "\n"
         "  -t, --type TYPE      output type: jpg (the default), bmp, or dng for the raw data\n"
         "  -o, --output DIR     write into DIR, which must exist (default: beside each file)\n"
         "  -r, --recursive      convert every file inside the folders given, at any depth,\n"
         "                       whose path contains .ZTX (in any case)\n"
         "  -j, --jobs N         convert N pictures at a time (default: one per core)\n"
         "  -h, --help           show this text\n"
         "      --version        show the version\n"
         "\n"
         "An output file never replaces an existing one: when NAME.JPG is taken the picture\n"
         "becomes NAME_01.JPG, and so on. The files written are the same whatever N is.\n"
         "Ctrl-C stops after the pictures under way.\n"
         "\n"
         "Exit status: 0 when every picture was converted, 1 when one failed or was skipped,\n"
         "2 on a usage error, 130 when stopped by Ctrl-C.\n";
}

}  // namespace ztxconvert
