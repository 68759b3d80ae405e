// Every reconstruction stage that has vector forms, callable in a given form
// (vector_forms.hpp lists the forms of each). The stages' own entry points (stages.hpp,
// ozimage.h) run the process's form, chosenVectorForm(); the tests and the benchmarks call
// these to run each form the processor runs, which must be one that processorRuns accepts.
// Every form gives the same bytes as the others, for every input.
#pragma once

#include <cstddef>
#include <cstdint>

#include "reconstruct/level_counts.hpp"
#include "reconstruct/vector_forms.hpp"

namespace oz {

// Work memory a caller lends a stage, so that a converter of many pictures keeps it between
// them; a stage that needs more than `size` bytes (or gets none) allocates its own.
struct LentWork {
  uint8_t* bytes = nullptr;
  std::size_t size = 0;
};

}  // namespace oz

namespace oz::mosaic {

// ifn_mosaic_noise_filter. With `counts` (of the same width and height), every row of the
// destination is also counted there for the level stretch, as soon as it is finished.
int32_t noiseFilterIn(VectorForm form, uint8_t* destination, const uint8_t* source, const uint8_t* thresholds,
                      int32_t width, int32_t height, LevelCounts* counts = nullptr);

// A mosaic's rows as a stage reads them, where they lie: row r at first + r * stride, and
// with lastFromThird the last column of every row read as its third last (the refill of a
// mosaic shifted one column left), never from memory.
struct MosaicRows {
  const uint8_t* first;
  std::ptrdiff_t stride;
  bool lastFromThird;
  uint8_t at(std::ptrdiff_t row, std::ptrdiff_t column, int32_t width) const {
    return first[row * stride + (lastFromThird && column == width - 1 ? column - 2 : column)];
  }
};
// The mosaic that raster::flipAndShiftColumnLeft would make of `mosaic` (width at least 3),
// read without changing it.
MosaicRows flippedAndShifted(const uint8_t* mosaic, int32_t width, int32_t height);
// ifn_copy_border from such rows (width at least 3 when lastFromThird).
void copyBorder(uint8_t* destination, const MosaicRows& source, int32_t width, int32_t height);
// The filter of such rows: the bytes of the filter of the mosaic they describe. The
// destination must not overlap them.
int32_t noiseFilterIn(VectorForm form, uint8_t* destination, const MosaicRows& source, const uint8_t* thresholds,
                      int32_t width, int32_t height, LevelCounts* counts = nullptr);
// ifn_level_stretch of `source` written into `destination` (which may be `source`; otherwise
// the two must not overlap); `source` is only read.
int32_t levelStretchIn(VectorForm form, uint8_t* destination, const uint8_t* source, double brightFraction,
                       double darkFraction, int32_t width, int32_t height);
// The same with the histogram already taken of `source` (every row of `counts` counted).
int32_t levelStretchCountedIn(VectorForm form, uint8_t* destination, const uint8_t* source, LevelCounts& counts,
                              double brightFraction, double darkFraction, int32_t width, int32_t height);
// ifn_demosaic.
int32_t demosaicIn(VectorForm form, uint8_t* planes, const uint8_t* mosaic, int32_t threshold, int32_t width,
                   int32_t height);

// The interpolation as the pipeline runs it: one sweep down the mosaic whose planes live in
// a ring of a few rows, each row interleaved into the picture (R, G, B bytes) as soon as it
// is finished, so that no plane of the picture's size is ever made. With a colourMatrix,
// each row's pixels go through it on the way (colour::interleaveThroughMatrixIn). The
// bytes are those of demosaicIn interleaved (and then colourMatrixIn). The only memory is
// the ring and the sweep's flag rows, about 28 bytes per column, obtained before anything
// is written. Results as demosaicIn.
int32_t demosaicIntoPicture(VectorForm form, uint8_t* picture, const uint8_t* mosaic, int32_t threshold,
                            const double* colourMatrix, int32_t width, int32_t height);

}  // namespace oz::mosaic

namespace oz::raster {

// ifn_3_chan_interleave, ifn_3_chan_deinterleave, ifn_swap_red_blue, ifn_grey_to_rgb.
int32_t interleaveIn(VectorForm form, uint8_t* picture, const uint8_t* plane0, const uint8_t* plane1,
                     const uint8_t* plane2, int32_t width, int32_t height);
int32_t deinterleaveIn(VectorForm form, const uint8_t* picture, uint8_t* plane0, uint8_t* plane1, uint8_t* plane2,
                       int32_t width, int32_t height);
int32_t swapRedBlueIn(VectorForm form, uint8_t* picture, int32_t width, int32_t height);
void greyToRgbIn(VectorForm form, uint8_t* picture, const uint8_t* mosaic, int32_t width, int32_t height);

}  // namespace oz::raster

namespace oz::colour {

// ifn_colour_matrix. The estimating forms fall back to the exact one for a whole call whose
// matrix they cannot bound (a coefficient not finite, or products that could reach 2^24)
// and for every output that their estimate leaves in doubt.
int32_t colourMatrixIn(VectorForm form, uint8_t* picture, const double* matrix, int32_t rows, int32_t columns);
// Three planes interleaved through the matrix in one pass: the bytes that
// raster::interleaveIn(picture, plane0, plane1, plane2) and then colourMatrixIn leave. The
// picture must not overlap the planes.
int32_t interleaveThroughMatrixIn(VectorForm form, uint8_t* picture, const uint8_t* plane0, const uint8_t* plane1,
                                  const uint8_t* plane2, const double* matrix, int32_t rows, int32_t columns);

}  // namespace oz::colour

namespace oz::chroma {

// The chroma stage works on planes of a window of rows that slides down the picture, its
// kernels a few rows at a time (see chroma_denoise.cpp); each time the window slides,
// bandRows more rows come in (at least 5 more than the run length). A picture no taller than
// one window never slides.
constexpr int32_t kChromaBandRows = 160;

// Work memory of chromaDenoiseIn for these sizes and band height; false when no buffer could
// hold it.
bool chromaWorkBytes(int32_t runLength, int32_t width, int32_t height, int32_t bandRows, std::size_t* bytes);

// ifn_chroma_denoise (its kernels, each in a given form, are in chroma_parts.hpp). The
// destination is the source itself (rows are then replaced as they are finished: the source
// is read only below them) or does not overlap it. `work` lends the work memory when it is
// large enough (chromaWorkBytes); otherwise the stage allocates it for the call. It is
// obtained before anything is written: on failure the result is 1 and the destination is
// untouched.
int32_t chromaDenoiseIn(VectorForm form, uint8_t* destination, const uint8_t* source, int32_t runLength,
                        int32_t edgeThreshold, int32_t width, int32_t height, LentWork work = {},
                        int32_t bandRows = kChromaBandRows);

}  // namespace oz::chroma

namespace oz::adjust {

// ifn_adjust_image. With toneCurvePairs (a table of oz::tone::curvePairsFor), every row of
// the destination then goes through that tone curve before the next is written: the bytes
// ifn_tone_curve would leave after the adjustment, without a pass of its own.
int32_t adjustImageIn(VectorForm form, uint8_t* destination, uint8_t* source, int32_t width, int32_t height,
                      double redGain, double greenGain, double blueGain, double sharpening, double saturation,
                      double brightness, double contrast, const uint16_t* toneCurvePairs = nullptr);

}  // namespace oz::adjust
