// The end-to-end golden table: every row names a picture (a sample file, or a synthetic
// photo made by the camera side with a size, a capture mode and a seed), an output type,
// and what converting it must give: the SHA-256 of the written file, or the library's
// result code when the conversion must fail (then no file may be left). The same table
// runs in every build and once per forced vector form, so it proves that every build and
// every form writes the same bytes.
//
//   golden_pictures TABLE SAMPLES-DIR WORK-DIR [--print]
//
// --print converts every row and prints the table as this build writes it, for recording a
// deliberate change of the output. OZ_FORM forces a vector form as it does for the library
// (reconstruct/vector_forms.hpp). Exit status 0 when every row matches, 1 otherwise, 2 on a
// usage error, an unreadable table or an unknown form, and 77 (which CTest reports as a
// skipped test) when the forced form is one this processor cannot run.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "convert_picture.hpp"
#include "image_calls.hpp"
#include "mosaic_encoder.hpp"
#include "ozcore/output_name.hpp"
#include "ozimage.h"
#include "picture_file.hpp"
#include "reconstruct/vector_forms.hpp"
#include "sha256.hpp"
#include "synthetic_photo.hpp"
#include "ztx_file.hpp"

namespace fs = std::filesystem;

namespace {

constexpr int kExitMismatch = 1;
constexpr int kExitUsage = 2;
constexpr int kExitFormMissing = 77;

struct Row {
  std::string picture;   // a file in the samples folder, or synthetic:WxH:MODE:SEED
  std::string type;      // bmp or jpg
  std::string expected;  // a digest, or result=N
};

class StderrNotifier : public oz::converter::UserNotifier {
 public:
  void tell(const std::string& text) override { std::fprintf(stderr, "%s\n", text.c_str()); }
};

bool readTable(const std::string& path, std::vector<Row>& rows) {
  std::ifstream in(path);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    Row row;
    if (!(fields >> row.picture >> row.type >> row.expected)) return false;
    rows.push_back(row);
  }
  return true;
}

bool writeFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return bool(out);
}

// The picture file of a row: the sample itself, or a synthetic one written into `folder`.
bool pictureFileOf(const Row& row, const fs::path& samples, const fs::path& folder, fs::path& file,
                   std::string& problem) {
  const std::string prefix = "synthetic:";
  if (row.picture.compare(0, prefix.size(), prefix) != 0) {
    file = samples / row.picture;
    return true;
  }
  unsigned width = 0, height = 0, mode = 0, seed = 0;
  if (std::sscanf(row.picture.c_str() + prefix.size(), "%ux%u:%u:%u", &width, &height, &mode, &seed) != 4 ||
      width < 1 || height < 1 || width > 65535 || height > 65535 || mode > 255) {
    problem = "not a synthetic picture of the form synthetic:WxH:MODE:SEED";
    return false;
  }
  oz::camera::PictureInfo info;
  info.width = uint16_t(width);
  info.height = uint16_t(height);
  info.captureMode = uint8_t(mode);
  const std::vector<uint8_t> photo = oz::camera::syntheticPhoto(info.width, info.height, seed);
  const std::vector<uint8_t> mosaic = oz::camera::sampleMosaic(photo.data(), info.width, info.height);
  const oz::camera::EncodedMosaic encoded = oz::camera::encodeMosaic(mosaic.data(), info.width, info.height);
  file = folder / ("synthetic_" + std::to_string(width) + "x" + std::to_string(height) + ".ZTX");
  if (!writeFile(file, oz::camera::buildZtxFile(info, encoded))) {
    problem = "cannot write " + file.string();
    return false;
  }
  return true;
}

