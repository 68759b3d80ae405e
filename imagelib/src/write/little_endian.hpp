// Little-endian fields of the file formats we write (the BMP headers, the DNG's TIFF
// structure), stored byte by byte so that the result does not depend on the processor.
#pragma once

#include <cstdint>

namespace oz {

inline void putLe16(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}

inline void putLe32(uint8_t* p, uint32_t v) {
  putLe16(p, v);
  putLe16(p + 2, v >> 16);
}

}  // namespace oz
