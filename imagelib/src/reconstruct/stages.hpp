// Reconstruction stages used by the driver (reconstruction_driver.hpp). Each stage works on
// caller-owned buffers whose sizes it is given, allocates its own work buffers per call
// and frees them before it returns; no stage keeps state between calls.
//
// Results: 0 success, 1 no memory for a work buffer (or a size the stage refuses),
// 10 invalid mode. Non-positive sizes mean an empty raster: nothing is read or written.
// The exported stages (ifileflip, ifn_3_chan_interleave, ifn_3_chan_deinterleave,
// ifn_adjust_image) are declared in ozimage.h and adapt oz::raster::flip and the forms of
// stage_forms.hpp (exports.cpp).
#pragma once

#include <cstdint>

#include "ozimage.h"

// --- orientation and buffer utilities -------------------------------------------------
namespace oz::raster {
// ifileflip: mode 0 top to bottom, 1 mirror (by bytes), 2 both. Results 0, 1, 10.
int32_t flip(uint8_t* raster, int32_t rowBytes, int32_t rows, int32_t mode);
// A mosaic's flip top to bottom followed by its shift one column left (the library's own
// orientation), in one pass: the bytes and the result of the two steps one after the other.
int32_t flipAndShiftColumnLeft(uint8_t* mosaic, int32_t width, int32_t height);
}  // namespace oz::raster
// Mode 0: one row up; mode 1: one column left. The vacated line is refilled from the line
// two further in. Needs at least three lines in the shifted direction (else 10).
int32_t ifn_shift_mosaic(uint8_t* mosaic, int32_t width, int32_t height, int32_t mode);
// Mode 0: unchanged; 1: quarter turn clockwise; 2: anticlockwise. Results 0, 1, 10.
int32_t ifn_rotate_mosaic(uint8_t* mosaic, int32_t width, int32_t height, int32_t mode);
// Exchanges bytes 0 and 2 of every pixel.
int32_t ifn_swap_red_blue(uint8_t* picture, int32_t width, int32_t height);
// Every pixel takes its mosaic site's sample in all three bytes.
void ifn_grey_to_rgb(uint8_t* picture, const uint8_t* mosaic, int32_t width, int32_t height);

// --- mosaic noise filter ---------------------------------------------------------------
constexpr int kNoiseTableBytes = 768;  // blue, green, red thresholds, 256 each
void ifn_noise_tables(uint8_t* thresholds, int32_t captureMode);
int32_t ifn_mosaic_noise_filter(uint8_t* destination, const uint8_t* source, const uint8_t* thresholds, int32_t width,
                                int32_t height);
// Copies rows 0, 1, h-2, h-1 and columns 0, 1, w-2, w-1 of a plane.
void ifn_copy_border(uint8_t* destination, const uint8_t* source, int32_t width, int32_t height);

// --- level stretch -----------------------------------------------------------------------
int32_t ifn_level_stretch(uint8_t* mosaic, double brightFraction, double darkFraction, int32_t width, int32_t height);

// --- colour filter array interpolation ---------------------------------------------------
// planes: 3 x width x height bytes, plane 0 blue, 1 green, 2 red.
int32_t ifn_demosaic(uint8_t* planes, const uint8_t* mosaic, int32_t threshold, int32_t width, int32_t height);
int32_t ifn_demosaic_border(uint8_t* planes, const uint8_t* mosaic, int32_t width, int32_t height);

// --- colour matrix and tone curves ---------------------------------------------------------
// Matrix in picture terms: row-major, output R', G', B' from inputs R, G, B (bytes 0, 1, 2).
const double* ifn_colour_matrix_for_mode(int32_t captureMode);
int32_t ifn_colour_matrix(uint8_t* picture, const double* matrix, int32_t rows, int32_t columns);
int32_t ifn_tone_curve(uint8_t* picture, int32_t selector, int32_t width, int32_t height);

// --- chroma noise reduction -----------------------------------------------------------------
int32_t ifn_chroma_denoise(uint8_t* destination, const uint8_t* source, int32_t runLength, int32_t edgeThreshold,
                           int32_t width, int32_t height);
void ifn_to_luma_chroma(uint8_t* destination, const uint8_t* source, int32_t width, int32_t height);
void ifn_from_luma_chroma(uint8_t* destination, const uint8_t* source, int32_t width, int32_t height);
int32_t ifn_open3(uint8_t* plane, int32_t width, int32_t height);
int32_t ifn_close3(uint8_t* plane, int32_t width, int32_t height);
void ifn_edge_map(uint8_t* destination, const uint8_t* source, int32_t width, int32_t height);
void ifn_edge_stop_average(uint8_t* destination, const uint8_t* source, const uint8_t* edges, int32_t threshold,
                           int32_t runLength, int32_t width, int32_t height);
