// The reconstruction driver: one decoded sensor mosaic in, the finished picture out, with
// its rows and channels in the order the chosen output file needs. The exported
// i_interpolate (exports.cpp) turns its 25 positional arguments into these options; the
// library's own conversion asks conversionOptions for its setting.
#pragma once

#include <cstddef>
#include <cstdint>

#include "reconstruct/stage_forms.hpp"

namespace oz {

struct ReconstructOptions {
  // Orientation of the mosaic, applied in this order, each on (mosaicWidth, mosaicHeight).
  bool rotateClockwise = false;
  bool rotateAnticlockwise = false;
  bool flipMosaic = false;
  bool mirrorMosaic = false;
  bool shiftColumns = false;  // one column left
  bool shiftRows = false;     // one row up
  // Order of the finished picture: B, G, R pixels instead of R, G, B; rows flipped.
  bool blueFirst = false;
  bool flipPicture = false;

  // Work the picture goes through (the options word's bits, each named for what it does).
  bool noiseFilter = true;
  bool colourWork = true;  // level stretch, colour matrix, adjustment and tone curve
  bool colourMatrix = true;
  bool chromaDenoise = true;
  bool greyPicture = false;  // every pixel the mosaic sample of its site, after interpolation
  bool saturation = true;    // the adjustment's saturation argument, or 0
  bool sharpening = true;    // the adjustment's sharpening argument, or 0
  int32_t toneCurve = 2;     // selector 0-3

  // Capture mode of the picture (header byte 42): 3 and 4 have settings of their own,
  // every other value runs as 0.
  uint8_t captureMode = 0;

  // The three size pairs describe the same picture: out for the chroma noise reduction and
  // the adjustment; mosaic for the orientation and the noise filter; plain for everything
  // else.
  int32_t outWidth = 0, outHeight = 0;
  int32_t mosaicWidth = 0, mosaicHeight = 0;
  int32_t width = 0, height = 0;
};

// The library's own setting for a picture of width x height: flip the mosaic and shift it
// one column (the decoder's G R / B G cell becomes the G B / R G the stages expect), every
// stage on, tone curve 2; channels B, G, R for a BMP picture (blueFirst), else R, G, B.
// Unlike i_interpolate's setting for every output but BMP, the picture is never flipped
// back: it keeps its rows bottom-up, the BMP file's order, and the other writers read them
// from the bottom up, which saves a pass over the whole picture.
ReconstructOptions conversionOptions(int32_t width, int32_t height, uint8_t captureMode, bool forBmp);

// The options word of i_interpolate: bit 0 colour work off; bits 1-2 tone curve; bits 3-4
// and 5-6, field value 1, saturation and sharpening off; bit 7 grey picture; bits 8, 9, 10
// noise filter, colour matrix, chroma noise reduction off. Other bits are ignored. Fills
// only those members.
void applyOptionsWord(ReconstructOptions& options, int32_t word);

// Work memory the caller lends a reconstruction, so that a converter of many pictures keeps
// it between them instead of mapping it afresh for each. Whatever is not lent, or is too
// small, the driver or a stage allocates for the call.
struct ReconstructWork {
  LentWork band;  // band memory (reconstructBandBytes)
  // The caller has no further use for the mosaic's bytes after the interpolation (it decodes
  // the mosaic afresh for every reconstruction): the chroma stage may work in them.
  bool mosaicIsWork = false;
};

// Band memory that a reconstruction with these options wants lent (0 when it needs none).
std::size_t reconstructBandBytes(const ReconstructOptions& options, bool mosaicIsWork);

// Runs the stages in their fixed order (see reconstruction_driver.cpp). `mosaic` holds the
// area of the sizes in bytes and is changed in place, `picture` three times that. Results:
// 0; 1 (no memory, both sizes odd, sizes below 4 or of different areas, or a null buffer);
// 10; the codes of the stages. `work`'s memory must not overlap `mosaic` or `picture`.
int32_t reconstructPicture(uint8_t* mosaic, uint8_t* picture, const ReconstructOptions& options,
                           const ReconstructWork& work = {});

// Its stages up to the colour matrix (orientation, noise filter, level stretch,
// interpolation, grey picture, colour matrix), with its results: reconstructPicture runs
// these and then the rest.
int32_t reconstructFront(uint8_t* mosaic, uint8_t* picture, const ReconstructOptions& options);

}  // namespace oz
