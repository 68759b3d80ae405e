// The library's exported conversion calls: each checks nothing itself and forwards to the
// one module-wide converter. No exception leaves the library: anything thrown inside (an
// allocation deep in a writer) releases the picture and answers 1, out of memory.
#include <exception>

#include "ozimage.h"
#include "picture_converter.hpp"

namespace {

oz::PictureConverter& moduleConverter() {
  static oz::PictureConverter converter;
  return converter;
}

template <typename Call>
int32_t guarded(Call&& call) {
  try {
    return call(moduleConverter());
  } catch (...) {
    moduleConverter().release();
    return OZIMAGE_NO_MEMORY;
  }
}

}  // namespace

extern "C" {

int32_t OZIMAGE_CALL ImageOpen(const char* name, const char* folder, uint32_t type, const uint8_t* header,
                               int32_t /*reserved*/) {
  return guarded([&](oz::PictureConverter& c) { return c.open(name, folder, type, header); });
}

int32_t OZIMAGE_CALL ImageAddChunk(int32_t /*reserved*/, const uint8_t* data, uint32_t count) {
  return guarded([&](oz::PictureConverter& c) { return c.addChunk(data, count); });
}

int32_t OZIMAGE_CALL ImageInterpolate(int32_t /*reserved*/, const uint8_t* data, uint32_t count) {
  return guarded([&](oz::PictureConverter& c) { return c.interpolate(data, count); });
}

int32_t OZIMAGE_CALL ImageClose(int32_t /*reserved*/, const uint8_t* data, uint32_t count) {
  return guarded([&](oz::PictureConverter& c) { return c.close(data, count); });
}

}  // extern "C"
