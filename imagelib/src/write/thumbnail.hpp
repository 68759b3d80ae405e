// The 160 x 120 thumbnail that a JPEG file carries in its Exif header: a box filter over
// the reconstructed picture, each channel separately.
#pragma once

#include <cstdint>

#include "write/picture_rows.hpp"

namespace oz {

constexpr int32_t kThumbnailWidth = 160;
constexpr int32_t kThumbnailHeight = 120;
constexpr int32_t kThumbnailBytes = kThumbnailWidth * kThumbnailHeight * 3;

// picture: width x height pixels R,G,B; the thumbnail's rows top row first. Results: 0, 1
// (no memory), 11 (a reduction factor beyond 2500).
int32_t makeThumbnail(uint8_t* thumbnail, const PictureRows& picture, int32_t thumbWidth, int32_t thumbHeight,
                      int32_t width, int32_t height);

}  // namespace oz
