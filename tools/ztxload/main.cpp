// ztxload: converts picture files with the image library loaded by name at run time, the
// way the front ends use it: ImageOpen, ImageAddChunk and ImageClose taken from the
// library by name, one file after the other on one thread.
//   ztxload LIBRARY OUTDIR TYPE FILE...
// TYPE is 2 (or jpg) for JPEG and 0 (or bmp) for BMP. A file that cannot be read is
// reported and the next one is converted. Exit status 0 when every file was converted,
// 1 when one was not, 2 on a usage error or a library that cannot be loaded.
#include <cstdio>
#include <string>

#include "convert_picture.hpp"
#include "image_calls.hpp"
#include "oz/shared_library.hpp"
#include "ozimage.h"
#include "picture_file.hpp"

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

class StderrNotifier : public oz::converter::UserNotifier {
 public:
  void tell(const std::string& text) override { std::fprintf(stderr, "%s\n", text.c_str()); }
};

bool parseType(const std::string& text, uint32_t* type) {
  if (text == "2" || text == "jpg") {
    *type = OZIMAGE_TYPE_JPEG;
  } else if (text == "0" || text == "bmp") {
    *type = OZIMAGE_TYPE_BMP;
  } else {
    return false;
  }
  return true;
}

int usage(const char* problem) {
  std::fprintf(stderr, "ztxload: %s\nusage: ztxload LIBRARY OUTDIR TYPE FILE...  (TYPE: 2 or jpg, 0 or bmp)\n",
               problem);
  return kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) return usage("too few arguments");
  uint32_t type = 0;
  if (!parseType(argv[3], &type)) return usage("unknown output type");

  std::string error;
  std::unique_ptr<oz::platform::SharedLibrary> library = oz::platform::SharedLibrary::load(argv[1], error);
  if (!library) {
    std::fprintf(stderr, "ztxload: cannot load %s: %s\n", argv[1], error.c_str());
    return kExitUsage;
  }
  oz::converter::ImageFunctionTable table;
  table.open = library->function<decltype(table.open)>("ImageOpen");
  table.addChunk = library->function<decltype(table.addChunk)>("ImageAddChunk");
  table.close = library->function<decltype(table.close)>("ImageClose");
  if (!table.complete()) {
    std::fprintf(stderr, "ztxload: %s does not export ImageOpen, ImageAddChunk and ImageClose\n", argv[1]);
    return kExitUsage;
  }
  oz::converter::ExportedImageCalls calls(table);

  StderrNotifier notifier;
  const std::string outFolder = argv[2];
  int status = 0;
  for (int i = 4; i < argc; ++i) {
    const std::string source = argv[i];
    oz::converter::ReadResult read = oz::converter::ReadPictureFile(source, notifier);
    if (!read.read()) {
      std::fprintf(stderr, "ztxload: %s: %s\n", source.c_str(), read.reason.c_str());
      status = kExitFailure;
      continue;
    }
    const oz::converter::ConvertOutcome outcome = oz::converter::convertPictureTraced(
        oz::outputBaseName(source), outFolder, type, read.picture.headerRecord, read.picture.data, calls);
    if (!outcome.converted()) {
      std::fprintf(stderr, "ztxload: %s: %s\n", source.c_str(), oz::converter::describeOutcome(outcome).c_str());
      status = kExitFailure;
    }
  }
  return status;
}
