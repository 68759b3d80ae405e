// The reconstruction driver with the library's own settings for a JPEG file, and the
// interpolation alone, on the mosaic of a photo-like scene at three picture sizes; next to
// them, in the same run, a plain copy of the picture (width x height x 3 bytes) as the
// baseline and libjpeg-turbo compressing the same RGB picture at quality 90, against which
// the whole reconstruction is budgeted (at most twice its time).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include <jpeglib.h>

#include "mosaic_encoder.hpp"
#include "ozimage.h"
#include "reconstruct/stages.hpp"
#include "synthetic_photo.hpp"

namespace {

using Bytes = std::vector<uint8_t>;

struct Scene {
  int32_t width, height;
  Bytes rgb;     // the photo
  Bytes mosaic;  // as the decoder delivers it
};

// Made afresh for every run of a benchmark, outside the timed loop.
Scene sceneOf(const benchmark::State& state) {
  const int32_t w = int32_t(state.range(0)), h = int32_t(state.range(1));
  Bytes rgb = oz::camera::syntheticPhoto(uint16_t(w), uint16_t(h), 11);
  Bytes mosaic = oz::camera::sampleMosaic(rgb.data(), uint16_t(w), uint16_t(h));
  return Scene{w, h, std::move(rgb), std::move(mosaic)};
}

void countPixels(benchmark::State& state, const Scene& s) {
  state.counters["pixels_per_second"] =
      benchmark::Counter(double(s.width) * s.height, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_DriverCopyPicture(benchmark::State& state) {
  const Scene s = sceneOf(state);
  Bytes copy(s.rgb.size());
  for (auto _ : state) {
    std::memcpy(copy.data(), s.rgb.data(), s.rgb.size());
    benchmark::ClobberMemory();
  }
  countPixels(state, s);
}

void BM_DriverJpegQuality90(benchmark::State& state) {
  const Scene s = sceneOf(state);
  for (auto _ : state) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    jpeg_mem_dest(&cinfo, &out, &outSize);
    cinfo.image_width = JDIMENSION(s.width);
    cinfo.image_height = JDIMENSION(s.height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
      JSAMPROW row = const_cast<JSAMPROW>(s.rgb.data() + std::size_t(cinfo.next_scanline) * s.width * 3);
      jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    benchmark::DoNotOptimize(outSize);
    std::free(out);
  }
  countPixels(state, s);
}

// Includes restoring the mosaic, which the driver changes in place (a copy of a third of
// the baseline's bytes).
void runDriver(benchmark::State& state, int32_t options) {
  const Scene s = sceneOf(state);
  Bytes mosaic(s.mosaic.size());
  Bytes picture(s.rgb.size());
  Bytes header(OZIMAGE_HEADER_SIZE, 0);
  for (auto _ : state) {
    std::memcpy(mosaic.data(), s.mosaic.data(), mosaic.size());
    const int32_t result = i_interpolate(mosaic.data(), picture.data(), 1, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 1,
                                         2, s.width, s.height, s.width, s.height, s.width, s.height, options,
                                         header.data());
    if (result != 0) state.SkipWithError("reconstruction failed");
    benchmark::ClobberMemory();
  }
  countPixels(state, s);
}

// The library's setting for a JPEG file: every stage on, tone curve 2.
void BM_DriverReconstruct(benchmark::State& state) { runDriver(state, 4); }
// The driver's own share: orientation, interpolation, interleaving and the final flip, with
// the noise filter, the colour stages and the chroma noise reduction off.
void BM_DriverOwnSteps(benchmark::State& state) { runDriver(state, 0x001 | 0x100 | 0x400); }

void BM_DriverDemosaic(benchmark::State& state) {
  const Scene s = sceneOf(state);
  Bytes planes(s.rgb.size());
  for (auto _ : state) {
    if (ifn_demosaic(planes.data(), s.mosaic.data(), 80, s.width, s.height) != 0)
      state.SkipWithError("interpolation failed");
    benchmark::ClobberMemory();
  }
  countPixels(state, s);
}

#define OZ_SIZES Args({640, 480})->Args({1600, 1200})->Args({4000, 3000})->Unit(benchmark::kMicrosecond)
BENCHMARK(BM_DriverCopyPicture)->OZ_SIZES;
BENCHMARK(BM_DriverJpegQuality90)->OZ_SIZES;
BENCHMARK(BM_DriverReconstruct)->OZ_SIZES;
BENCHMARK(BM_DriverOwnSteps)->OZ_SIZES;
BENCHMARK(BM_DriverDemosaic)->OZ_SIZES;

}  // namespace
