// Drives one converter through open, chunks and interpolate with arbitrary headers and
// data, and through close for some inputs, writing into a scratch folder.
//
// Input layout: 83 header bytes, one byte choosing the output type and whether to write a
// file, one byte giving the chunk size, then the compressed data. Width and height are
// folded into 1..320 so that each run stays fast; everything else is taken as it comes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "ozcore/picture_header.hpp"
#include "ozimage.h"
#include "ozimage/picture_converter.hpp"

namespace {

const std::string& scratchFolder() {
  static const std::string folder = [] {
    char pattern[] = "/tmp/ozfuzz-XXXXXX";
    const char* made = ::mkdtemp(pattern);
    return std::string(made ? made : "/tmp") + "/";
  }();
  return folder;
}

uint16_t fold(uint16_t v) { return uint16_t(v % 320 + 1); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  if (size < OZIMAGE_HEADER_SIZE + 2) return 0;
  uint8_t header[OZIMAGE_HEADER_SIZE];
  std::memcpy(header, input, sizeof header);
  const uint16_t width = fold(uint16_t(header[8] | header[9] << 8));
  const uint16_t height = fold(uint16_t(header[10] | header[11] << 8));
  header[8] = uint8_t(width);
  header[9] = uint8_t(width >> 8);
  header[10] = uint8_t(height);
  header[11] = uint8_t(height >> 8);

  const uint8_t selector = input[OZIMAGE_HEADER_SIZE];
  static const uint32_t kTypes[] = {OZIMAGE_TYPE_BMP,   OZIMAGE_TYPE_JPEG, OZIMAGE_TYPE_BMPF,
                                    OZIMAGE_TYPE_JPEG4, OZIMAGE_TYPE_PICT, 1};
  const uint32_t type = kTypes[selector % 6];
  const bool writeFile = (selector & 0x80) != 0;
  const std::size_t chunk = std::size_t(input[OZIMAGE_HEADER_SIZE + 1]) + 1;
  const uint8_t* data = input + OZIMAGE_HEADER_SIZE + 2;
  const std::size_t dataSize = size - OZIMAGE_HEADER_SIZE - 2;

  oz::PictureConverter converter;
  if (converter.open("fuzz.jpg", scratchFolder().c_str(), type, header) != OZIMAGE_OK) return 0;
  int32_t result = OZIMAGE_OK;
  for (std::size_t at = 0; at < dataSize && result == OZIMAGE_OK; at += chunk)
    result = converter.addChunk(data + at, uint32_t(std::min(chunk, dataSize - at)));
  if (result != OZIMAGE_OK) return 0;

  // Whatever the data, the total announced by the header decides: pad or cut to it so the
  // decoder and the reconstruction run on most inputs.
  const oz::SegmentLengths lengths = oz::segmentLengths(header);
  if (lengths.total() > 4u << 20) return 0;
  std::vector<uint8_t> rest;
  const uint64_t received = std::min<uint64_t>(dataSize, lengths.total());
  if (received < lengths.total()) rest.assign(std::size_t(lengths.total() - received), 0x5A);

  if (writeFile) {
    result = converter.close(rest.data(), uint32_t(rest.size()));
    if (result == OZIMAGE_OK || result == OZIMAGE_CANNOT_STAMP) ::unlink(converter.workingPath().c_str());
  } else {
    converter.interpolate(rest.data(), uint32_t(rest.size()));
  }
  return 0;
}
