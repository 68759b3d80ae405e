// ImageCalls over a PictureConverter of the caller's. Kept apart from the exported-call
// variant so that a program that loads the shared library links none of the library.
#include "image_calls.hpp"
#include "ozimage/picture_converter.hpp"

namespace oz::converter {

int32_t ConverterImageCalls::open(const char* name, const char* folder, uint32_t type, const uint8_t* header) {
  writtenPath_.clear();
  return converter_.open(name, folder, type, header);
}

int32_t ConverterImageCalls::addChunk(const uint8_t* data, uint32_t count) { return converter_.addChunk(data, count); }

int32_t ConverterImageCalls::close() {
  int32_t result = converter_.close(nullptr, 0);
  if (result == OZIMAGE_OK) writtenPath_ = converter_.workingPath();
  return result;
}

}  // namespace oz::converter
