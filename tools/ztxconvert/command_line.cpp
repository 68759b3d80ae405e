// Parsing ztxconvert's options. Nothing here touches the file system.
#include "command_line.hpp"

#include <optional>

namespace ztxconvert {

namespace {

// The message for a bad worker count in applyValue spells this limit out as 1024, so the two have
// to change together.
constexpr unsigned kMaxJobs = 1024;

std::optional<unsigned> parseJobs(const std::string& text) {
  // Four characters cap the value at 9999, so the sum below cannot overflow before the range
  // check. "0008" passes as 8, while "00008" is refused for its length.
  if (text.empty() || text.size() > 4) return std::nullopt;
  unsigned value = 0;
  for (char c : text) {
    // Digits only: "+4", "-4" and " 4" are all refused.
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + unsigned(c - '0');
  }
  // Zero is refused because a jobs value of 0 stands for the default of one worker per processor.
  if (value < 1 || value > kMaxJobs) return std::nullopt;
  return value;
}

// Starts from a fresh result, so an error carries default options and not those parsed before it.
CommandLine error(std::string text) {
  CommandLine result;
  result.action = Action::Error;
  result.error = std::move(text);
  return result;
}

// One option taking a value, by its short letter; `shown` is how the user wrote it.
std::optional<std::string> applyValue(char letter, const std::string& shown, const std::string& value,
                                      Options& options) {
  // Refused for every option: an empty output folder, as from "--output=", would otherwise mean
  // writing beside each source file.
  if (value.empty()) return "option " + shown + " needs a value";
  switch (letter) {
    case 't':
      // Only the pointer is kept, so the type found has to outlive the options.
      if (const OutputType* type = outputTypeNamed(value)) {
        options.type = type;
        return std::nullopt;
      }
      return "unknown picture type '" + value + "' (" + outputTypeNames() + ")";
    case 'o': options.outputFolder = value; return std::nullopt;
    case 'j':
      if (const std::optional<unsigned> jobs = parseJobs(value)) {
        options.jobs = *jobs;
        return std::nullopt;
      }
      return "option " + shown + " needs a number of workers from 1 to 1024, not '" + value + "'";
  }
  // Callers ask takesValue first, so this is reached only by a letter listed there that has no
  // case above.
  return "unknown option " + shown;
}

// Decides whether the parser uses up the rest of a bundle or the next argument; a letter added
// here needs a case in applyValue as well.
bool takesValue(char letter) { return letter == 't' || letter == 'o' || letter == 'j'; }

struct LongOption {
  const char* name;
  char letter;  // the short option it stands for, or 0
};

// Entries with letter 0 are told apart by name in parseCommandLine. Its last branch takes whatever
// is not "version" for skip-existing, so another entry without a letter needs its own branch
// before that one.
const LongOption kLongOptions[] = {
    {"type", 't'},    {"output", 'o'}, {"jobs", 'j'},  {"recursive", 'r'},   {"quiet", 'q'},
    {"verbose", 'v'}, {"help", 'h'},   {"version", 0}, {"skip-existing", 0},
};

}  // namespace

CommandLine parseCommandLine(int argc, const char* const* argv) {
  CommandLine result;
  Options& options = result.options;
  bool optionsEnded = false;
  // A flag without a value; false when the letter is not one.
  auto applyFlag = [&](char letter) {
    // Quiet and verbose share one setting, so the later of -q and -v wins.
    switch (letter) {
      case 'r': options.recursive = true; return true;
      case 'q': options.verbosity = Verbosity::Quiet; return true;
      case 'v': options.verbosity = Verbosity::Verbose; return true;
      case 'h': result.action = Action::Help; return true;
    }
    return false;
  };

  // Starts after the program name and ends once help or version is chosen: "--help --bogus" shows
  // the help, while "--bogus --help" is an error.
  for (int i = 1; i < argc && result.action == Action::Convert; ++i) {
    const std::string argument = argv[i];
    // An empty argument and a lone "-" are too short to be options and count as operands.
    if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
      options.operands.push_back(argument);
    } else if (argument == "--") {
      optionsEnded = true;
    } else if (argument[1] == '-') {
      const std::string::size_type equals = argument.find('=');
      // In "--type=bmp" the equals sign is at 6, so 4 characters from position 2 give "type".
      // Names must match in full; "--out" is unknown.
      const std::string name = argument.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
      const LongOption* option = nullptr;
      for (const LongOption& known : kLongOptions)
        if (name == known.name) option = &known;
      if (option == nullptr) return error("unknown option '--" + name + "'");
      const std::string shown = "--" + name;
      if (option->letter != 0 && takesValue(option->letter)) {
        std::string value;
        // Only the first equals sign separates, so "--output=a=b" names the folder "a=b". Without
        // one, the next argument is the value even if it begins with a dash.
        if (equals != std::string::npos)
          value = argument.substr(equals + 1);
        else if (i + 1 < argc)
          value = argv[++i];
        else
          return error("option " + shown + " needs a value");
        if (std::optional<std::string> problem = applyValue(option->letter, shown, value, options))
          return error(*problem);
      } else if (equals != std::string::npos) {
        return error("option " + shown + " takes no value");
      } else if (option->letter != 0) {
        // The result can be ignored: the letters that get here are r, q, v and h, and applyFlag
        // knows them all.
        applyFlag(option->letter);
      } else if (name == "version") {
        result.action = Action::Version;
      } else {
        options.skipExisting = true;
      }
    } else {
      // A bundle of short options: flags, then at most one option with its value.
      for (std::size_t at = 1; at < argument.size(); ++at) {
        const char letter = argument[at];
        const std::string shown = std::string("-") + letter;
        // In "-rj2", r is applied as a flag, then j takes the remaining "2". In "-rj 2" nothing
        // remains after j, so the next argument is used.
        if (takesValue(letter)) {
          std::string value;
          if (at + 1 < argument.size())
            value = argument.substr(at + 1);
          else if (i + 1 < argc)
            value = argv[++i];
          else
            return error("option " + shown + " needs a value");
          if (std::optional<std::string> problem = applyValue(letter, shown, value, options)) return error(*problem);
          // The value has used up the rest of the bundle, so its characters must not be read as
          // flags.
          break;
        }
        // Help does not end the bundle: "-hx" still reports x as unknown.
        if (!applyFlag(letter)) return error("unknown option '" + shown + "'");
      }
    }
  }
  // Help and version return before the operand check, so they work without a file or folder.
  if (result.action != Action::Convert) return result;
  if (options.operands.empty()) return error("no picture file or folder given");
  return result;
}

