// The DNG file, little-endian throughout, in this order:
//   TIFF header | IFD0 (thumbnail) | raw IFD | Exif IFD | values too long for an entry |
//   thumbnail strip | raw strips
// Everything before the strips is built in memory first: its size follows from the tags
// alone, so the offsets of the other directories and of the strips are known before a
// byte is written, and the file is written front to back without seeking. The mosaic and
// the thumbnail go to the file straight from the caller's buffers.
//
// Each directory lists its entries by ascending tag, as TIFF requires; every value that
// does not fit an entry's four bytes starts on a word boundary.
#include "write/dng_writer.hpp"

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "ozcore/picture_header.hpp"
#include "ozimage.h"
#include "reconstruct/stages.hpp"
#include "write/dng_colour.hpp"
#include "write/exif_header.hpp"
#include "write/little_endian.hpp"
#include "write/thumbnail.hpp"
#include "write/tiff_types.hpp"

namespace oz {

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint64_t kMaxSites = uint64_t(1) << 26;
constexpr uint32_t kTiffHeaderBytes = 8;
// Rationals of the colour tags carry four decimal places, as precise as the matrices.
constexpr double kRationalDenominator = 10000.0;

namespace tag {
constexpr uint16_t kNewSubfileType = 254, kImageWidth = 256, kImageLength = 257, kBitsPerSample = 258;
constexpr uint16_t kCompression = 259, kPhotometric = 262, kMake = 271, kModel = 272, kStripOffsets = 273;
constexpr uint16_t kOrientation = 274, kSamplesPerPixel = 277, kRowsPerStrip = 278, kStripByteCounts = 279;
constexpr uint16_t kXResolution = 282, kYResolution = 283, kPlanarConfiguration = 284, kResolutionUnit = 296;
constexpr uint16_t kDateTime = 306, kSubIfds = 330, kCfaRepeatPatternDim = 33421, kCfaPattern = 33422;
constexpr uint16_t kExifIfd = 34665, kExifVersion = 36864, kDateTimeOriginal = 36867;
constexpr uint16_t kDngVersion = 50706, kDngBackwardVersion = 50707, kUniqueCameraModel = 50708;
constexpr uint16_t kCfaPlaneColor = 50710, kCfaLayout = 50711, kBlackLevel = 50714, kWhiteLevel = 50717;
constexpr uint16_t kDefaultCropOrigin = 50719, kDefaultCropSize = 50720, kColorMatrix1 = 50721;
constexpr uint16_t kAsShotNeutral = 50728, kDngPrivateData = 50740, kCalibrationIlluminant1 = 50778;
}  // namespace tag

constexpr uint32_t kPreviewSubfile = 1, kMainSubfile = 0;
constexpr uint16_t kUncompressed = 1, kRgb = 2, kColourFilterArray = 32803, kTopLeft = 1, kChunky = 1, kInches = 2;
constexpr uint16_t kRectangularCfa = 1;

// One directory: entries by tag, each with its value bytes in file order. Values of four
// bytes or fewer sit in the entry itself, left-justified; longer ones are placed in the
// value area when the directory is written.
class Directory {
 public:
  void add(uint16_t tag, TiffType type, uint32_t count, Bytes value) { entries_[tag] = Entry{type, count, value}; }

  void shorts(uint16_t tag, std::initializer_list<uint32_t> values) {
    Bytes b(values.size() * 2);
    std::size_t at = 0;
    for (uint32_t v : values) putLe16(&b[2 * at++], v);
    add(tag, kShort, uint32_t(values.size()), b);
  }
  void longs(uint16_t tag, const std::vector<uint32_t>& values) {
    Bytes b(values.size() * 4);
    for (std::size_t i = 0; i < values.size(); ++i) putLe32(&b[4 * i], values[i]);
    add(tag, kLong, uint32_t(values.size()), b);
  }
  void bytes(uint16_t tag, TiffType type, const void* data, std::size_t n) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    add(tag, type, uint32_t(n), Bytes(p, p + n));
  }
  void ascii(uint16_t tag, const std::string& text) { bytes(tag, kAscii, text.c_str(), text.size() + 1); }
  // Numerator and denominator pairs; signed ones are stored in two's complement.
  void rationals(uint16_t tag, TiffType type, const std::vector<int32_t>& numerators, uint32_t denominator) {
    Bytes b(numerators.size() * 8);
    for (std::size_t i = 0; i < numerators.size(); ++i) {
      putLe32(&b[8 * i], uint32_t(numerators[i]));
      putLe32(&b[8 * i + 4], denominator);
    }
    add(tag, type, uint32_t(numerators.size()), b);
  }

  uint32_t directoryBytes() const { return uint32_t(2 + 12 * entries_.size() + 4); }
  uint32_t valueBytes() const {
    uint32_t total = 0;
    for (const auto& [tag, entry] : entries_)
      if (entry.value.size() > 4) total += padded(entry.value.size());
    return total;
  }

