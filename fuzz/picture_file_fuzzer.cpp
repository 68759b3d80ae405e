// Drives the saved-picture reader with arbitrary files: the record, the skipped block and
// the chunk table as they come, read through a real file as the tools read them, and the
// pictures it takes converted into a scratch folder when they are small enough to keep
// each run fast.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "convert_picture.hpp"
#include "image_calls.hpp"
#include "ozimage.h"
#include "ozimage/picture_converter.hpp"
#include "picture_file.hpp"

namespace {

constexpr uint64_t kLargestConvertedPicture = 320 * 240;

const std::string& scratchFolder() {
  static const std::string folder = [] {
    char pattern[] = "/tmp/ozfuzz-file-XXXXXX";
    const char* made = ::mkdtemp(pattern);
    return std::string(made ? made : "/tmp") + "/";
  }();
  return folder;
}

class QuietNotifier : public oz::converter::UserNotifier {
 public:
  void tell(const std::string&) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  const std::string path = scratchFolder() + "input.ZTX";
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return 0;
  const bool written = std::fwrite(input, 1, size, file) == size;
  if (std::fclose(file) != 0 || !written) return 0;

  QuietNotifier notifier;
  const oz::converter::ReadResult read = oz::converter::ReadPictureFile(path, notifier);
  if (!read.read() || !oz::converter::headerRecordProblem(read.picture.headerRecord).empty()) return 0;
  const oz::PictureHeader header = oz::converter::pictureHeaderFrom(read.picture.headerRecord);
  const uint64_t pixels = uint64_t(oz::readLe16(header.data() + oz::header_offset::kWidth)) *
                          oz::readLe16(header.data() + oz::header_offset::kHeight);
  if (pixels > kLargestConvertedPicture) return 0;

  oz::PictureConverter converter;
  oz::converter::ConverterImageCalls calls(converter);
  const uint32_t type = size % 2 == 0 ? OZIMAGE_TYPE_JPEG : OZIMAGE_TYPE_BMP;
  oz::converter::convertPictureTraced("fuzz", scratchFolder(), type, read.picture.headerRecord, read.picture.data,
                                      calls);
  // Also a file kept without its time stamps, so that every run finds the name free.
  for (const char* name : {"fuzz.JPG", "fuzz.BMP"}) ::unlink((scratchFolder() + name).c_str());
  return 0;
}
