// The reconstruction driver (reconstructPicture; i_interpolate is its export): one decoded
// sensor mosaic in, the finished picture out, with its rows and channels in the order the
// chosen output file needs. It reads only the capture mode, chooses the mode's settings and
// runs the stages, every one in the process's vector form, in their fixed order:
// orientation, noise filter, level stretch, interpolation (with the interleaving), grey
// picture, colour matrix, chroma noise reduction, colour and tone adjustment, tone curve,
// channel order, final flip. Without the grey picture the colour matrix runs on each row of
// the interpolation as it is interleaved. Every stage's non-zero result ends the run and is
// returned as it is; the mosaic and the picture then hold what the stages before had written (every
// stage obtains its memory before it writes), except that a caller who lends the mosaic as
// work memory (ReconstructWork::mosaicIsWork) finds it spent after the interpolation. No
// state survives a call.
//
// Memory: beyond the caller's two buffers only band-sized work memory. The interpolation
// runs straight into the picture with its planes in a ring of a few rows, the chroma noise
// reduction round by round in place, the adjustment in place; the chroma stage's band planes
// go into the spent mosaic where they fit, or else into the lent band memory
// (reconstructBandBytes) or memory of the stage's own.
//
// Capture modes: values 3 and 4 are modes of their own; every other value (0 to 2, and 5
// to 255, which the camera does not define) runs as mode 0.
//
// Sizes: no stage runs, and the result is 1, unless all six sizes (outWidth, outHeight,
// mosaicWidth, mosaicHeight, width, height) are at least 4, the three areas (formed in 64
// bits) are equal, and three bytes per pixel of that area fit in an int32; null buffers are
// refused the same way. The caller's mosaic holds that area in bytes and its picture three
// times that. Within these sizes every stage stays inside the caller's two buffers and its
// work memory. Width and height both odd still runs the orientation, the noise filter and
// the level stretch and then fails with 1 at the interpolation. A quarter turn turns the
// mosaic as (mosaicWidth, mosaicHeight) say and leaves every size as given: a caller that
// turns a mosaic that is not square passes the turned sizes as (width, height).
#include "reconstruct/reconstruction_driver.hpp"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <new>

#include "reconstruct/stage_forms.hpp"
#include "reconstruct/stages.hpp"
#include "reconstruct/tone_curve.hpp"

