// The library writes JPEG, BMP and DNG files; all go through it alike.
#include "output_types.hpp"

#include "image_calls.hpp"
#include "ozimage.h"
#include "ozimage/picture_converter.hpp"

namespace ztxconvert {

namespace {

std::string writeThroughLibrary(const SourcePicture& picture, const std::string& folder, const OutputType& type,
                                oz::PictureConverter& converter, bool* kept) {
  oz::converter::ConverterImageCalls calls(converter);
  const oz::converter::ConvertOutcome outcome = oz::converter::convertChunksTraced(
      picture.baseName, folder, type.libraryType, picture.header, picture.data, picture.chunkSizes, calls);
  // The library keeps a file it wrote but could not stamp.
  *kept = outcome.converted() || (outcome.failedStep == oz::converter::ConvertStep::Close &&
                                  (outcome.libraryResult & 0xFFFF) == OZIMAGE_CANNOT_STAMP);
  return outcome.converted() ? std::string() : oz::converter::describeOutcome(outcome);
}

const OutputType kOutputTypes[] = {
    {{"jpg", "jpeg", "JPG", "JPEG"}, ".JPG", OZIMAGE_TYPE_JPEG, writeThroughLibrary},
    {{"bmp", "BMP", nullptr, nullptr}, ".BMP", OZIMAGE_TYPE_BMP, writeThroughLibrary},
    // The raw sensor data for raw editors, which only our converter object writes.
    {{"dng", "DNG", nullptr, nullptr}, ".DNG", oz::kOutputTypeDng, writeThroughLibrary},
};

}  // namespace

const OutputType* outputTypeNamed(const std::string& name) {
  for (const OutputType& type : kOutputTypes)
    for (const char* known : type.names)
      if (known != nullptr && name == known) return &type;
  return nullptr;
}

const OutputType& defaultOutputType() { return kOutputTypes[0]; }

std::string outputTypeNames() {
  std::string names;
  for (const OutputType& type : kOutputTypes) names += (names.empty() ? "" : "|") + std::string(type.names[0]);
  return names;
}

}  // namespace ztxconvert
