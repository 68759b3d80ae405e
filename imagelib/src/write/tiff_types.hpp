// The TIFF field types that our Exif headers and DNG files use, by their numbers in the
// file format.
#pragma once

#include <cstdint>

namespace oz {

enum TiffType : uint16_t {
  kByte = 1,
  kAscii = 2,
  kShort = 3,
  kLong = 4,
  kRational = 5,
  kUndefined = 7,
  kSignedRational = 10,
};

}  // namespace oz