namespace oz {

namespace {

constexpr int32_t kEdgeThreshold = 80;
constexpr double kBrightFraction = 0.005;
constexpr double kDarkFraction = 0.02;
constexpr int32_t kChromaRunLength = 10;
constexpr int32_t kChromaEdgeThreshold = 15;
constexpr int32_t kConversionToneCurve = 2;

constexpr int32_t kFlipTopToBottom = 0;
constexpr int32_t kMirror = 1;
constexpr int32_t kShiftRowUp = 0;
constexpr int32_t kShiftColumnLeft = 1;
constexpr int32_t kTurnClockwise = 1;
constexpr int32_t kTurnAnticlockwise = 2;

struct ModeSettings {
  int32_t mode;  // 0, 3 or 4
  double sharpening;
  double saturation;
};

ModeSettings settingsFor(const ReconstructOptions& o) {
  ModeSettings s{0, 12.0, 15.0};
  if (o.captureMode == 3 || o.captureMode == 4) s = {o.captureMode, 15.0, 0.0};
  if (!o.saturation) s.saturation = 0.0;
  if (!o.sharpening) s.sharpening = 0.0;
  return s;
}

bool sizesUsable(const ReconstructOptions& o) {
  for (int32_t size : {o.outWidth, o.outHeight, o.mosaicWidth, o.mosaicHeight, o.width, o.height})
    if (size < 4) return false;
  const int64_t area = int64_t(o.width) * o.height;
  return int64_t(o.outWidth) * o.outHeight == area && int64_t(o.mosaicWidth) * o.mosaicHeight == area &&
         area <= INT32_MAX / 3;
}

int32_t orientMosaic(uint8_t* mosaic, const ReconstructOptions& o) {
  const int32_t mw = o.mosaicWidth, mh = o.mosaicHeight;
  int32_t result = OZIMAGE_OK;
  if (result == OZIMAGE_OK && o.rotateClockwise) result = ifn_rotate_mosaic(mosaic, mw, mh, kTurnClockwise);
  if (result == OZIMAGE_OK && o.rotateAnticlockwise) result = ifn_rotate_mosaic(mosaic, mw, mh, kTurnAnticlockwise);
  // The library's own orientation, a flip and a column shift with nothing between them,
  // takes one pass over the mosaic instead of two.
  const bool flipThenShift = o.flipMosaic && !o.mirrorMosaic && o.shiftColumns;
  if (result == OZIMAGE_OK && flipThenShift) result = raster::flipAndShiftColumnLeft(mosaic, mw, mh);
  if (result == OZIMAGE_OK && o.flipMosaic && !flipThenShift) result = raster::flip(mosaic, mw, mh, kFlipTopToBottom);
  if (result == OZIMAGE_OK && o.mirrorMosaic) result = raster::flip(mosaic, mw, mh, kMirror);
  if (result == OZIMAGE_OK && o.shiftColumns && !flipThenShift)
    result = ifn_shift_mosaic(mosaic, mw, mh, kShiftColumnLeft);
  if (result == OZIMAGE_OK && o.shiftRows) result = ifn_shift_mosaic(mosaic, mw, mh, kShiftRowUp);
  return result;
}

// Where the chroma stage's planes go: into the spent mosaic, or else into the lent band
// memory, with the stage's own band height. In the mosaic the window is as tall as fits
// there, up to kTallChromaRounds rows a band (a taller window slides its last rows fewer
// times), and no lower than the run (a band brings in more rows than the run).
constexpr int32_t kTallChromaRounds = 480;

struct ChromaBands {
  int32_t rows = chroma::kChromaBandRows;
  bool inMosaic = false;
  std::size_t lentBytes = 0;
};

ChromaBands chromaBandsFor(const ReconstructOptions& o, bool mosaicIsWork) {
  ChromaBands b;
  if (!o.chromaDenoise) return b;
  const std::size_t mosaicBytes = std::size_t(o.mosaicWidth) * std::size_t(o.mosaicHeight);
  std::size_t bytes = 0;
  for (int32_t rows = kTallChromaRounds; mosaicIsWork && rows > kChromaRunLength; --rows) {
    if (chroma::chromaWorkBytes(kChromaRunLength, o.outWidth, o.outHeight, rows, &bytes) && bytes <= mosaicBytes) {
      b.rows = rows;
      b.inMosaic = true;
      return b;
    }
  }
  if (chroma::chromaWorkBytes(kChromaRunLength, o.outWidth, o.outHeight, b.rows, &bytes)) b.lentBytes = bytes;
  return b;
}

}  // namespace

std::size_t reconstructBandBytes(const ReconstructOptions& o, bool mosaicIsWork) {
  if (!sizesUsable(o)) return 0;
  return chromaBandsFor(o, mosaicIsWork).lentBytes;
}

ReconstructOptions conversionOptions(int32_t width, int32_t height, uint8_t captureMode, bool forBmp) {
  ReconstructOptions o;
  o.flipMosaic = true;
  o.shiftColumns = true;
  o.blueFirst = forBmp;
  // Never flipped back: the writers read the rows bottom-up (write/picture_rows.hpp).
  o.flipPicture = false;
  o.toneCurve = kConversionToneCurve;
  o.captureMode = captureMode;
  o.outWidth = o.mosaicWidth = o.width = width;
  o.outHeight = o.mosaicHeight = o.height = height;
  return o;
}

void applyOptionsWord(ReconstructOptions& o, int32_t word) {
  constexpr int32_t kColourWorkOff = 0x001;
  constexpr int32_t kGreyPicture = 0x080;
  constexpr int32_t kNoiseFilterOff = 0x100;
  constexpr int32_t kColourMatrixOff = 0x200;
  constexpr int32_t kChromaDenoiseOff = 0x400;
  constexpr int32_t kFieldOff = 1;  // the value of a two-bit field that turns its argument off
  o.colourWork = !(word & kColourWorkOff);
  o.toneCurve = (word >> 1) & 3;
  o.saturation = ((word >> 3) & 3) != kFieldOff;
  o.sharpening = ((word >> 5) & 3) != kFieldOff;
  o.greyPicture = (word & kGreyPicture) != 0;
  o.noiseFilter = !(word & kNoiseFilterOff);
  o.colourMatrix = !(word & kColourMatrixOff);
  o.chromaDenoise = !(word & kChromaDenoiseOff);
}

int32_t reconstructFront(uint8_t* mosaic, uint8_t* picture, const ReconstructOptions& o) {
  if (!mosaic || !picture || !sizesUsable(o)) return OZIMAGE_NO_MEMORY;
  const int32_t width = o.width, height = o.height;
  const std::size_t pixels = std::size_t(width) * std::size_t(height);
  const ModeSettings settings = settingsFor(o);
  const VectorForm form = chosenVectorForm();

  // The library's own orientation, a flip and a column shift and nothing else, is left to
  // the noise filter, which reads the mosaic as the two would leave it; the mosaic is then
  // written whole again below, so it ends as it would have.
  const bool orientationOnly = !o.rotateClockwise && !o.rotateAnticlockwise && !o.mirrorMosaic && !o.shiftRows;
  const bool filterOrients = o.noiseFilter && orientationOnly && o.flipMosaic && o.shiftColumns;
  int32_t result = filterOrients ? OZIMAGE_OK : orientMosaic(mosaic, o);
  if (result != OZIMAGE_OK) return result;

  // The first mosaic-sized part of the picture serves as the noise filter's destination,
  // and the filtered mosaic goes back into the mosaic: through the level stretch, which
  // reads it where the filter left it, or as a copy without the colour work. Either way
  // the picture keeps the filter's output and the mosaic ends up as a copy and a stretch
  // in place would leave it. The filter also takes the stretch's histogram of the rows it
  // writes, when its rows are the stretch's (a turned mosaic that is not square has rows of
  // another width).
  const uint8_t* toStretch = mosaic;
  const bool filterCounts = o.noiseFilter && o.colourWork && o.mosaicWidth == width;
  mosaic::LevelCounts counts(width, height);
  if (o.noiseFilter) {
    uint8_t thresholds[kNoiseTableBytes];
    ifn_noise_tables(thresholds, settings.mode);
    const mosaic::MosaicRows rows = filterOrients ? mosaic::flippedAndShifted(mosaic, o.mosaicWidth, o.mosaicHeight)
                                                  : mosaic::MosaicRows{mosaic, o.mosaicWidth, false};
    result = mosaic::noiseFilterIn(form, picture, rows, thresholds, o.mosaicWidth, o.mosaicHeight,
                                   filterCounts ? &counts : nullptr);
    if (result != OZIMAGE_OK) return result;
    toStretch = picture;
  }
  if (o.colourWork) {
    result = filterCounts
                 ? mosaic::levelStretchCountedIn(form, mosaic, toStretch, counts, kBrightFraction, kDarkFraction, width,
                                                 height)
                 : mosaic::levelStretchIn(form, mosaic, toStretch, kBrightFraction, kDarkFraction, width, height);
    if (result != OZIMAGE_OK) return result;
  } else if (toStretch != mosaic) {
    std::memcpy(mosaic, toStretch, pixels);
  }

  // The colour matrix rides on the interpolation's rows while they are in cache, unless
  // the grey picture replaces them first.
  const double* const matrix = o.colourWork && o.colourMatrix ? ifn_colour_matrix_for_mode(settings.mode) : nullptr;
  const double* const matrixOnRows = o.greyPicture ? nullptr : matrix;
  result = mosaic::demosaicIntoPicture(form, picture, mosaic, kEdgeThreshold, matrixOnRows, width, height);
  if (result != OZIMAGE_OK) return result;

  if (o.greyPicture) raster::greyToRgbIn(form, picture, mosaic, width, height);

  if (matrix && !matrixOnRows) return colour::colourMatrixIn(form, picture, matrix, height, width);
  return OZIMAGE_OK;
}

int32_t reconstructPicture(uint8_t* mosaic, uint8_t* picture, const ReconstructOptions& o,
                           const ReconstructWork& work) {
  int32_t result = reconstructFront(mosaic, picture, o);
  if (result != OZIMAGE_OK) return result;
  const int32_t width = o.width, height = o.height;
  const std::size_t pixels = std::size_t(width) * std::size_t(height);
  const ModeSettings settings = settingsFor(o);
  const VectorForm form = chosenVectorForm();

  // The chroma noise reduction and the adjustment both replace the picture in place; each
  // obtains its work memory before it writes, so after a failing one the picture holds what
  // the stages before it made.
  if (o.chromaDenoise) {
    const ChromaBands bands = chromaBandsFor(o, work.mosaicIsWork);
    result = chroma::chromaDenoiseIn(form, picture, picture, kChromaRunLength, kChromaEdgeThreshold, o.outWidth,
                                     o.outHeight, bands.inMosaic ? LentWork{mosaic, pixels} : work.band, bands.rows);
    if (result != OZIMAGE_OK) return result;
  }
  // The adjustment puts each row it finishes through the tone curve, sparing the curve a pass
  // of its own; without the curve's table the curve walks the picture afterwards.
  // A spent mosaic holds the curve's table too (memory from new[] is aligned for its words).
  const bool curveOn = o.colourWork && o.toneCurve >= 0 && o.toneCurve < 3;
  const bool curveInMosaic = curveOn && work.mosaicIsWork && pixels >= tone::kPairEntries * sizeof(uint16_t);
  const tone::CurvePairs ownCurve = curveOn && !curveInMosaic ? tone::curvePairsFor(o.toneCurve) : nullptr;
  uint16_t* const toneCurve = curveInMosaic ? reinterpret_cast<uint16_t*>(mosaic) : ownCurve.get();
  if (curveInMosaic) tone::fillCurvePairs(toneCurve, o.toneCurve);
  if (o.colourWork) {
    result = adjust::adjustImageIn(form, picture, picture, o.outWidth, o.outHeight, 0.0, 0.0, 0.0, settings.sharpening,
                                   settings.saturation, 0.0, 0.0, toneCurve);
    if (result != OZIMAGE_OK) return result;
  }

  if (o.colourWork && !toneCurve) {
    result = ifn_tone_curve(picture, o.toneCurve, width, height);
    if (result != OZIMAGE_OK) return result;
  }
  if (o.blueFirst) raster::swapRedBlueIn(form, picture, width, height);
  if (o.flipPicture) return raster::flip(picture, width * 3, height, kFlipTopToBottom);
  return OZIMAGE_OK;
}

}  // namespace oz
