// File destination for the JPEG library with the header rewrite of our file layout.
// The library writes its whole header (SOI, DQT..., SOF0, DHT..., SOS, about 600 bytes)
// before any entropy-coded data, so it always lies complete in the buffer at the first
// flush of a pass; the rewrite only removes bytes, so it is done in place.
//
// The callbacks run inside the library and may leave through its error handler
// (longjmp): they hold nothing that needs destroying.
#include "write/jpeg_stream.hpp"

#include <cstring>

#include <jerror.h>

#include "ozimage.h"

namespace oz {

namespace {

constexpr uint8_t kMarker = 0xFF;
constexpr uint8_t kSoi = 0xD8;
constexpr uint8_t kDqt = 0xDB;
constexpr uint8_t kDht = 0xC4;
constexpr uint8_t kSos = 0xDA;
constexpr std::size_t kMaxHeaderSegments = 16;
constexpr std::size_t kMaxSegmentLength = 0xFFFF;

uint32_t readBe16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }

struct Segment {
  uint8_t code;
  std::size_t start;  // of its marker
  std::size_t bytes;  // marker, length field and payload
};

// Rewrites data[lead, size): the library's SOI and header segments up to SOS, then
// whatever follows. Runs of DQT or DHT segments become one segment each. Returns the
// number of bytes in data[0, ...) after the rewrite, or 0 when the headers are not
// complete in the buffer or not in the library's form.
std::size_t mergeTableSegments(uint8_t* data, std::size_t size, std::size_t lead, bool keepSoi) {
  if (size - lead < 2 || data[lead] != kMarker || data[lead + 1] != kSoi) return 0;
  Segment segments[kMaxHeaderSegments];
  std::size_t count = 0;
  std::size_t in = lead + 2;
  for (;;) {
    if (count == kMaxHeaderSegments || size - in < 4 || data[in] != kMarker) return 0;
    const std::size_t length = readBe16(data + in + 2);
    if (length < 2 || size - in - 2 < length) return 0;
    segments[count++] = Segment{data[in + 1], in, 2 + length};
    in += 2 + length;
    if (segments[count - 1].code == kSos) break;
  }

  // Every piece moves towards the start or stays, and a merged segment's new marker and
  // length take the place of its first segment's, so nothing is overwritten before it
  // has been moved.
  std::size_t out = keepSoi ? lead + 2 : lead;
  for (std::size_t k = 0; k < count;) {
    const uint8_t code = segments[k].code;
    std::size_t end = k + 1;
    if (code == kDqt || code == kDht) {
      while (end < count && segments[end].code == code) ++end;
    }
    if (end - k == 1) {
      std::memmove(data + out, data + segments[k].start, segments[k].bytes);
      out += segments[k].bytes;
    } else {
      std::size_t payload = 0;
      for (std::size_t s = k; s < end; ++s) payload += segments[s].bytes - 4;
      if (payload + 2 > kMaxSegmentLength) return 0;
      data[out] = kMarker;
      data[out + 1] = code;
      data[out + 2] = uint8_t((payload + 2) >> 8);
      data[out + 3] = uint8_t(payload + 2);
      out += 4;
      for (std::size_t s = k; s < end; ++s) {
        std::memmove(data + out, data + segments[s].start + 4, segments[s].bytes - 4);
        out += segments[s].bytes - 4;
      }
    }
    k = end;
  }
  std::memmove(data + out, data + in, size - in);
  return out + (size - in);
}

JpegFileStream* streamOf(j_compress_ptr cinfo) { return reinterpret_cast<JpegFileStream*>(cinfo->dest); }

void writeBuffer(j_compress_ptr cinfo, std::size_t filled) {
  JpegFileStream* s = streamOf(cinfo);
  std::size_t bytes = filled;
  if (!s->headersMerged) {
    s->headersMerged = true;
    bytes = mergeTableSegments(s->buffer, filled, s->leadBytes, s->keepSoi);
    if (bytes == 0) {
      s->failure = OZIMAGE_WRITE_FAILED;
      ERREXIT(cinfo, JERR_FILE_WRITE);
    }
  }
  if (std::fwrite(s->buffer, 1, bytes, s->file) != bytes) ERREXIT(cinfo, JERR_FILE_WRITE);
  s->passBytes += bytes;
}

void initDestination(j_compress_ptr cinfo) {
  JpegFileStream* s = streamOf(cinfo);
  s->headersMerged = false;
  s->passBytes = 0;
  s->manager.next_output_byte = s->buffer + s->leadBytes;
  s->manager.free_in_buffer = kStreamBufferBytes - s->leadBytes;
}

boolean emptyOutputBuffer(j_compress_ptr cinfo) {
  JpegFileStream* s = streamOf(cinfo);
  writeBuffer(cinfo, kStreamBufferBytes);
  s->manager.next_output_byte = s->buffer;
  s->manager.free_in_buffer = kStreamBufferBytes;
  return TRUE;
}

void termDestination(j_compress_ptr cinfo) {
  JpegFileStream* s = streamOf(cinfo);
  writeBuffer(cinfo, kStreamBufferBytes - s->manager.free_in_buffer);
  if (s->flushAtEnd && (std::fflush(s->file) != 0 || std::ferror(s->file))) ERREXIT(cinfo, JERR_FILE_WRITE);
}

}  // namespace

void attachFileStream(j_compress_ptr cinfo, JpegFileStream* stream, std::FILE* file) {
  stream->manager.init_destination = initDestination;
  stream->manager.empty_output_buffer = emptyOutputBuffer;
  stream->manager.term_destination = termDestination;
  stream->file = file;
  stream->failure = 0;
  prepareFileStreamPass(stream, 0, true, true);
  cinfo->dest = &stream->manager;
}

void prepareFileStreamPass(JpegFileStream* stream, std::size_t leadBytes, bool keepSoi, bool flushAtEnd) {
  stream->leadBytes = leadBytes;
  stream->keepSoi = keepSoi;
  stream->flushAtEnd = flushAtEnd;
  stream->headersMerged = false;
  stream->passBytes = 0;
}

}  // namespace oz