  // Writes the directory at `at` and its long values from `valuesAt` on, which advances.
  void write(Bytes& out, uint32_t at, uint32_t& valuesAt, uint32_t nextDirectory) const {
    putLe16(&out[at], uint32_t(entries_.size()));
    uint32_t e = at + 2;
    for (const auto& [tag, entry] : entries_) {
      putLe16(&out[e], tag);
      putLe16(&out[e + 2], entry.type);
      putLe32(&out[e + 4], entry.count);
      if (entry.value.size() <= 4) {
        std::memcpy(&out[e + 8], entry.value.data(), entry.value.size());
      } else {
        putLe32(&out[e + 8], valuesAt);
        std::memcpy(&out[valuesAt], entry.value.data(), entry.value.size());
        valuesAt += padded(entry.value.size());
      }
      e += 12;
    }
    putLe32(&out[e], nextDirectory);
  }

 private:
  struct Entry {
    TiffType type;
    uint32_t count;
    Bytes value;
  };
  static uint32_t padded(std::size_t n) { return uint32_t(n + (n & 1)); }

  std::map<uint16_t, Entry> entries_;
};

std::vector<int32_t> toRationalNumerators(const double* values, std::size_t n) {
  std::vector<int32_t> numerators(n);
  for (std::size_t i = 0; i < n; ++i) numerators[i] = int32_t(std::lround(values[i] * kRationalDenominator));
  return numerators;
}

struct RawStrips {
  uint32_t rowsPerStrip;
  std::vector<uint32_t> byteCounts;
};

RawStrips rawStrips(uint32_t width, uint32_t height) {
  RawStrips s;
  s.rowsPerStrip = kDngStripBytes / width;
  if (s.rowsPerStrip == 0) s.rowsPerStrip = 1;
  if (s.rowsPerStrip > height) s.rowsPerStrip = height;
  for (uint32_t row = 0; row < height; row += s.rowsPerStrip) {
    const uint32_t rows = height - row < s.rowsPerStrip ? height - row : s.rowsPerStrip;
    s.byteCounts.push_back(rows * width);
  }
  return s;
}

// Offsets are filled in once the layout is known; the entries that hold them are added
// now with their final counts, so that no size changes later.
void describePreview(Directory& d, const uint8_t* header) {
  const uint32_t w = uint32_t(kThumbnailWidth), h = uint32_t(kThumbnailHeight);
  d.longs(tag::kNewSubfileType, {kPreviewSubfile});
  d.longs(tag::kImageWidth, {w});
  d.longs(tag::kImageLength, {h});
  d.shorts(tag::kBitsPerSample, {8, 8, 8});
  d.shorts(tag::kCompression, {kUncompressed});
  d.shorts(tag::kPhotometric, {kRgb});
  d.ascii(tag::kMake, kCameraMake);
  d.ascii(tag::kModel, cameraModel(header));
  d.longs(tag::kStripOffsets, {0});
  d.shorts(tag::kOrientation, {kTopLeft});
  d.shorts(tag::kSamplesPerPixel, {3});
  d.longs(tag::kRowsPerStrip, {h});
  d.longs(tag::kStripByteCounts, {uint32_t(kThumbnailBytes)});
  d.rationals(tag::kXResolution, kRational, {72}, 1);
  d.rationals(tag::kYResolution, kRational, {72}, 1);
  d.shorts(tag::kPlanarConfiguration, {kChunky});
  d.shorts(tag::kResolutionUnit, {kInches});
  d.ascii(tag::kDateTime, captureDate(header));
  d.longs(tag::kSubIfds, {0});
  d.longs(tag::kExifIfd, {0});

  const uint8_t version[4] = {1, 4, 0, 0}, backward[4] = {1, 1, 0, 0};
  d.bytes(tag::kDngVersion, kByte, version, 4);
  d.bytes(tag::kDngBackwardVersion, kByte, backward, 4);
  // Without the firmware version: one profile serves the model whatever its firmware.
  d.ascii(tag::kUniqueCameraModel, std::string(kCameraMake) + " " + kCameraModelName);

  // The reconstruction reads the capture mode from the same byte, with the same default.
  const DngColour colour = dngColourFor(ifn_colour_matrix_for_mode(header[header_offset::kCaptureMode]));
  d.rationals(tag::kColorMatrix1, kSignedRational, toRationalNumerators(colour.colorMatrix, 9),
              uint32_t(kRationalDenominator));
  d.rationals(tag::kAsShotNeutral, kRational, toRationalNumerators(colour.asShotNeutral, 3),
              uint32_t(kRationalDenominator));
  d.shorts(tag::kCalibrationIlluminant1, {kCalibrationIlluminantD65});

  Bytes privateData(kCameraMake, kCameraMake + sizeof kCameraMake);
  privateData.insert(privateData.end(), header, header + kHeaderSize);
  d.bytes(tag::kDngPrivateData, kByte, privateData.data(), privateData.size());
}

