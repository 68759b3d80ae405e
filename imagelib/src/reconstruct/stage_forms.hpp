// Every reconstruction stage that has vector forms, callable in a given form
// (vector_forms.hpp lists the forms of each). The stages' own entry points (stages.hpp,
// ozimage.h) run the process's form, chosenVectorForm(); the tests and the benchmarks call
// these to run each form the processor runs, which must be one that processorRuns accepts.
// Every form gives the same bytes as the others, for every input.
#pragma once

#include <cstdint>

#include "reconstruct/vector_forms.hpp"

namespace oz::mosaic {

// ifn_mosaic_noise_filter.
int32_t noiseFilterIn(VectorForm form, uint8_t* destination, const uint8_t* source, const uint8_t* thresholds,
                      int32_t width, int32_t height);
// ifn_demosaic.
int32_t demosaicIn(VectorForm form, uint8_t* planes, const uint8_t* mosaic, int32_t threshold, int32_t width,
                   int32_t height);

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

}  // namespace oz::colour

namespace oz::chroma {

// ifn_chroma_denoise (its kernels, each in a given form, are in chroma_parts.hpp). `planes`,
// when given, lends the two colour-difference planes (width x height bytes each, apart from
// destination and source); a null pointer in it is allocated for the call.
int32_t chromaDenoiseIn(VectorForm form, uint8_t* destination, const uint8_t* source, int32_t runLength,
                        int32_t edgeThreshold, int32_t width, int32_t height, uint8_t* const* planes = nullptr);

}  // namespace oz::chroma

namespace oz::adjust {

// ifn_adjust_image. With toneCurvePairs (a table of oz::tone::curvePairsFor), every row of
// the destination then goes through that tone curve before the next is written: the bytes
// ifn_tone_curve would leave after the adjustment, without a pass of its own.
int32_t adjustImageIn(VectorForm form, uint8_t* destination, uint8_t* source, int32_t width, int32_t height,
                      double redGain, double greenGain, double blueGain, double sharpening, double saturation,
                      double brightness, double contrast, const uint16_t* toneCurvePairs = nullptr);

}  // namespace oz::adjust
