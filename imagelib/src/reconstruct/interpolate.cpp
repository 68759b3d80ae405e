// The reconstruction driver (i_interpolate): one decoded sensor mosaic in, the finished
// picture out, with its rows and channels in the order the chosen output file needs. It
// reads only the capture mode (header byte 42), chooses the mode's settings, allocates one
// scratch buffer of three bytes per pixel and runs the stages in their fixed order:
// orientation, noise filter, level stretch, interpolation, interleaving, grey picture,
// colour matrix, chroma noise reduction, colour and tone adjustment, tone curve, channel
// order, final flip. Every stage's non-zero result ends the run and is returned as it is;
// the mosaic and the picture then hold what the stages before had written. No state
// survives a call.
//
// Capture modes: bytes 3 and 4 are modes of their own; every other value (0 to 2, and 5
// to 255, which the camera does not define) runs as mode 0.
//
// Sizes: no stage runs, and the result is 1, unless all six sizes (outWidth, outHeight,
// mosaicWidth, mosaicHeight, width, height) are at least 4, the three areas (formed in 64
// bits) are equal, and three bytes per pixel of that area fit in an int32; null buffers are
// refused the same way. The caller's mosaic holds that area in bytes and its picture three
// times that. Within these sizes every stage stays inside the caller's two buffers and the
// scratch buffer. Width and height both odd still runs the orientation, the noise filter and
// the level stretch and then fails with 1 at the interpolation. A quarter turn turns the
// mosaic as (mosaicWidth, mosaicHeight) say and leaves every size as given: a caller that
// turns a mosaic that is not square passes the turned sizes as (width, height).
//
// Options word: bit 0 colour work off (no level stretch, matrix, adjustment or tone
// curve); bits 1-2 tone curve; bits 3-4 and 5-6, field value 1, saturation and sharpening
// forced to 0; bit 7 grey picture; bit 8 noise filter off; bit 9 matrix off; bit 10 chroma
// noise reduction off. Other bits are ignored, as are the reserved parameters.
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <new>

#include "ozcore/picture_header.hpp"
#include "reconstruct/stages.hpp"

namespace {

constexpr int32_t kColourWorkOff = 0x001;
constexpr int32_t kGreyPicture = 0x080;
constexpr int32_t kNoiseFilterOff = 0x100;
constexpr int32_t kColourMatrixOff = 0x200;
constexpr int32_t kChromaDenoiseOff = 0x400;

constexpr int32_t kEdgeThreshold = 80;
constexpr double kBrightFraction = 0.005;
constexpr double kDarkFraction = 0.02;
constexpr int32_t kChromaRunLength = 10;
constexpr int32_t kChromaEdgeThreshold = 15;

struct ModeSettings {
  int32_t mode;  // 0, 3 or 4
  double sharpening;
  double saturation;
};

ModeSettings settingsFor(uint8_t captureMode, int32_t options) {
  ModeSettings s{0, 12.0, 15.0};
  if (captureMode == 3 || captureMode == 4) s = {captureMode, 15.0, 0.0};
  if (((options >> 3) & 3) == 1) s.saturation = 0.0;
  if (((options >> 5) & 3) == 1) s.sharpening = 0.0;
  return s;
}

bool sizesUsable(int32_t outWidth, int32_t outHeight, int32_t mosaicWidth, int32_t mosaicHeight, int32_t width,
                 int32_t height) {
  for (int32_t size : {outWidth, outHeight, mosaicWidth, mosaicHeight, width, height})
    if (size < 4) return false;
  const int64_t area = int64_t(width) * height;
  return int64_t(outWidth) * outHeight == area && int64_t(mosaicWidth) * mosaicHeight == area && area <= INT32_MAX / 3;
}

struct Orientation {
  int32_t rotateClockwise, rotateAnticlockwise, flip, mirror, shiftColumns, shiftRows;
};

int32_t orientMosaic(uint8_t* mosaic, const Orientation& o, int32_t mw, int32_t mh) {
  int32_t result = OZIMAGE_OK;
  if (result == OZIMAGE_OK && o.rotateClockwise == 1) result = ifn_rotate_mosaic(mosaic, mw, mh, 1);
  if (result == OZIMAGE_OK && o.rotateAnticlockwise == 1) result = ifn_rotate_mosaic(mosaic, mw, mh, 2);
  if (result == OZIMAGE_OK && o.flip == 1) result = ifileflip(mosaic, mw, mh, 0);
  if (result == OZIMAGE_OK && o.mirror == 1) result = ifileflip(mosaic, mw, mh, 1);
  if (result == OZIMAGE_OK && o.shiftColumns == 1) result = ifn_shift_mosaic(mosaic, mw, mh, 1);
  if (result == OZIMAGE_OK && o.shiftRows == 1) result = ifn_shift_mosaic(mosaic, mw, mh, 0);
  return result;
}

}  // namespace

