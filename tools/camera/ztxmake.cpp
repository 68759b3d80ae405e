// ztxmake: turns a photo (binary PPM, 8-bit) into a ZTX picture file as the camera would
// have taken it: sampled through the colour filter, compressed, with a header record.
//   ztxmake [-o OUT.ZTX] [--mode N] [--time YYYY-MM-DDTHH:MM:SS] [--natural] IN.ppm
//   ztxmake --database [-o OUT.PDB] [--mode N] [--time ...] [--natural] IN.ppm...
// With --database the pictures go into one camera picture database (a Palm database file
// as a HotSync backup keeps it), one picture group per photo named after the photo's file,
// taken one second apart.
// Without -o the output is IN with the extension .ZTX; without --time the capture time is
// the current local time. --natural undoes the converter's processing approximately
// (natural.hpp). Exit status 0 on success, 1 on a failure, 2 on a usage error.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "mosaic_encoder.hpp"
#include "natural.hpp"
#include "ozimage/picture_converter.hpp"
#include "palm_database.hpp"
#include "picture_database.hpp"
#include "ppm_reader.hpp"
#include "ztx_file.hpp"

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

struct Options {
  std::string input;
  std::string output;
  // Carries the mode and capture time from the arguments; takePhoto fills in the size once the
  // photo is read.
  oz::camera::PictureInfo info;
  bool timeGiven = false;
  bool natural = false;
  bool database = false;
  std::vector<std::string> moreInputs;  // --database only
};

constexpr const char* kUsageLine =
    "usage: ztxmake [-o OUT.ZTX] [--mode N] [--time YYYY-MM-DDTHH:MM:SS] [--natural] IN.ppm\n"
    "       ztxmake --database [-o OUT.PDB] [--mode N] [--time ...] [--natural] IN.ppm...";

// Returns the status as well as printing, so that a caller can report and leave in one statement.
int usage(const std::string& problem) {
  std::fprintf(stderr, "ztxmake: %s\n%s\nTry 'ztxmake --help'.\n", problem.c_str(), kUsageLine);
  return kExitUsage;
}

int help() {
  std::printf(
      "%s\n"
      "Makes a camera picture (ZTX file) from a photo (binary PPM, 8-bit samples), as the\n"
      "camera would have taken it.\n"
      "\n"
      "  -o OUT.ZTX        the file to write (default: IN with the extension .ZTX)\n"
      "  --mode N          the capture mode, 0 to 255 (default 0)\n"
      "  --time YYYY-MM-DDTHH:MM:SS\n"
      "                    the capture time (default: now, local time)\n"
      "  --natural         undo the converter's processing approximately, so that the\n"
      "                    picture converts back to something close to the photo; says\n"
      "                    how close (PSNR)\n"
      "  --database        write a camera picture database (default OUT: the first IN\n"
      "                    with the extension .PDB), one picture per photo, named after\n"
      "                    the photo's file and taken a second after the one before\n"
      "  -h, --help        show this text\n"
      "      --version     show the version\n"
      "\n"
      "Exit status: 0 on success, 1 when the photo cannot be made into a picture, 2 on a\n"
      "usage error.\n",
      kUsageLine);
  return 0;
}

// Why the converter would refuse a picture of this size, or an empty text.
std::string sizeProblem(uint32_t width, uint32_t height) {
  if (width < 4 || height < 4)
    return "a picture of " + std::to_string(width) + " x " + std::to_string(height) +
           " pixels is too small for the converter, which needs at least 4 x 4";
  // One odd side is accepted: 5 x 4 passes, 5 x 5 does not.
  if (width % 2 == 1 && height % 2 == 1)
    return "the converter cannot take a picture whose width and height (" + std::to_string(width) + " x " +
           std::to_string(height) + ") are both odd";
  // Multiplied in 64 bits because the product of two 32-bit sides could wrap and slip under the
  // limit.
  if (uint64_t(width) * height > oz::kMaxPixelCount)
    return "a picture of " + std::to_string(width) + " x " + std::to_string(height) + " pixels is larger than the " +
           std::to_string(oz::kMaxPixelCount) + " the converter takes";
  return "";
}

int fail(const std::string& problem) {
  std::fprintf(stderr, "ztxmake: %s\n", problem.c_str());
  return kExitFailure;
}

// Reads exactly `digits` decimal digits starting at `at`; a sign, a space or a text that ends
// early gives no value. Zero digits would give 0, so callers with variable text must rule out an
// empty one. The callers ask for at most four digits, far from overflowing.
std::optional<unsigned> parseNumber(const std::string& text, std::size_t at, std::size_t digits) {
  if (at + digits > text.size()) return std::nullopt;
  unsigned value = 0;
  for (std::size_t i = at; i < at + digits; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + unsigned(text[i] - '0');
  }
  return value;
}