void describeRaw(Directory& d, uint32_t width, uint32_t height, const RawStrips& strips) {
  d.longs(tag::kNewSubfileType, {kMainSubfile});
  d.longs(tag::kImageWidth, {width});
  d.longs(tag::kImageLength, {height});
  d.shorts(tag::kBitsPerSample, {8});
  d.shorts(tag::kCompression, {kUncompressed});
  d.shorts(tag::kPhotometric, {kColourFilterArray});
  d.longs(tag::kStripOffsets, std::vector<uint32_t>(strips.byteCounts.size(), 0));
  d.shorts(tag::kSamplesPerPixel, {1});
  d.longs(tag::kRowsPerStrip, {strips.rowsPerStrip});
  d.longs(tag::kStripByteCounts, strips.byteCounts);
  d.shorts(tag::kPlanarConfiguration, {kChunky});
  d.shorts(tag::kCfaRepeatPatternDim, {2, 2});
  d.bytes(tag::kCfaPattern, kByte, kDecoderCfaPattern, 4);
  const uint8_t planeColours[3] = {0, 1, 2};
  d.bytes(tag::kCfaPlaneColor, kByte, planeColours, 3);
  d.shorts(tag::kCfaLayout, {kRectangularCfa});
  d.shorts(tag::kBlackLevel, {0});
  d.shorts(tag::kWhiteLevel, {255});
  // The whole mosaic, the size of our JPEG pictures.
  d.longs(tag::kDefaultCropOrigin, {0, 0});
  d.longs(tag::kDefaultCropSize, {width, height});
}

void describeExif(Directory& d, const uint8_t* header) {
  d.bytes(tag::kExifVersion, kUndefined, "0230", 4);
  d.ascii(tag::kDateTimeOriginal, captureDate(header));
}

bool writeAll(std::FILE* file, const void* data, std::size_t bytes) {
  return std::fwrite(data, 1, bytes, file) == bytes && !std::ferror(file);
}

}  // namespace

int32_t writeDngFile(std::FILE* file, const uint8_t* mosaic, int32_t width, int32_t height, const uint8_t* thumbnail,
                     const uint8_t* header) {
  if (file == nullptr || mosaic == nullptr || thumbnail == nullptr || header == nullptr) return OZIMAGE_WRITE_FAILED;
  if (width < 1 || height < 1 || width > 0xFFFF || height > 0xFFFF || uint64_t(width) * uint64_t(height) > kMaxSites)
    return OZIMAGE_WRITE_FAILED;
  const uint32_t w = uint32_t(width), h = uint32_t(height);
  const RawStrips strips = rawStrips(w, h);

  Directory preview, raw, exif;
  describePreview(preview, header);
  describeRaw(raw, w, h, strips);
  describeExif(exif, header);

  const uint32_t previewAt = kTiffHeaderBytes;
  const uint32_t rawAt = previewAt + preview.directoryBytes();
  const uint32_t exifAt = rawAt + raw.directoryBytes();
  const uint32_t valuesAt = exifAt + exif.directoryBytes();
  const uint32_t thumbnailAt = valuesAt + preview.valueBytes() + raw.valueBytes() + exif.valueBytes();
  const uint32_t rawDataAt = thumbnailAt + uint32_t(kThumbnailBytes);

  preview.longs(tag::kStripOffsets, {thumbnailAt});
  preview.longs(tag::kSubIfds, {rawAt});
  preview.longs(tag::kExifIfd, {exifAt});
  std::vector<uint32_t> stripOffsets;
  uint32_t stripAt = rawDataAt;
  for (uint32_t bytes : strips.byteCounts) {
    stripOffsets.push_back(stripAt);
    stripAt += bytes;
  }
  raw.longs(tag::kStripOffsets, stripOffsets);

  Bytes lead(thumbnailAt, 0);
  const uint8_t tiffHeader[kTiffHeaderBytes] = {'I', 'I', 42, 0, uint8_t(previewAt), 0, 0, 0};
  std::memcpy(lead.data(), tiffHeader, sizeof tiffHeader);
  uint32_t valueAt = valuesAt;
  preview.write(lead, previewAt, valueAt, 0);
  raw.write(lead, rawAt, valueAt, 0);
  exif.write(lead, exifAt, valueAt, 0);

  const bool written = writeAll(file, lead.data(), lead.size()) && writeAll(file, thumbnail, kThumbnailBytes) &&
                       writeAll(file, mosaic, std::size_t(w) * h);
  return written ? OZIMAGE_OK : OZIMAGE_WRITE_FAILED;
}

}  // namespace oz
