// ztxmake: turns a photo (binary PPM, 8-bit) into a ZTX picture file as the camera would
// have taken it: sampled through the colour filter, compressed, with a header record.
//   ztxmake [-o OUT.ZTX] [--mode N] [--time YYYY-MM-DDTHH:MM:SS] IN.ppm
// Without -o the output is IN with the extension .ZTX; without --time the capture time is
// the current local time. Exit status 0 on success, 1 on a failure, 2 on a usage error.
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
#include "ppm_reader.hpp"
#include "ztx_file.hpp"

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

struct Options {
  std::string input;
  std::string output;
  oz::camera::PictureInfo info;
  bool timeGiven = false;
};

int usage(const std::string& problem) {
  std::fprintf(stderr, "ztxmake: %s\nusage: ztxmake [-o OUT.ZTX] [--mode N] [--time YYYY-MM-DDTHH:MM:SS] IN.ppm\n",
               problem.c_str());
  return kExitUsage;
}

int fail(const std::string& problem) {
  std::fprintf(stderr, "ztxmake: %s\n", problem.c_str());
  return kExitFailure;
}

std::optional<unsigned> parseNumber(const std::string& text, std::size_t at, std::size_t digits) {
  if (at + digits > text.size()) return std::nullopt;
  unsigned value = 0;
  for (std::size_t i = at; i < at + digits; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + unsigned(text[i] - '0');
  }
  return value;
}

bool isLeapYear(unsigned y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

unsigned daysInMonth(unsigned year, unsigned month) {
  static const unsigned kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

std::optional<oz::camera::CaptureTime> parseTime(const std::string& text) {
  if (text.size() != 19 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':') {
    return std::nullopt;
  }
  const auto year = parseNumber(text, 0, 4), month = parseNumber(text, 5, 2), day = parseNumber(text, 8, 2),
             hour = parseNumber(text, 11, 2), minute = parseNumber(text, 14, 2), second = parseNumber(text, 17, 2);
  if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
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
  if (local == nullptr) return {};
  return oz::camera::CaptureTime{uint16_t(local->tm_year + 1900), uint8_t(local->tm_mon + 1), uint8_t(local->tm_mday),
                                 uint8_t(local->tm_hour),         uint8_t(local->tm_min),     uint8_t(local->tm_sec)};
}

// Returns an exit status when the arguments are unusable.
std::optional<int> parseArguments(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool takesValue = arg == "-o" || arg == "--mode" || arg == "--time";
    if (takesValue && i + 1 >= argc) return usage(arg + " needs a value");
    if (arg == "-o") {
      options.output = argv[++i];
    } else if (arg == "--mode") {
      const std::string value = argv[++i];
      const auto mode = value.size() >= 1 && value.size() <= 3 ? parseNumber(value, 0, value.size()) : std::nullopt;
      if (!mode || *mode > 255) return usage("--mode takes a number from 0 to 255, not '" + value + "'");
      options.info.captureMode = uint8_t(*mode);
    } else if (arg == "--time") {
      const auto time = parseTime(argv[++i]);
      if (!time) return usage(std::string("--time takes a valid YYYY-MM-DDTHH:MM:SS, not '") + argv[i] + "'");
      options.info.captureTime = *time;
      options.timeGiven = true;
    } else if (arg.size() > 1 && arg[0] == '-') {
      return usage("unknown option " + arg);
    } else if (options.input.empty()) {
      options.input = arg;
    } else {
      return usage("only one input file is taken");
    }
  }
  if (options.input.empty()) return usage("no input file");
  if (options.output.empty()) options.output = std::filesystem::path(options.input).replace_extension(".ZTX").string();
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (const auto status = parseArguments(argc, argv, options)) return *status;
  if (!options.timeGiven) options.info.captureTime = now();

  std::ifstream in(options.input, std::ios::binary);
  if (!in) return fail("cannot open " + options.input);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return fail("cannot read " + options.input);

  try {
    const oz::camera::Photo photo = oz::camera::parsePpm(bytes);
    if (photo.width < 2 || photo.height < 2) return fail(options.input + ": a picture needs at least 2 x 2 pixels");
    options.info.width = photo.width;
    options.info.height = photo.height;
    const std::vector<uint8_t> mosaic = oz::camera::sampleMosaic(photo.rgb.data(), photo.width, photo.height);
    const std::vector<uint8_t> file =
        oz::camera::buildZtxFile(options.info, oz::camera::encodeMosaic(mosaic.data(), photo.width, photo.height));

    std::ofstream out(options.output, std::ios::binary | std::ios::trunc);
    if (!out.is_open()) return fail("cannot create " + options.output);
    out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    out.close();
    if (!out) {
      std::error_code ignored;
      std::filesystem::remove(options.output, ignored);
      return fail("cannot write " + options.output);
    }
  } catch (const oz::camera::PpmError& e) {
    return fail(options.input + ": " + e.what());
  } catch (const oz::camera::ZtxError& e) {
    return fail(options.input + ": " + e.what());
  } catch (const std::bad_alloc&) {
    return fail(options.input + ": out of memory");
  }
  return 0;
}