// What converting the row gives: the written file's digest or result=N.
bool convertRow(const Row& row, const fs::path& samples, const fs::path& work, std::string& actual,
                std::string& problem) {
  uint32_t type = 0;
  if (row.type == "jpg") {
    type = OZIMAGE_TYPE_JPEG;
  } else if (row.type != "bmp") {
    problem = "unknown output type " + row.type;
    return false;
  }
  std::error_code error;
  fs::remove_all(work, error);
  const fs::path source = work / "in", output = work / "out";
  fs::create_directories(source);
  fs::create_directories(output);
  fs::path file;
  if (!pictureFileOf(row, samples, source, file, problem)) return false;

  StderrNotifier notifier;
  const oz::converter::ReadResult read = oz::converter::ReadPictureFile(file.string(), notifier);
  if (!read.read()) {
    problem = file.string() + ": " + read.reason;
    return false;
  }
  oz::converter::ImageFunctionTable exports;
  exports.open = ImageOpen;
  exports.addChunk = ImageAddChunk;
  exports.close = ImageClose;
  oz::converter::ExportedImageCalls calls(exports);
  const oz::converter::ConvertOutcome outcome = oz::converter::convertPictureTraced(
      oz::outputBaseName(file.string()), output.string(), type, read.picture.headerRecord, read.picture.data, calls);
  std::vector<fs::path> written;
  for (const fs::directory_entry& entry : fs::directory_iterator(output)) written.push_back(entry.path());
  if (!outcome.converted()) {
    if (!written.empty()) {
      problem = "the failed conversion left " + written.front().string();
      return false;
    }
    actual = "result=" + std::to_string(outcome.libraryResult & 0xFFFF);
    return true;
  }
  if (written.size() != 1) {
    problem = "the conversion wrote " + std::to_string(written.size()) + " files, not one";
    return false;
  }
  std::ifstream in(written.front(), std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  actual = oz::test::sha256Hex(bytes.data(), bytes.size());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const bool print = argc == 5 && std::string(argv[4]) == "--print";
  if (argc != 4 && !print) {
    std::fprintf(stderr, "usage: golden_pictures TABLE SAMPLES-DIR WORK-DIR [--print]\n");
    return kExitUsage;
  }
  const char* forced = std::getenv("OZ_FORM");
  if (forced != nullptr && *forced != '\0') {
    oz::VectorForm form;
    if (!oz::vectorFormNamed(forced, &form)) {
      std::fprintf(stderr, "golden_pictures: OZ_FORM=%s is not a vector form (plain, sse2 or avx2)\n", forced);
      return kExitUsage;
    }
    if (!oz::processorRuns(form)) {
      std::printf("OZ_FORM=%s: this processor cannot run the %s form, so the table is not run in it\n", forced, forced);
      return kExitFormMissing;
    }
  }
  std::printf("vector form: %s%s\n", oz::vectorFormName(oz::chosenVectorForm()),
              forced != nullptr && *forced != '\0' ? " (forced by OZ_FORM)" : " (chosen for this processor)");
  std::vector<Row> rows;
  if (!readTable(argv[1], rows) || rows.empty()) {
    std::fprintf(stderr, "golden_pictures: cannot read the table %s\n", argv[1]);
    return kExitUsage;
  }
  int mismatches = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Row& row = rows[i];
    std::string actual, problem;
    const bool converted = convertRow(row, argv[2], fs::path(argv[3]) / ("row" + std::to_string(i)), actual, problem);
    if (print) {
      std::printf("%-28s %s  %s\n", row.picture.c_str(), row.type.c_str(), converted ? actual.c_str() : "?");
      if (!converted) std::fprintf(stderr, "%s %s: %s\n", row.picture.c_str(), row.type.c_str(), problem.c_str());
      continue;
    }
    if (!converted) {
      std::printf("FAILED  %s %s: %s\n", row.picture.c_str(), row.type.c_str(), problem.c_str());
      ++mismatches;
    } else if (actual != row.expected) {
      std::printf("DIFFERS %s %s: expected %s, got %s\n", row.picture.c_str(), row.type.c_str(), row.expected.c_str(),
                  actual.c_str());
      ++mismatches;
    } else {
      std::printf("ok      %s %s\n", row.picture.c_str(), row.type.c_str());
    }
  }
  if (!print) std::printf("%zu rows, %d differ\n", rows.size(), mismatches);
  return mismatches == 0 ? 0 : kExitMismatch;
}
