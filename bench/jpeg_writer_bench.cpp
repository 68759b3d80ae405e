// The JPEG writer against libjpeg-turbo alone, on the shared photo-like scene at the three
// sizes: the library compressing the picture at quality 90 with our base table into a file
// is the floor of the writer's own cost (BM_Baseline_JpegQuality90, with the library's
// standard tables, is every figure's yardstick); our writer adds the thumbnail's
// compression, the Exif prefix, the header rewrite and two seeks. It reads the picture
// bottom-up, as the converter hands it over. The thumbnail's box filter is measured on its
// own.
//
// Both write into an emptied file every time, as a conversion writes a new file: the writer
// takes a created, empty file and appends its main stream at the file's end, so a file only
// rewound would grow by a picture per iteration, and overwriting pages already in place
// would spare the library the fresh pages that every real file costs.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include <jpeglib.h>
#include <unistd.h>

#include "baselines.hpp"
#include "write/jpeg_writer.hpp"
#include "write/picture_rows.hpp"
#include "write/thumbnail.hpp"

namespace {

std::vector<uint8_t> header(int32_t width, int32_t height) {
  std::vector<uint8_t> h(83, 0);
  const uint8_t fields[] = {
      6, 15, 20, 1, 9, 5, 7, 0, uint8_t(width), uint8_t(width >> 8), uint8_t(height), uint8_t(height >> 8)};
  for (std::size_t i = 0; i < sizeof fields; ++i) h[i] = fields[i];
  h[44] = 1;
  h[46] = 1;
  h[47] = 5;
  return h;
}

// Empties the file for the next picture; no benchmark goes on with a file it cannot empty.
bool emptyFile(std::FILE* f) {
  std::rewind(f);
  return ftruncate(fileno(f), 0) == 0;
}

oz::PictureRows bottomUpRows(const oz::bench::Scene& s) {
  return oz::PictureRows::bottomUp(s.rgb.data(), s.width, s.height);
}

// Our base quantisation table (finer than the library's at the same quality, so more to
// code).
const unsigned int kOwnBaseTable[64] = {7,  7,  7,  9,  12, 16, 20, 26,  7,  7,  8,  10, 13, 17, 22,  28,
                                        7,  8,  11, 14, 17, 21, 26, 33,  9,  10, 14, 19, 23, 28, 34,  42,
                                        12, 13, 17, 23, 30, 38, 47, 57,  16, 17, 21, 28, 38, 50, 64,  80,
                                        20, 22, 26, 34, 47, 64, 85, 110, 26, 28, 33, 42, 57, 80, 110, 147};

// The library alone into a file at quality 90 with our base table.
void BM_JpegWriter_LibraryOwnTables(benchmark::State& state) {
  const oz::bench::Scene& s = oz::bench::sceneOf(state);
  std::FILE* f = std::tmpfile();
  for (auto _ : state) {
    if (!emptyFile(f)) {
      state.SkipWithError("cannot empty the file");
      break;
    }
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, f);
    cinfo.image_width = JDIMENSION(s.width);
    cinfo.image_height = JDIMENSION(s.height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_add_quant_table(&cinfo, 0, kOwnBaseTable, jpeg_quality_scaling(90), TRUE);
    jpeg_add_quant_table(&cinfo, 1, kOwnBaseTable, jpeg_quality_scaling(90), TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
      JSAMPROW row = const_cast<JSAMPLE*>(s.rgb.data() + std::size_t(cinfo.next_scanline) * std::size_t(s.width) * 3);
      jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::fflush(f);
  }
  std::fclose(f);
  oz::bench::countPixels(state, s);
}
BENCHMARK(BM_JpegWriter_LibraryOwnTables)->Apply(oz::bench::pictureSizes);

void BM_JpegWriter_WriteJpegFile(benchmark::State& state) {
  const oz::bench::Scene& s = oz::bench::sceneOf(state);
  std::FILE* f = std::tmpfile();
  std::vector<uint8_t> thumbnail(oz::kThumbnailBytes);
  oz::makeThumbnail(thumbnail.data(), bottomUpRows(s), 160, 120, s.width, s.height);
  const std::vector<uint8_t> h = header(s.width, s.height);
  for (auto _ : state) {
    if (!emptyFile(f)) {
      state.SkipWithError("cannot empty the file");
      break;
    }
    if (oz::writeJpegFile(f, bottomUpRows(s), s.width, s.height, thumbnail.data(), h.data(), 90) != 0)
      state.SkipWithError("writer failed");
  }
  std::fclose(f);
  oz::bench::countPixels(state, s);
}
BENCHMARK(BM_JpegWriter_WriteJpegFile)->Apply(oz::bench::pictureSizes);

void BM_JpegWriter_MakeThumbnail(benchmark::State& state) {
  const oz::bench::Scene& s = oz::bench::sceneOf(state);
  std::vector<uint8_t> thumbnail(oz::kThumbnailBytes);
  for (auto _ : state) {
    oz::makeThumbnail(thumbnail.data(), bottomUpRows(s), 160, 120, s.width, s.height);
    benchmark::DoNotOptimize(thumbnail.data());
  }
  oz::bench::countPixels(state, s);
}
BENCHMARK(BM_JpegWriter_MakeThumbnail)->Apply(oz::bench::pictureSizes);

}  // namespace
