// ImageCalls over the library's exported functions, called exactly as the front ends call
// them: reserved arguments 0, ImageClose with no data.
#include "image_calls.hpp"

namespace oz::converter {

int32_t ExportedImageCalls::open(const char* name, const char* folder, uint32_t type, const uint8_t* header) {
  return functions_.open(name, folder, type, header, 0);
}

int32_t ExportedImageCalls::addChunk(const uint8_t* data, uint32_t count) {
  return functions_.addChunk(0, data, count);
}

int32_t ExportedImageCalls::close() { return functions_.close(0, nullptr, 0); }

}  // namespace oz::converter
