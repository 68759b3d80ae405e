// The start of a JPEG file up to the thumbnail's own SOI: SOI, the APP1 segment head, the
// Exif identifier and the whole TIFF structure (make, model with the firmware version,
// capture date twice, pixel dimensions, the picture header as maker note, and IFD1, which
// points at the thumbnail). Two numbers are only known once the thumbnail is compressed:
// the APP1 length and the thumbnail length. They are written as 0 here and the writer
// fills them in at the offsets given in the layout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace oz {

// How the camera names itself, in the Exif header and in DNG files alike.
constexpr char kCameraMake[] = "TASKELL ORVEN COMPANY";
constexpr char kCameraModelName[] = "ORVEN ZENTRIX CAMERA";

// The model with the firmware version of header bytes 44-47: "ORVEN ZENTRIX CAMERA
// V1.0.0105" for 1, 0, 1, 5 (the last two numbers in two digits at least).
std::string cameraModel(const uint8_t* header);

// The capture time of the header in the Exif form YYYY:MM:DD HH:MM:SS (two digits at
// least for each number, every digit of a number from 100 on).
std::string captureDate(const uint8_t* header);

constexpr std::size_t kApp1LengthOffset = 4;  // big-endian, 2 bytes
constexpr std::size_t kTiffOffset = 12;       // TIFF offsets count from here

struct ExifLayout {
  std::size_t bytes = 0;                  // SOI up to the thumbnail's SOI, exclusive; 0: did not fit
  std::size_t thumbnailLengthOffset = 0;  // file offset of IFD1's JPEGInterchangeFormatLength value
};

// Writes the prefix into out[0, capacity). header: the 83-byte picture header; width and
// height: the picture's own (the pixel dimensions are doubled when the header's size flag
// is 1). Bytes past layout.bytes are left alone.
ExifLayout writeExifPrefix(uint8_t* out, std::size_t capacity, const uint8_t* header, int32_t width, int32_t height);

}  // namespace oz
