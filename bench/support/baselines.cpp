/*
 * Makes the test pictures on demand and times the two reference jobs on them: copying the RGB
 * bytes, and compressing them to JPEG in memory. A benchmark's two size arguments select the
 * scene, which comes from a map shared by the whole process, so the cost of making a picture falls
 * before the timed loop. The same size table and pixel counter serve both jobs, which keeps their
 * figures comparable.
 */
#include "baselines.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>

#include <jpeglib.h>

#include "mosaic_encoder.hpp"
#include "synthetic_photo.hpp"

namespace oz::bench {

// An empty `rgb` marks a size not made yet. The returned reference stays valid as other sizes are
// added, because a std::map never moves its elements. Both dimensions are narrowed to 16 bits for
// the generators, so neither may exceed 65535.
const Scene& sceneOfSize(int32_t width, int32_t height) {
  static std::map<std::pair<int32_t, int32_t>, Scene> scenes;
  Scene& s = scenes[{width, height}];
  if (s.rgb.empty()) {
    s.width = width;
    s.height = height;
    s.rgb = oz::camera::syntheticPhoto(uint16_t(width), uint16_t(height), 11);
    s.mosaic = oz::camera::sampleMosaic(s.rgb.data(), uint16_t(width), uint16_t(height));
  }
  return s;
}

void pictureSizes(benchmark::internal::Benchmark* b) {
  b->Args({640, 480})->Args({1600, 1200})->Args({4000, 3000})->Unit(benchmark::kMicrosecond);
}

unsigned long compressJpegQuality90(const uint8_t* rgb, int32_t width, int32_t height) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr jerr;
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  // Starting from a null pointer and size 0 makes the library allocate the output buffer itself.
  // The buffer then belongs to this function and outlives jpeg_destroy_compress, hence the
  // separate free.
  unsigned char* out = nullptr;
  unsigned long outSize = 0;
  jpeg_mem_dest(&cinfo, &out, &outSize);
  cinfo.image_width = JDIMENSION(width);
  cinfo.image_height = JDIMENSION(height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 90, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(rgb + std::size_t(cinfo.next_scanline) * std::size_t(width) * 3);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::free(out);
  return outSize;
}

void countPixels(benchmark::State& state, const Scene& s) {
  // The count is for one iteration; the flag multiplies it by the iterations and divides by the
  // time. At 640 x 480 that is 307,200 pixels, so 1000 iterations in 2 seconds show as 153.6
  // million per second.
  state.counters["pixels_per_second"] =
      benchmark::Counter(double(s.width) * s.height, benchmark::Counter::kIsIterationInvariantRate);
}

namespace {

void BM_Baseline_CopyPicture(benchmark::State& state) {
  const Scene& s = sceneOf(state);
  // 64 bytes further on, so that source and copy do not alias in the cache.
  std::vector<uint8_t> copy(s.rgb.size() + 64);
  for (auto _ : state) {
    std::memcpy(copy.data() + 64, s.rgb.data(), s.rgb.size());
    // Makes the compiler treat the copied bytes as read, so that it cannot drop the memcpy.
    benchmark::ClobberMemory();
  }
  countPixels(state, s);
}

void BM_Baseline_JpegQuality90(benchmark::State& state) {
  const Scene& s = sceneOf(state);
  for (auto _ : state) benchmark::DoNotOptimize(compressJpegQuality90(s.rgb.data(), s.width, s.height));
  countPixels(state, s);
}

BENCHMARK(BM_Baseline_CopyPicture)->Apply(pictureSizes);
BENCHMARK(BM_Baseline_JpegQuality90)->Apply(pictureSizes);

}  // namespace
}  // namespace oz::bench
