// Every export of the library, each a thin adapter: the conversion calls forward to the one
// module-wide converter (which keeps its buffers between pictures up to kModuleKeepLimit),
// whose calls throw nothing; the reconstruction driver and the exported stages turn their C
// arguments into the internal C++ calls, which run in the process's vector form. None of
// them throws.
#include "ozcore/picture_header.hpp"
#include "ozimage.h"
#include "ozimage/picture_converter.hpp"
#include "reconstruct/reconstruction_driver.hpp"
#include "reconstruct/stage_forms.hpp"
#include "reconstruct/stages.hpp"

namespace {

oz::PictureConverter& moduleConverter() {
  static oz::PictureConverter converter(oz::PictureConverter::Types::Exported, oz::kModuleKeepLimit);
  return converter;
}

}  // namespace

extern "C" {

int32_t OZIMAGE_CALL ImageOpen(const char* name, const char* folder, uint32_t type, const uint8_t* header,
                               int32_t /*reserved*/) {
  return moduleConverter().open(name, folder, type, header);
}

int32_t OZIMAGE_CALL ImageAddChunk(int32_t /*reserved*/, const uint8_t* data, uint32_t count) {
  return moduleConverter().addChunk(data, count);
}

int32_t OZIMAGE_CALL ImageInterpolate(int32_t /*reserved*/, const uint8_t* data, uint32_t count) {
  return moduleConverter().interpolate(data, count);
}

int32_t OZIMAGE_CALL ImageClose(int32_t /*reserved*/, const uint8_t* data, uint32_t count) {
  return moduleConverter().close(data, count);
}

// The driver's flags do their work when they are 1; any other value leaves it undone.
int32_t OZIMAGE_CALL i_interpolate(uint8_t* mosaic, uint8_t* picture, int32_t shiftColumns, int32_t shiftRows,
                                   int32_t flipMosaic, int32_t mirrorMosaic, int32_t /*reserved7*/,
                                   int32_t /*reserved8*/, int32_t flipPicture, int32_t /*reserved10*/,
                                   int32_t rotateAnticlockwise, int32_t rotateClockwise, int32_t /*reserved13*/,
                                   int32_t /*reserved14*/, int32_t /*reserved15*/, int32_t /*reserved16*/,
                                   int32_t outputOrder, int32_t outWidth, int32_t outHeight, int32_t mosaicWidth,
                                   int32_t mosaicHeight, int32_t width, int32_t height, int32_t options,
                                   const uint8_t* header) {
  if (!header) return OZIMAGE_NO_MEMORY;
  oz::ReconstructOptions o;
  o.rotateClockwise = rotateClockwise == 1;
  o.rotateAnticlockwise = rotateAnticlockwise == 1;
  o.flipMosaic = flipMosaic == 1;
  o.mirrorMosaic = mirrorMosaic == 1;
  o.shiftColumns = shiftColumns == 1;
  o.shiftRows = shiftRows == 1;
  o.blueFirst = outputOrder == 0;
  o.flipPicture = flipPicture == 1;
  oz::applyOptionsWord(o, options);
  o.captureMode = header[oz::header_offset::kCaptureMode];
  o.outWidth = outWidth;
  o.outHeight = outHeight;
  o.mosaicWidth = mosaicWidth;
  o.mosaicHeight = mosaicHeight;
  o.width = width;
  o.height = height;
  return oz::reconstructPicture(mosaic, picture, o);
}

int32_t OZIMAGE_CALL ifileflip(uint8_t* raster, int32_t rowBytes, int32_t rows, int32_t mode) {
  return oz::raster::flip(raster, rowBytes, rows, mode);
}

int32_t OZIMAGE_CALL ifn_3_chan_interleave(uint8_t* picture, const uint8_t* plane0, const uint8_t* plane1,
                                           const uint8_t* plane2, int32_t width, int32_t height) {
  return oz::raster::interleaveIn(oz::chosenVectorForm(), picture, plane0, plane1, plane2, width, height);
}

int32_t OZIMAGE_CALL ifn_3_chan_deinterleave(const uint8_t* picture, uint8_t* plane0, uint8_t* plane1, uint8_t* plane2,
                                             int32_t width, int32_t height) {
  return oz::raster::deinterleaveIn(oz::chosenVectorForm(), picture, plane0, plane1, plane2, width, height);
}

int32_t OZIMAGE_CALL ifn_adjust_image(uint8_t* destination, uint8_t* source, int32_t width, int32_t height,
                                      double redGain, double greenGain, double blueGain, double sharpening,
                                      double saturation, double brightness, double contrast) {
  return oz::adjust::adjustImageIn(oz::chosenVectorForm(), destination, source, width, height, redGain, greenGain,
                                   blueGain, sharpening, saturation, brightness, contrast);
}

}  // extern "C"
