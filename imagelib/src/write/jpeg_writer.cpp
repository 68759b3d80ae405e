// The JPEG file in two compression passes through one compressor and one file stream.
// Pass 1 writes SOI, the Exif prefix and the thumbnail's complete stream, which closes the
// APP1 segment; pass 2 appends the main picture's stream without its SOI. The APP1 length
// and the thumbnail length are filled in by seeking back after pass 2, so that the file
// goes out front to back in whole buffers: filled in between the passes, the seek would
// flush the first pass on its own and start every later write of the file part way into
// a block, which made writing a new file about a quarter slower.
//
// The library's fatal errors come back here by longjmp to the one function that calls
// the library; it and every callback on the way hold no object with a destructor. The
// library never prints: its messages are dropped, its first warning during pass 1 is
// kept as the result.
//
// Results: 0; 7 a seek failed; 12 a filled-in length could not be written, or the APP1
// segment would exceed 65535 bytes; 0x100 + n the library stopped with error n (a failed
// flush of the stream is 0x100 + JERR_FILE_WRITE); n the library warned with message n.
#include "write/jpeg_writer.hpp"

#include <csetjmp>

#include <jpeglib.h>

#include "ozimage.h"
#include "write/exif_header.hpp"
#include "write/jpeg_stream.hpp"
#include "write/thumbnail.hpp"

