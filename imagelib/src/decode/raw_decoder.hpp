// The camera's raw picture decoder: four segments, one per position of the 2 x 2 colour
// filter cell, each a byte-aligned head and a prefix-coded stream of differences from a
// neighbour average, back into one width x height mosaic.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ozcore/picture_header.hpp"

namespace oz {

// `data` holds the whole compressed picture (`dataBytes` bytes, the segments back to
// back, segment 0 first). Fills every byte of `mosaic` (width x height); needs no work
// storage but a few kilobytes of stack. Results: 0, or 1 when width x height is beyond what memory can address. Never
// reads outside `data` or writes outside `mosaic`, whatever the lengths and sizes.
int32_t decodeMosaic(uint8_t* mosaic, const uint8_t* data, std::size_t dataBytes, const SegmentLengths& lengths,
                     int32_t width, int32_t height);

}  // namespace oz