// 2004 and 2000 are leap years, 1900 is not.
bool isLeapYear(unsigned y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// `month` must be from 1 to 12, as it indexes the table without a check.
unsigned daysInMonth(unsigned year, unsigned month) {
  static const unsigned kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

std::optional<oz::camera::CaptureTime> parseTime(const std::string& text) {
  // The length is tested first, so the separator positions and the fields read below all exist.
  if (text.size() != 19 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':') {
    return std::nullopt;
  }
  const auto year = parseNumber(text, 0, 4), month = parseNumber(text, 5, 2), day = parseNumber(text, 8, 2),
             hour = parseNumber(text, 11, 2), minute = parseNumber(text, 14, 2), second = parseNumber(text, 17, 2);
  if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
  // The month's range must be tested before daysInMonth uses it. 2000-02-29 passes, 2001-02-29 is
  // refused, and so is a second of 60.
  if (*month < 1 || *month > 12 || *day < 1 || *day > daysInMonth(*year, *month) || *hour > 23 || *minute > 59 ||
      *second > 59) {
    return std::nullopt;
  }
  return oz::camera::CaptureTime{uint16_t(*year), uint8_t(*month),  uint8_t(*day),
                                 uint8_t(*hour),  uint8_t(*minute), uint8_t(*second)};
}

oz::camera::CaptureTime now() {
  const std::time_t t = std::time(nullptr);
  const std::tm* local = std::localtime(&t);
  // Without a local time the picture gets CaptureTime's defaults, the start of 2001.
  if (local == nullptr) return {};
  // The C library counts years from 1900 and months from 0.
  return oz::camera::CaptureTime{uint16_t(local->tm_year + 1900), uint8_t(local->tm_mon + 1), uint8_t(local->tm_mday),
                                 uint8_t(local->tm_hour),         uint8_t(local->tm_min),     uint8_t(local->tm_sec)};
}

// Returns an exit status when the arguments are unusable.
std::optional<int> parseArguments(int argc, char** argv, Options& options) {
  // An empty result means go on. A returned 0 still counts as a result, which is how help and
  // version end the program successfully. Arguments are handled left to right, so an error before
  // --help is reported instead of the help.
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "-h" || arg == "--help") return help();
    if (arg == "--version") {
      std::printf("ztxmake %s\n", ZTXMAKE_VERSION);
      return 0;
    }
    if (arg == "--database") {
      options.database = true;
      continue;
    }
    if (arg == "--natural") {
      options.natural = true;
      continue;
    }
    const bool takesValue = arg == "-o" || arg == "--mode" || arg == "--time";
    // Checked once here, so that the branches below can read the next argument without a test of
    // their own. That argument is taken as the value even if it starts with a dash.
    if (takesValue && i + 1 >= argc) return usage(arg + " needs a value");
    if (arg == "-o") {
      options.output = argv[++i];
    } else if (arg == "--mode") {
      const std::string value = argv[++i];
      // One to three digits are parsed, so the value is at most 999 before the test against 255.
      const auto mode = value.size() >= 1 && value.size() <= 3 ? parseNumber(value, 0, value.size()) : std::nullopt;
      if (!mode || *mode > 255) return usage("--mode takes a number from 0 to 255, not '" + value + "'");
      options.info.captureMode = uint8_t(*mode);
    } else if (arg == "--time") {
      const auto time = parseTime(argv[++i]);
      // The index has already moved on, so argv[i] is the refused value.
      if (!time) return usage(std::string("--time takes a valid YYYY-MM-DDTHH:MM:SS, not '") + argv[i] + "'");
      options.info.captureTime = *time;
      options.timeGiven = true;
    } else if (arg.size() > 1 && arg[0] == '-') {
      // A lone "-" does not come here; it is taken as a file name.
      return usage("unknown option " + arg);
    } else if (options.input.empty()) {
      options.input = arg;
    } else {
      options.moreInputs.push_back(arg);
    }
  }
  if (options.input.empty()) return usage("no input file");
  // Decided after the loop because --database may follow the input files.
  if (!options.database && !options.moreInputs.empty()) return usage("only one input file is taken");
  // photos/cat.ppm becomes photos/cat.ZTX, or photos/cat.PDB for a database, beside the first
  // input.
  if (options.output.empty())
    options.output =
        std::filesystem::path(options.input).replace_extension(options.database ? ".PDB" : ".ZTX").string();
  return std::nullopt;
}