int32_t i_interpolate(uint8_t* mosaic, uint8_t* picture, int32_t shiftColumns, int32_t shiftRows, int32_t flipMosaic,
                      int32_t mirrorMosaic, int32_t, int32_t, int32_t flipPicture, int32_t, int32_t rotateAnticlockwise,
                      int32_t rotateClockwise, int32_t, int32_t, int32_t, int32_t, int32_t outputOrder,
                      int32_t outWidth, int32_t outHeight, int32_t mosaicWidth, int32_t mosaicHeight, int32_t width,
                      int32_t height, int32_t options, const uint8_t* header) {
  if (!mosaic || !picture || !header) return OZIMAGE_NO_MEMORY;
  if (!sizesUsable(outWidth, outHeight, mosaicWidth, mosaicHeight, width, height)) return OZIMAGE_NO_MEMORY;
  const std::size_t pixels = std::size_t(width) * std::size_t(height);
  const std::size_t pictureBytes = 3 * pixels;
  const ModeSettings settings = settingsFor(header[oz::header_offset::kCaptureMode], options);
  const bool colourWork = !(options & kColourWorkOff);

  int32_t result =
      orientMosaic(mosaic, {rotateClockwise, rotateAnticlockwise, flipMosaic, mirrorMosaic, shiftColumns, shiftRows},
                   mosaicWidth, mosaicHeight);
  if (result != OZIMAGE_OK) return result;

  if (!(options & kNoiseFilterOff)) {
    uint8_t thresholds[kNoiseTableBytes];
    ifn_noise_tables(thresholds, settings.mode);
    // The first mosaic-sized part of the picture serves as the filter's destination.
    result = ifn_mosaic_noise_filter(picture, mosaic, thresholds, mosaicWidth, mosaicHeight);
    if (result != OZIMAGE_OK) return result;
    std::memcpy(mosaic, picture, pixels);
  }

  if (colourWork) {
    result = ifn_level_stretch(mosaic, kBrightFraction, kDarkFraction, width, height);
    if (result != OZIMAGE_OK) return result;
  }

  std::unique_ptr<uint8_t[]> scratch(new (std::nothrow) uint8_t[pictureBytes]);
  if (!scratch) return OZIMAGE_NO_MEMORY;
  result = ifn_demosaic(scratch.get(), mosaic, kEdgeThreshold, width, height);
  if (result != OZIMAGE_OK) return result;
  // Planes blue, green, red; the picture takes red, green, blue.
  ifn_3_chan_interleave(picture, scratch.get() + 2 * pixels, scratch.get() + pixels, scratch.get(), width, height);

  if (options & kGreyPicture) ifn_grey_to_rgb(picture, mosaic, width, height);

  if (colourWork && !(options & kColourMatrixOff)) {
    result = ifn_colour_matrix(picture, ifn_colour_matrix_for_mode(settings.mode), height, width);
    if (result != OZIMAGE_OK) return result;
  }

  // Taken one by one, the chroma noise reduction fills the scratch buffer, which is copied
  // into the picture, and the adjustment writes the scratch buffer from the picture, which is
  // copied back. Both stages read only their source, so with both on the adjustment reads the
  // chroma output where it lies and writes the picture itself. The copies left are those
  // whose bytes would otherwise be missing, the one on the adjustment's failure included.
  const bool chroma = !(options & kChromaDenoiseOff);
  if (chroma) {
    result = ifn_chroma_denoise(scratch.get(), picture, kChromaRunLength, kChromaEdgeThreshold, outWidth, outHeight);
    if (result != OZIMAGE_OK) return result;
  }
  const auto adjust = [&](uint8_t* destination, uint8_t* source) {
    return ifn_adjust_image(destination, source, outWidth, outHeight, 0.0, 0.0, 0.0, settings.sharpening,
                            settings.saturation, 0.0, 0.0);
  };
  if (colourWork && chroma) {
    result = adjust(picture, scratch.get());
    if (result != OZIMAGE_OK) {
      std::memcpy(picture, scratch.get(), pictureBytes);
      return result;
    }
  } else if (colourWork) {
    result = adjust(scratch.get(), picture);
    if (result != OZIMAGE_OK) return result;
    std::memcpy(picture, scratch.get(), pictureBytes);
  } else if (chroma) {
    std::memcpy(picture, scratch.get(), pictureBytes);
  }
  scratch.reset();

  if (colourWork) {
    result = ifn_tone_curve(picture, (options >> 1) & 3, width, height);
    if (result != OZIMAGE_OK) return result;
  }
  if (outputOrder == 0) ifn_swap_red_blue(picture, width, height);
  if (flipPicture == 1) return ifileflip(picture, width * 3, height, 0);
  return OZIMAGE_OK;
}
