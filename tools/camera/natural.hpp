// Undoing the converter's processing, approximately, so that a photo made into a camera
// picture converts back to something that looks like the photo rather than over-processed
// (the tone curve, the colour matrix, the saturation, the sharpening and the mosaic's
// one-column shift all act on the way back).
//
// Nothing of the converter is restated here: the photo is sampled one column to the
// right of where the converter will shift it from, the darkest and brightest sites are
// pinned so that the level stretch stays one fixed map, then the library's own
// reconstruction is run on the compressed mosaic and every site is moved towards the
// photo by a step of its own, a few rounds over. The round whose picture comes nearest
// the photo wins. Whatever the stages do, the correction follows them.
#pragma once

#include <cstdint>
#include <vector>

#include "mosaic_encoder.hpp"
#include "ppm_reader.hpp"
#include "ztx_file.hpp"

namespace oz::camera {

struct NaturalMosaic {
  std::vector<uint8_t> mosaic;  // in the decoder's layout, as sampleMosaic gives it
  EncodedMosaic encoded;        // the mosaic compressed
  double psnr = 0;              // of the converted picture against the photo, in dB
};

// `info` gives the size and the capture mode the converter will see. Throws ZtxError when
// the library cannot take the picture.
NaturalMosaic naturalMosaic(const Photo& photo, const PictureInfo& info);

// The peak signal-to-noise ratio of `picture` against `photo` (same size, R,G,B), in dB;
// 99 for equal pictures.
double psnr(const std::vector<uint8_t>& photo, const uint8_t* picture);

}  // namespace oz::camera
