// The library's exported conversion calls: each checks nothing itself and forwards to the
// one module-wide converter, whose calls throw nothing.
#include "ozimage.h"
#include "ozimage/picture_converter.hpp"

namespace {

oz::PictureConverter& moduleConverter() {
  static oz::PictureConverter converter;
  return converter;
}

}  // namespace

extern "C" {

int32_t OZIMAGE_CALL ImageOpen(const char* name, const char* folder, uint32_t type, const uint8_t* header,
                               int32_t /*reserved*/) {
  return moduleConverter().open(name, folder, type, header);
}

int32_t OZIMAGE_CALL ImageAddChunk(int32_t /*reserved*/, const uint8_t* data, uint32_t count) {
  return moduleConverter().addChunk(data, count);
}

int32_t OZIMAGE_CALL ImageInterpolate(int32_t /*reserved*/, const uint8_t* data, uint32_t count) {
  return moduleConverter().interpolate(data, count);
}

int32_t OZIMAGE_CALL ImageClose(int32_t /*reserved*/, const uint8_t* data, uint32_t count) {
  return moduleConverter().close(data, count);
}

}  // extern "C"