// The photo at `input` as the camera takes it: `info` gets its size; `psnr` how close a
// --natural picture converts back. An exit status when the photo cannot be taken.
std::optional<int> takePhoto(const std::string& input, const Options& options, oz::camera::PictureInfo& info,
                             oz::camera::EncodedMosaic& encoded, double& psnr) {
  std::ifstream in(input, std::ios::binary);
  if (!in) return fail("cannot open " + input);
  // The extra parentheses around the first iterator keep the line from being read as a function
  // declaration.
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return fail("cannot read " + input);
  try {
    const oz::camera::Photo photo = oz::camera::parsePpm(bytes);
    // Sizes the converter would refuse are turned away before any sampling or compression is done.
    const std::string problem = sizeProblem(photo.width, photo.height);
    if (!problem.empty()) return fail(input + ": " + problem);
    // Must be set before naturalMosaic, which builds its trial headers from `info`.
    info.width = photo.width;
    info.height = photo.height;
    if (options.natural) {
      oz::camera::NaturalMosaic natural = oz::camera::naturalMosaic(photo, info);
      encoded = std::move(natural.encoded);
      psnr = natural.psnr;
    } else {
      const std::vector<uint8_t> mosaic = oz::camera::sampleMosaic(photo.rgb.data(), photo.width, photo.height);
      encoded = oz::camera::encodeMosaic(mosaic.data(), photo.width, photo.height);
    }
  } catch (const oz::camera::PpmError& e) {
    // A ZtxError, which naturalMosaic can throw, is not caught here and reaches the caller's own
    // handler.
    return fail(input + ": " + e.what());
  } catch (const std::bad_alloc&) {
    return fail(input + ": out of memory");
  }
  return std::nullopt;
}

// One second later, carried into the minute, hour and day as far as needed.
void nextSecond(oz::camera::CaptureTime& t) {
  // Each carry resets its field and moves to the next: 2001-12-31T23:59:59 becomes
  // 2002-01-01T00:00:00. Day and month restart at 1, and the day is compared with the length of
  // the current month before the month advances.
  if (++t.second < 60) return;
  t.second = 0;
  if (++t.minute < 60) return;
  t.minute = 0;
  if (++t.hour < 24) return;
  t.hour = 0;
  if (++t.day <= daysInMonth(t.year, t.month)) return;
  t.day = 1;
  if (++t.month <= 12) return;
  t.month = 1;
  ++t.year;
}

// Collects every photo in memory and writes the file at the end, so a photo that fails stops the
// run before the output is touched. Advances the capture time in `options` as it goes.
int makeDatabase(Options& options) {
  std::vector<std::string> inputs{options.input};
  inputs.insert(inputs.end(), options.moreInputs.begin(), options.moreInputs.end());
  std::string name = std::filesystem::path(options.output).stem().string();
  // Cuts the name to one byte less than its field, counting bytes rather than characters.
  if (name.size() >= oz::palmdb::kNameFieldSize) name.resize(oz::palmdb::kNameFieldSize - 1);
  oz::palmdb::Database database = oz::camera::newPictureDatabase(name);
  try {
    for (const std::string& input : inputs) {
      oz::camera::PictureGroup group;
      group.name = std::filesystem::path(input).stem().string();
      // A copy for each photo, so the size takePhoto sets stays with its group.
      group.info = options.info;
      double psnr = 0;
      // The condition asks whether there is a status, not whether it is nonzero.
      if (const auto status = takePhoto(input, options, group.info, group.encoded, psnr)) return *status;
      oz::camera::appendPictureGroup(database, group);
      if (options.natural) std::printf("%s: converts back at %.1f dB PSNR\n", input.c_str(), psnr);
      // Advanced after the group has its copy, so the first picture keeps the given time.
      nextSecond(options.info.captureTime);
    }
  } catch (const oz::camera::ZtxError& e) {
    return fail(options.output + ": " + e.what());
  } catch (const std::bad_alloc&) {
    return fail(options.output + ": out of memory");
  }
  const std::string problem = oz::palmdb::writeDatabaseFile(options.output, database);
  // The writer reports by text; an empty one means success.
  return problem.empty() ? 0 : fail(problem);
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (const auto status = parseArguments(argc, argv, options)) return *status;
  // Filled in before the branch, so both kinds of output get it.
  if (!options.timeGiven) options.info.captureTime = now();
  if (options.database) return makeDatabase(options);

  try {
    oz::camera::EncodedMosaic encoded;
    double reached = 0;
    if (const auto status = takePhoto(options.input, options, options.info, encoded, reached)) return *status;
    // The whole file is built before the output is opened, because opening truncates: a picture
    // that cannot be made leaves an existing file as it was.
    const std::vector<uint8_t> file = oz::camera::buildZtxFile(options.info, encoded);

    std::ofstream out(options.output, std::ios::binary | std::ios::trunc);
    if (!out.is_open()) return fail("cannot create " + options.output);
    out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    // Closing flushes what is still buffered and may itself fail, so the stream is tested after
    // it.
    out.close();
    if (!out) {
      std::error_code ignored;
      // Removes the incomplete file. The overload with an error code does not throw on a failed
      // removal, so the write failure is what gets reported.
      std::filesystem::remove(options.output, ignored);
      return fail("cannot write " + options.output);
    }
    if (options.natural) std::printf("%s: converts back at %.1f dB PSNR\n", options.output.c_str(), reached);
  } catch (const oz::camera::ZtxError& e) {
    return fail(options.input + ": " + e.what());
  } catch (const std::bad_alloc&) {
    return fail(options.input + ": out of memory");
  }
  return 0;
}
