// Whole conversions: a camera picture from compressed data to its JPEG or BMP file, and the
// reconstruction alone, next to the shared baseline BM_Baseline_JpegQuality90 of the same
// run (libjpeg-turbo compressing the same RGB picture at quality 90). Each conversion also reports the
// peak of the memory the library holds, per pixel, counted at the allocator, and the minor page
// faults per picture (getrusage around the whole batch of iterations). The Fresh forms make a
// converter per picture, as a program converting one picture does; the others keep one converter
// for the batch, as each worker of our tools does, so their faults are those of the steady state.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "baselines.hpp"
#include "convert_picture.hpp"
#include "mosaic_encoder.hpp"
#include "ozimage.h"
#include "ozimage/picture_converter.hpp"
#include "ztx_file.hpp"

// ---- allocation accounting (this program only) -------------------------------------------
namespace {
std::atomic<int64_t> liveBytes{0};
std::atomic<int64_t> peakBytes{0};

void* countedAllocate(std::size_t bytes) {
  void* p = std::malloc(bytes + 16);
  if (!p) return nullptr;
  *static_cast<std::size_t*>(p) = bytes;
  int64_t now = liveBytes.fetch_add(int64_t(bytes)) + int64_t(bytes);
  int64_t peak = peakBytes.load();
  while (now > peak && !peakBytes.compare_exchange_weak(peak, now)) {
  }
  return static_cast<char*>(p) + 16;
}

void countedFree(void* p) {
  if (!p) return;
  void* block = static_cast<char*>(p) - 16;
  liveBytes.fetch_sub(int64_t(*static_cast<std::size_t*>(block)));
  std::free(block);
}
}  // namespace

void* operator new(std::size_t bytes) {
  if (void* p = countedAllocate(bytes)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t bytes) { return operator new(bytes); }
void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept { return countedAllocate(bytes); }
void* operator new[](std::size_t bytes, const std::nothrow_t&) noexcept { return countedAllocate(bytes); }
void operator delete(void* p) noexcept { countedFree(p); }
void operator delete[](void* p) noexcept { countedFree(p); }
void operator delete(void* p, std::size_t) noexcept { countedFree(p); }
void operator delete[](void* p, std::size_t) noexcept { countedFree(p); }

namespace {

struct CameraPicture {
  int width, height;
  oz::camera::EncodedMosaic encoded;
  std::vector<uint8_t> header;
};

const CameraPicture& cameraPicture(int width, int height) {
  static std::vector<CameraPicture*> made;
  for (CameraPicture* p : made)
    if (p->width == width && p->height == height) return *p;
  const oz::bench::Scene& scene = oz::bench::sceneOfSize(width, height);
  auto* p = new CameraPicture{width, height, {}, {}};
  p->encoded = oz::camera::encodeMosaic(scene.mosaic.data(), uint16_t(width), uint16_t(height));
  oz::camera::PictureInfo info;
  info.width = uint16_t(width);
  info.height = uint16_t(height);
  info.captureTime = {2001, 6, 15, 9, 5, 7};
  const oz::camera::HeaderRecord record = oz::camera::buildHeaderRecord(
      info, p->encoded.segmentBytes, {}, 0);  // the chunk table does not reach the library
  const oz::PictureHeader header = oz::converter::pictureHeaderFrom(record);
  p->header.assign(header.begin(), header.end());
  made.push_back(p);
  return *p;
}

std::string scratchFolder() {
  static const std::string folder = [] {
    auto dir = std::filesystem::temp_directory_path() / "ozbench-conversion";
    std::filesystem::create_directories(dir);
    return dir.string() + "/";
  }();
  return folder;
}

void convertOnce(benchmark::State& state, oz::PictureConverter& converter, const CameraPicture& p, uint32_t type,
                 bool writeFile) {
  int32_t result = converter.open("bench.jpg", scratchFolder().c_str(), type, p.header.data());
  if (result == 0) result = converter.addChunk(p.encoded.data.data(), uint32_t(p.encoded.data.size()));
  if (result == 0) result = writeFile ? converter.close(nullptr, 0) : converter.interpolate(nullptr, 0);
  if (result != 0) state.SkipWithError(("conversion failed with " + std::to_string(result)).c_str());
  if (writeFile) std::remove(converter.workingPath().c_str());
  converter.release();
}

long minorFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

void runConversion(benchmark::State& state, uint32_t type, bool writeFile, bool freshConverter) {
  const CameraPicture& p = cameraPicture(int(state.range(0)), int(state.range(1)));
  const int64_t before = liveBytes.load();
  peakBytes.store(before);
  std::unique_ptr<oz::PictureConverter> kept;
  if (!freshConverter) {
    // The batch's first picture sizes the kept buffers; its faults are not the steady state's.
    kept = std::make_unique<oz::PictureConverter>();
    convertOnce(state, *kept, p, type, writeFile);
  }
  const long faultsBefore = minorFaults();
  for (auto _ : state) {
    if (freshConverter) {
      oz::PictureConverter converter;
      convertOnce(state, converter, p, type, writeFile);
    } else {
      convertOnce(state, *kept, p, type, writeFile);
    }
  }
  const double pictures = double(state.iterations());
  state.counters["page_faults_per_picture"] = pictures > 0 ? double(minorFaults() - faultsBefore) / pictures : 0.0;
  state.counters["peak_bytes_per_pixel"] = double(peakBytes.load() - before) / (double(p.width) * p.height);
  state.counters["seconds_per_pixel"] = benchmark::Counter(
      double(p.width) * p.height, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["pixels_per_second"] =
      benchmark::Counter(double(p.width) * p.height, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_ReconstructOnly(benchmark::State& state) { runConversion(state, OZIMAGE_TYPE_JPEG, false, false); }
void BM_ConvertToJpegFile(benchmark::State& state) { runConversion(state, OZIMAGE_TYPE_JPEG, true, false); }
void BM_ConvertToJpegFileFresh(benchmark::State& state) { runConversion(state, OZIMAGE_TYPE_JPEG, true, true); }
void BM_ConvertToBmpFile(benchmark::State& state) { runConversion(state, OZIMAGE_TYPE_BMP, true, false); }

#define OZ_PICTURE_SIZES Args({640, 480})->Args({1600, 1200})->Args({4000, 3000})->Unit(benchmark::kMillisecond)
BENCHMARK(BM_ReconstructOnly)->OZ_PICTURE_SIZES;
BENCHMARK(BM_ConvertToJpegFile)->OZ_PICTURE_SIZES;
BENCHMARK(BM_ConvertToJpegFileFresh)->OZ_PICTURE_SIZES;
BENCHMARK(BM_ConvertToBmpFile)->Args({640, 480})->Unit(benchmark::kMillisecond);

}  // namespace
