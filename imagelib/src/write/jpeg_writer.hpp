// The JPEG file: an Exif APP1 segment carrying the picture header as maker note and the
// thumbnail as an embedded JPEG stream, then the main picture's stream without SOI.
#pragma once

#include <cstdint>
#include <cstdio>

#include "write/picture_rows.hpp"

namespace oz {

// file: created and empty, opened for binary writing, seekable. picture: width x height
// pixels R,G,B; thumbnail: 160 x 120 pixels, same order, top row first; header: the
// 83-byte picture header. Results: 0, 7, 12, 0x100 + n, n (see ozimage.h).
int32_t writeJpegFile(std::FILE* file, const PictureRows& picture, int32_t width, int32_t height,
                      const uint8_t* thumbnail, const uint8_t* header, int quality);

}  // namespace oz