namespace oz {

namespace {

// Natural order; scaled by the quality for both the luminance and the chrominance table.
const unsigned int kBaseQuantTable[DCTSIZE2] = {
    7,  7,  7,  9,  12, 16, 20,  26,   //
    7,  7,  8,  10, 13, 17, 22,  28,   //
    7,  8,  11, 14, 17, 21, 26,  33,   //
    9,  10, 14, 19, 23, 28, 34,  42,   //
    12, 13, 17, 23, 30, 38, 47,  57,   //
    16, 17, 21, 28, 38, 50, 64,  80,   //
    20, 22, 26, 34, 47, 64, 85,  110,  //
    26, 28, 33, 42, 57, 80, 110, 147,
};

constexpr std::size_t kMaxApp1Length = 0xFFFF;
constexpr int kRowsPerCall = 16;

struct ErrorHandler {
  jpeg_error_mgr manager;  // first member: the library's pointer to it is ours
  std::jmp_buf exit;
  int firstWarning;
};

// Everything the library touches, in one block that the caller of compressFile owns.
struct Compression {
  jpeg_compress_struct cinfo;
  ErrorHandler errors;
  JpegFileStream stream;
};

void onFatalError(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<ErrorHandler*>(cinfo->err)->exit, 1); }

void onMessage(j_common_ptr cinfo, int level) {
  ErrorHandler* e = reinterpret_cast<ErrorHandler*>(cinfo->err);
  if (level >= 0) return;  // trace output
  ++e->manager.num_warnings;
  if (e->firstWarning == 0) e->firstWarning = e->manager.msg_code;
}

void dropMessage(j_common_ptr) {}

// One pass: the same settings for the thumbnail and the main picture. The library takes
// each call's rows through their own pointers, so they may lie in memory in any order.
void compressPicture(j_compress_ptr cinfo, const PictureRows& picture, int32_t width, int32_t height, int quality) {
  // A size the library cannot take becomes 0, which it refuses with its own error.
  cinfo->image_width = JDIMENSION(width > 0 ? width : 0);
  cinfo->image_height = JDIMENSION(height > 0 ? height : 0);
  cinfo->input_components = 3;
  cinfo->in_color_space = JCS_RGB;
  // Defaults: YCbCr with luma sampled 2 x 2 and chroma 1 x 1, component ids 1, 2, 3,
  // quantisation tables 0, 1, 1, the standard Huffman tables.
  jpeg_set_defaults(cinfo);
  const int scale = jpeg_quality_scaling(quality);
  jpeg_add_quant_table(cinfo, 0, kBaseQuantTable, scale, TRUE);
  jpeg_add_quant_table(cinfo, 1, kBaseQuantTable, scale, TRUE);
  cinfo->dct_method = JDCT_ISLOW;
  cinfo->optimize_coding = FALSE;
  cinfo->restart_interval = 0;
  cinfo->restart_in_rows = 0;
  cinfo->smoothing_factor = 0;
  cinfo->write_JFIF_header = FALSE;
  cinfo->write_Adobe_marker = FALSE;
  jpeg_start_compress(cinfo, TRUE);

  JSAMPROW rows[kRowsPerCall];
  while (cinfo->next_scanline < cinfo->image_height) {
    const JDIMENSION first = cinfo->next_scanline;
    JDIMENSION count = cinfo->image_height - first;
    if (count > JDIMENSION(kRowsPerCall)) count = kRowsPerCall;
    // The library only reads the rows it is given.
    for (JDIMENSION k = 0; k < count; ++k) rows[k] = const_cast<JSAMPLE*>(picture.row(first + std::size_t(k)));
    jpeg_write_scanlines(cinfo, rows, count);
  }
  jpeg_finish_compress(cinfo);
}

bool seekTo(std::FILE* file, long offset) { return std::fseek(file, offset, SEEK_SET) == 0; }

bool writeNow(std::FILE* file, const uint8_t* bytes, std::size_t n) {
  return std::fwrite(bytes, 1, n, file) == n && std::fflush(file) == 0 && !std::ferror(file);
}

bool app1Fits(uint64_t passBytes) { return passBytes - kApp1LengthOffset <= kMaxApp1Length; }

// Pass 1 wrote `passBytes` bytes from `start`, which app1Fits.
int32_t fillInLengths(std::FILE* file, long start, uint64_t passBytes, const ExifLayout& layout) {
  const uint64_t app1 = passBytes - kApp1LengthOffset;
  const uint64_t thumbnail = passBytes - layout.bytes;
  const uint8_t app1Field[2] = {uint8_t(app1 >> 8), uint8_t(app1)};
  // The high half of the thumbnail's LONG stays 0: it is shorter than the APP1 segment.
  const uint8_t thumbnailField[2] = {uint8_t(thumbnail), uint8_t(thumbnail >> 8)};

  if (!seekTo(file, start + long(kApp1LengthOffset))) return OZIMAGE_CANNOT_SEEK;
  if (!writeNow(file, app1Field, sizeof app1Field)) return OZIMAGE_WRITE_FAILED;
  if (!seekTo(file, start + long(layout.thumbnailLengthOffset))) return OZIMAGE_CANNOT_SEEK;
  if (!writeNow(file, thumbnailField, sizeof thumbnailField)) return OZIMAGE_WRITE_FAILED;
  if (std::fseek(file, 0, SEEK_END) != 0) return OZIMAGE_CANNOT_SEEK;
  return OZIMAGE_OK;
}

struct Job {
  std::FILE* file;
  long start;
  PictureRows picture;
  int32_t width, height;
  const uint8_t* thumbnail;
  const uint8_t* header;
  int quality;
};

// Runs both passes. Nothing in this frame has a destructor, and `c` and `job` do not
// change after setjmp, so the library may leave through longjmp at any point.
int32_t compressFile(Compression* c, const Job* job) {
  if (setjmp(c->errors.exit) != 0) {
    jpeg_destroy_compress(&c->cinfo);
    return c->stream.failure != 0 ? c->stream.failure : OZIMAGE_JPEG_ERROR_BASE + c->errors.manager.msg_code;
  }
  jpeg_create_compress(&c->cinfo);
  attachFileStream(&c->cinfo, &c->stream, job->file);

  const ExifLayout layout = writeExifPrefix(c->stream.buffer, kMaxLeadBytes, job->header, job->width, job->height);
  if (layout.bytes == 0) {
    jpeg_destroy_compress(&c->cinfo);
    return OZIMAGE_WRITE_FAILED;
  }
  prepareFileStreamPass(&c->stream, layout.bytes, true, false);
  compressPicture(&c->cinfo, PictureRows::topDown(job->thumbnail, kThumbnailWidth), kThumbnailWidth, kThumbnailHeight,
                  job->quality);

  int32_t result = c->errors.firstWarning;
  const uint64_t thumbnailPassBytes = c->stream.passBytes;
  if (result == OZIMAGE_OK && !app1Fits(thumbnailPassBytes)) result = OZIMAGE_WRITE_FAILED;
  if (result == OZIMAGE_OK) {
    prepareFileStreamPass(&c->stream, 0, false, true);
    compressPicture(&c->cinfo, job->picture, job->width, job->height, job->quality);
    result = fillInLengths(job->file, job->start, thumbnailPassBytes, layout);
  }
  jpeg_destroy_compress(&c->cinfo);
  return result;
}

}  // namespace

int32_t writeJpegFile(std::FILE* file, const PictureRows& picture, int32_t width, int32_t height,
                      const uint8_t* thumbnail, const uint8_t* header, int quality) {
  if (file == nullptr || !picture.valid() || thumbnail == nullptr || header == nullptr) return OZIMAGE_WRITE_FAILED;
  // Offsets count from where the file stands, which is its start for a new file.
  const long start = std::ftell(file);
  if (start < 0) return OZIMAGE_CANNOT_SEEK;

  Compression c{};
  c.cinfo.err = jpeg_std_error(&c.errors.manager);
  c.errors.manager.error_exit = onFatalError;
  c.errors.manager.emit_message = onMessage;
  c.errors.manager.output_message = dropMessage;
  const Job job{file, start, picture, width, height, thumbnail, header, quality};
  return compressFile(&c, &job);
}

}  // namespace oz