// The type list in the first line comes from outputTypeNames, but the -t paragraph names the types
// by hand and needs changing with them.
std::string usageText() {
  const std::string types = outputTypeNames();
  return "usage: ztxconvert [-t " + types +
         "] [-o DIR] [-r] [-j N] [-q|-v] [--skip-existing] FILE-OR-FOLDER...\n"
         "Converts saved camera pictures (.ZTX files) and the pictures of the camera's\n"
         "picture databases (HotSync backups, creator VOZA) into JPEG or BMP files, or\n"
         "exports their raw sensor data as DNG files for raw editors.\n"
         "\n"
         "  -t, --type TYPE      output type: jpg (the default), bmp, or dng for the raw data\n"
         "  -o, --output DIR     write into DIR, made with its parents when missing\n"
         "                       (default: beside each picture file)\n"
         "  -r, --recursive      convert every file inside the folders given, at any depth,\n"
         "                       whose path contains .ZTX (in any case), and every camera\n"
         "                       picture database\n"
         "  -j, --jobs N         convert N pictures at a time (default: one per processor\n"
         "                       this process may use)\n"
         "      --skip-existing  leave out a picture whose file is in the output folder\n"
         "                       already, stamped with its capture time\n"
         "  -q, --quiet          show errors only\n"
         "  -v, --verbose        show every picture, also with the progress bar\n"
         "  -h, --help           show this text\n"
         "      --version        show the version\n"
         "\n"
         "A file named on the command line is taken by its content, whatever its name; the\n"
         "same file named twice is converted once. Short options bundle: -rj2 is -r -j 2.\n"
         "An output file never replaces an existing one: when NAME.JPG is taken the picture\n"
         "becomes NAME_01.JPG, and so on. The files written are the same whatever N is.\n"
         "Ctrl-C (and SIGTERM, SIGHUP, a closed pipe) stops after the pictures under way;\n"
         "after a run that was killed, the next run in that folder moves the pictures it\n"
         "had finished into place and removes the rest.\n"
         "\n"
         "Exit status: 0 when every picture was converted (or was there already), 1 when\n"
         "one failed or was skipped, 2 on a usage error, 128 + the signal's number when a\n"
         "signal stopped the run (130 for Ctrl-C).\n";
}

}  // namespace ztxconvert
