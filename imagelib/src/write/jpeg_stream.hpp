// The destination through which the JPEG library's output reaches the file: one
// 4096-byte buffer, flushed with fwrite. On the first flush of each compression pass it
// rewrites the library's headers into the form our files carry: the DQT segments that
// follow each other become one segment holding every table, and so do the DHT segments;
// the library's SOI is kept or dropped as the pass asks. Everything after SOS goes out as
// the library wrote it.
//
// The writer may place bytes of its own at the start of the buffer before a pass begins
// (the Exif prefix); they go out ahead of the library's output, untouched.
//
// The last pass flushes the file at its end, so that a full disk shows as a failed write
// and not as a failure of whatever repositions the file next; an earlier pass leaves its
// bytes to the file's buffer, where the next pass's join them.
//
// A failed fwrite or fflush stops the library with JERR_FILE_WRITE. Headers that cannot be
// rewritten (never for the settings we use) stop it with `failure` set to 12.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include <jpeglib.h>

namespace oz {

constexpr std::size_t kStreamBufferBytes = 4096;
constexpr std::size_t kMaxLeadBytes = kStreamBufferBytes / 2;

struct JpegFileStream {
  jpeg_destination_mgr manager;  // first member: the library's pointer to it is ours
  std::FILE* file;
  std::size_t leadBytes;  // writer's bytes at the start of the buffer this pass
  bool keepSoi;           // whether the library's SOI goes into the file
  bool flushAtEnd;        // the pass ends with fflush
  bool headersMerged;     // the first flush of this pass has happened
  uint64_t passBytes;     // written to the file since the current pass began
  int32_t failure;        // non-zero: the result to report instead of the library's error
  uint8_t buffer[kStreamBufferBytes];
};

// Makes `stream` the destination of `cinfo`, writing to `file`.
void attachFileStream(j_compress_ptr cinfo, JpegFileStream* stream, std::FILE* file);

// Sets up the next pass; call before jpeg_start_compress, after putting `leadBytes` at the
// start of stream->buffer. At most kMaxLeadBytes, so that the library's headers still fit
// behind them.
void prepareFileStreamPass(JpegFileStream* stream, std::size_t leadBytes, bool keepSoi, bool flushAtEnd);

}  // namespace oz
