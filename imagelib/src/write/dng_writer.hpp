// The raw export: the decoded sensor mosaic as a DNG file (version 1.4) that raw editors
// develop themselves. IFD0 is the 160 x 120 RGB thumbnail of our JPEG files, so that file
// browsers show the picture; its SubIFD holds the mosaic exactly as the decoder delivered
// it, 8 bits per site, uncompressed, in the decoder's row order, which is the way up our
// JPEG files show the picture (Orientation 1). The colour description follows from the
// capture mode's colour matrix (dng_colour.hpp); make, model and capture time are those of
// the Exif header; the 83-byte picture header travels as DNGPrivateData, after the make
// and its zero byte, which name whose data they are.
#pragma once

#include <cstdint>
#include <cstdio>

namespace oz {

// The colour of each site of the decoder's 2 x 2 cell, row by row (0 red, 1 green,
// 2 blue): even rows G R G R ..., odd rows B G B G ....
constexpr uint8_t kDecoderCfaPattern[4] = {1, 0, 2, 1};

// Raw strips hold whole rows and, rows permitting, at most this many bytes.
constexpr uint32_t kDngStripBytes = 65536;

// file: created and empty, opened for binary writing. mosaic: width x height sites, the
// decoder's order; thumbnail: 160 x 120 pixels R,G,B, top row first; header: the 83-byte
// picture header. Width and height from 1 to 65535, their product at most 2^26 (the
// library's largest picture). Results: 0, or 12 when a write fails or the sizes are
// outside those bounds.
int32_t writeDngFile(std::FILE* file, const uint8_t* mosaic, int32_t width, int32_t height, const uint8_t* thumbnail,
                     const uint8_t* header);

}  // namespace oz
