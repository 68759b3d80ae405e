// Speed of the chroma noise reduction (run 10, threshold 15) and of the colour and tone
// adjustment with the picture-conversion arguments (sharpening 12, saturation 15) on a
// photo-like picture at three sizes. Baselines in the same run: a memcpy of the picture's
// bytes, and libjpeg-turbo compressing the same picture at quality 90, against which the
// whole reconstruction is budgeted.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <jpeglib.h>

#include "ozimage.h"
#include "reconstruct/stages.hpp"
#include "synthetic_photo.hpp"

namespace {

using Bytes = std::vector<uint8_t>;

struct Picture {
  int width, height;
  Bytes rgb;
  std::size_t bytes() const { return rgb.size(); }
};

Picture pictureOf(const benchmark::State& state) {
  const int w = int(state.range(0)), h = int(state.range(1));
  return {w, h, oz::camera::syntheticPhoto(uint16_t(w), uint16_t(h), 7)};
}

void BM_ChromaMemcpyPicture(benchmark::State& state) {
  const Picture p = pictureOf(state);
  // Offset by a cache line so that source and destination do not alias in 4 KiB pages.
  Bytes destination(p.bytes() + 64);
  for (auto _ : state) {
    std::memcpy(destination.data() + 64, p.rgb.data(), p.bytes());
    benchmark::DoNotOptimize(destination.data());
    benchmark::ClobberMemory();
  }
}

void BM_ChromaJpegQuality90(benchmark::State& state) {
  const Picture p = pictureOf(state);
  for (auto _ : state) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    jpeg_mem_dest(&cinfo, &out, &outSize);
    cinfo.image_width = JDIMENSION(p.width);
    cinfo.image_height = JDIMENSION(p.height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
      JSAMPROW row = const_cast<JSAMPROW>(p.rgb.data() + std::size_t(cinfo.next_scanline) * p.width * 3);
      jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    benchmark::DoNotOptimize(outSize);
    std::free(out);
  }
}

void BM_ChromaDenoise(benchmark::State& state) {
  const Picture p = pictureOf(state);
  Bytes destination(p.bytes());
  for (auto _ : state) {
    if (ifn_chroma_denoise(destination.data(), p.rgb.data(), 10, 15, p.width, p.height) != 0)
      state.SkipWithError("no memory");
    benchmark::DoNotOptimize(destination.data());
    benchmark::ClobberMemory();
  }
}

void BM_AdjustImage(benchmark::State& state) {
  Picture p = pictureOf(state);
  Bytes destination(p.bytes());
  for (auto _ : state) {
    if (ifn_adjust_image(destination.data(), p.rgb.data(), p.width, p.height, 0, 0, 0, 12, 15, 0, 0) != 0)
      state.SkipWithError("no memory");
    benchmark::DoNotOptimize(destination.data());
    benchmark::ClobberMemory();
  }
}

#define OZ_CHROMA_SIZES Args({640, 480})->Args({1600, 1200})->Args({4000, 3000})->Unit(benchmark::kMillisecond)
BENCHMARK(BM_ChromaMemcpyPicture)->OZ_CHROMA_SIZES;
BENCHMARK(BM_ChromaJpegQuality90)->OZ_CHROMA_SIZES;
BENCHMARK(BM_ChromaDenoise)->OZ_CHROMA_SIZES;
BENCHMARK(BM_AdjustImage)->OZ_CHROMA_SIZES;

}  // namespace
