// The JPEG writer against libjpeg-turbo alone: the library compressing a 640 x 480 RGB
// picture at quality 90 into a file is the baseline; our writer adds the thumbnail's
// compression, the Exif prefix, the header rewrite and two seeks. The thumbnail's box
// filter is measured on its own and together with the writer.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

#include "write/jpeg_writer.hpp"
#include "write/thumbnail.hpp"

namespace {

constexpr int kWidth = 640, kHeight = 480;

std::vector<uint8_t> photoLikePicture() {
  std::vector<uint8_t> p(std::size_t(kWidth) * kHeight * 3);
  uint32_t state = 7;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      state = state * 1664525u + 1013904223u;
      const int noise = int(state >> 28) - 8;
      const double ripple = 16 * std::sin(x * 0.3 + y * 0.2);
      const double v[3] = {30 + 180.0 * x / kWidth + ripple, 30 + 180.0 * y / kHeight + ripple,
                           128 + 60 * std::sin(x * 0.05) * std::cos(y * 0.07)};
      for (int c = 0; c < 3; ++c) {
        const double s = v[c] + noise;
        p[(std::size_t(y) * kWidth + std::size_t(x)) * 3 + std::size_t(c)] = uint8_t(s < 0 ? 0 : s > 255 ? 255 : s);
      }
    }
  return p;
}

const std::vector<uint8_t>& picture() {
  static const std::vector<uint8_t> p = photoLikePicture();
  return p;
}

oz::PictureRows rows() { return oz::PictureRows::topDown(picture().data(), kWidth); }

std::vector<uint8_t> header() {
  std::vector<uint8_t> h(83, 0);
  const uint8_t fields[] = {
      6, 15, 20, 1, 9, 5, 7, 0, uint8_t(kWidth), uint8_t(kWidth >> 8), uint8_t(kHeight), uint8_t(kHeight >> 8)};
  for (std::size_t i = 0; i < sizeof fields; ++i) h[i] = fields[i];
  h[44] = 1;
  h[46] = 1;
  h[47] = 5;
  return h;
}

// Our base quantisation table (finer than the library's at the same quality, so more to
// code), for the second baseline.
const unsigned int kOwnBaseTable[64] = {7,  7,  7,  9,  12, 16, 20, 26,  7,  7,  8,  10, 13, 17, 22,  28,
                                        7,  8,  11, 14, 17, 21, 26, 33,  9,  10, 14, 19, 23, 28, 34,  42,
                                        12, 13, 17, 23, 30, 38, 47, 57,  16, 17, 21, 28, 38, 50, 64,  80,
                                        20, 22, 26, 34, 47, 64, 85, 110, 26, 28, 33, 42, 57, 80, 110, 147};

// The library alone into a file: quality 90 with its own tables (ownTables 0) or ours (1).
void BM_JpegWriter_LibraryAloneQ90(benchmark::State& state) {
  const bool ownTables = state.range(0) != 0;
  std::FILE* f = std::tmpfile();
  const uint8_t* rgb = picture().data();
  for (auto _ : state) {
    std::rewind(f);
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, f);
    cinfo.image_width = kWidth;
    cinfo.image_height = kHeight;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    if (ownTables) {
      jpeg_add_quant_table(&cinfo, 0, kOwnBaseTable, jpeg_quality_scaling(90), TRUE);
      jpeg_add_quant_table(&cinfo, 1, kOwnBaseTable, jpeg_quality_scaling(90), TRUE);
    }
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
      JSAMPROW row = const_cast<JSAMPLE*>(rgb + std::size_t(cinfo.next_scanline) * kWidth * 3);
      jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::fflush(f);
  }
  std::fclose(f);
}
BENCHMARK(BM_JpegWriter_LibraryAloneQ90)->ArgName("ownTables")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_JpegWriter_WriteJpegFile(benchmark::State& state) {
  std::FILE* f = std::tmpfile();
  std::vector<uint8_t> thumbnail(oz::kThumbnailBytes);
  oz::makeThumbnail(thumbnail.data(), rows(), 160, 120, kWidth, kHeight);
  const std::vector<uint8_t> h = header();
  for (auto _ : state) {
    std::rewind(f);
    if (oz::writeJpegFile(f, rows(), kWidth, kHeight, thumbnail.data(), h.data(), 90) != 0)
      state.SkipWithError("writer failed");
  }
  std::fclose(f);
}
BENCHMARK(BM_JpegWriter_WriteJpegFile)->Unit(benchmark::kMillisecond);

void BM_JpegWriter_MakeThumbnail(benchmark::State& state) {
  std::vector<uint8_t> thumbnail(oz::kThumbnailBytes);
  for (auto _ : state) {
    oz::makeThumbnail(thumbnail.data(), rows(), 160, 120, kWidth, kHeight);
    benchmark::DoNotOptimize(thumbnail.data());
  }
}
BENCHMARK(BM_JpegWriter_MakeThumbnail)->Unit(benchmark::kMillisecond);

void BM_JpegWriter_ThumbnailAndFile(benchmark::State& state) {
  std::FILE* f = std::tmpfile();
  std::vector<uint8_t> thumbnail(oz::kThumbnailBytes);
  const std::vector<uint8_t> h = header();
  for (auto _ : state) {
    std::rewind(f);
    oz::makeThumbnail(thumbnail.data(), rows(), 160, 120, kWidth, kHeight);
    if (oz::writeJpegFile(f, rows(), kWidth, kHeight, thumbnail.data(), h.data(), 90) != 0)
      state.SkipWithError("writer failed");
  }
  std::fclose(f);
}
BENCHMARK(BM_JpegWriter_ThumbnailAndFile)->Unit(benchmark::kMillisecond);

}  // namespace
