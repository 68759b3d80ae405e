// The DNG file as a TIFF reader walks it, read with a parser of the test's own: every
// directory's entries with their types and counts, every value and strip inside the file
// and apart from each other, the raw strips holding the mosaic row for row and nothing
// else, the preview and the private data; the colour tags checked against what they
// stand for (XYZ to camera under D65, the inverse of the mode's matrix through sRGB); and
// the converter writing the decoder's mosaic with the JPEG file's thumbnail.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "convert_picture.hpp"
#include "decode/raw_decoder.hpp"
#include "mosaic_encoder.hpp"
#include "ozimage.h"
#include "ozimage/picture_converter.hpp"
#include "random_bytes.hpp"
#include "reconstruct/stages.hpp"
#include "synthetic_photo.hpp"
#include "test_support.hpp"
#include "write/dng_writer.hpp"
#include "write/thumbnail.hpp"
#include "ztx_file.hpp"

namespace {

using Bytes = std::vector<uint8_t>;
using oz::test::TempDir;

uint32_t le16(const Bytes& b, std::size_t at) { return uint32_t(b.at(at)) | uint32_t(b.at(at + 1)) << 8; }
uint32_t le32(const Bytes& b, std::size_t at) { return le16(b, at) | le16(b, at + 2) << 16; }

std::size_t typeBytes(uint32_t type) {
  switch (type) {
    case 1:
    case 2:
    case 7: return 1;  // BYTE, ASCII, UNDEFINED
    case 3: return 2;  // SHORT
    case 4: return 4;  // LONG
    case 5:
    case 10: return 8;  // RATIONAL, SRATIONAL
    default: return 0;
  }
}

struct Entry {
  uint32_t type = 0, count = 0;
  std::size_t valueAt = 0;  // file offset of the value bytes
  std::size_t bytes = 0;
};

struct Directory {
  std::map<uint32_t, Entry> entries;
  uint32_t next = 0;
};

// A region of the file that a directory, a value or a strip takes.
struct Region {
  std::size_t at, bytes;
  std::string what;
};

class TiffFile {
 public:
  explicit TiffFile(Bytes bytes) : file(std::move(bytes)) {}

  // Reads the directory at `at`, with every value checked to lie inside the file.
  Directory directory(std::size_t at, const std::string& name) {
    Directory d;
    EXPECT_EQ(at % 2, 0u) << name;
    const std::size_t n = le16(file, at);
    const std::size_t size = 2 + 12 * n + 4;
    EXPECT_LE(at + size, file.size()) << name;
    if (at + size > file.size()) return d;
    regions.push_back({at, size, name});
    uint32_t previousTag = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t e = at + 2 + 12 * i;
      const uint32_t tagNumber = le16(file, e);
      EXPECT_GT(tagNumber, previousTag) << name << ": tags must ascend";
      previousTag = tagNumber;
      Entry entry;
      entry.type = le16(file, e + 2);
      entry.count = le32(file, e + 4);
      entry.bytes = typeBytes(entry.type) * entry.count;
      EXPECT_GT(entry.bytes, 0u) << name << " tag " << tagNumber;
      if (entry.bytes <= 4) {
        entry.valueAt = e + 8;
      } else {
        entry.valueAt = le32(file, e + 8);
        EXPECT_EQ(entry.valueAt % 2, 0u) << name << " tag " << tagNumber;
        EXPECT_LE(entry.valueAt + entry.bytes, file.size()) << name << " tag " << tagNumber;
        if (entry.valueAt + entry.bytes > file.size()) continue;
        regions.push_back({entry.valueAt, entry.bytes, name + " tag " + std::to_string(tagNumber)});
      }
      d.entries[tagNumber] = entry;
    }
    d.next = le32(file, at + 2 + 12 * n);
    return d;
  }

  // One number of an entry's value: SHORT, LONG or BYTE.
  uint32_t number(const Directory& d, uint32_t tag, std::size_t index = 0) const {
    const Entry& e = d.entries.at(tag);
    const std::size_t at = e.valueAt + index * typeBytes(e.type);
    return e.type == 3 ? le16(file, at) : e.type == 4 ? le32(file, at) : file.at(at);
  }
  double rational(const Directory& d, uint32_t tag, std::size_t index) const {
    const Entry& e = d.entries.at(tag);
    const uint32_t numerator = le32(file, e.valueAt + 8 * index), denominator = le32(file, e.valueAt + 8 * index + 4);
    const double n = e.type == 10 ? double(int32_t(numerator)) : double(numerator);
    return n / double(denominator);
  }
  Bytes value(const Directory& d, uint32_t tag) const {
    const Entry& e = d.entries.at(tag);
    return Bytes(file.begin() + long(e.valueAt), file.begin() + long(e.valueAt + e.bytes));
  }
  std::string text(const Directory& d, uint32_t tag) const {
    const Bytes v = value(d, tag);
    EXPECT_EQ(v.back(), 0) << "tag " << tag << " ends with its zero byte";
    return std::string(v.begin(), v.end() - 1);
  }

  Bytes file;
  std::vector<Region> regions;
};

// Tag, type, count (0: checked by the test itself), for each directory.
struct Expected {
  uint32_t tag, type, count;
};

const Expected kPreviewEntries[] = {
    {254, 4, 1},    {256, 4, 1},
    {257, 4, 1},    {258, 3, 3},
    {259, 3, 1},    {262, 3, 1},
    {271, 2, 22},   {272, 2, 0},
    {273, 4, 1},    {274, 3, 1},
    {277, 3, 1},    {278, 4, 1},
    {279, 4, 1},    {282, 5, 1},
    {283, 5, 1},    {284, 3, 1},
    {296, 3, 1},    {306, 2, 20},
    {330, 4, 1},    {34665, 4, 1},
    {50706, 1, 4},  {50707, 1, 4},
    {50708, 2, 43}, {50721, 10, 9},
    {50728, 5, 3},  {50740, 1, 22 + OZIMAGE_HEADER_SIZE},
    {50778, 3, 1},
};
const Expected kRawEntries[] = {
    {254, 4, 1},   {256, 4, 1},   {257, 4, 1},   {258, 3, 1},   {259, 3, 1},   {262, 3, 1},   {273, 4, 0},
    {277, 3, 1},   {278, 4, 1},   {279, 4, 0},   {284, 3, 1},   {33421, 3, 2}, {33422, 1, 4}, {50710, 1, 3},
    {50711, 3, 1}, {50714, 3, 1}, {50717, 3, 1}, {50719, 4, 2}, {50720, 4, 2},
};
const Expected kExifEntries[] = {{36864, 7, 4}, {36867, 2, 20}};

template <std::size_t N>
void expectEntries(const Directory& d, const Expected (&expected)[N], const std::string& name) {
  EXPECT_EQ(d.entries.size(), N) << name;
  for (const Expected& e : expected) {
    auto it = d.entries.find(e.tag);
    if (it == d.entries.end()) {
      ADD_FAILURE() << name << ": no tag " << e.tag;
      continue;
    }
    EXPECT_EQ(it->second.type, e.type) << name << " tag " << e.tag;
    if (e.count != 0) {
      EXPECT_EQ(it->second.count, e.count) << name << " tag " << e.tag;
    }
  }
}

Bytes headerFor(uint16_t width, uint16_t height, uint8_t mode) {
  Bytes h = oz::test::randomBytes(OZIMAGE_HEADER_SIZE, width + 7u * height + mode);
  const uint8_t captureTime[7] = {6, 15, 20, 1, 9, 5, 7};  // 2001-06-15 09:05:07
  std::memcpy(h.data(), captureTime, sizeof captureTime);
  h[8] = uint8_t(width);
  h[9] = uint8_t(width >> 8);
  h[10] = uint8_t(height);
  h[11] = uint8_t(height >> 8);
  for (std::size_t at = 14; at < 26; at += 3) h[at] = 5, h[at + 1] = 0, h[at + 2] = 0;  // segment lengths
  h[42] = mode;
  const uint8_t firmware[4] = {1, 0, 1, 5};
  std::memcpy(h.data() + 44, firmware, 4);
  return h;
}

Bytes writeDng(const TempDir& dir, const Bytes& mosaic, int32_t width, int32_t height, const Bytes& thumbnail,
               const Bytes& header, int32_t* result) {
  const std::string path = (dir.path() / "x.dng").string();
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return {};
  *result = oz::writeDngFile(f, mosaic.data(), width, height, thumbnail.data(), header.data());
  std::fclose(f);
  return oz::test::readFile(path);
}

TEST(DngFile, EveryEntryStripAndValueIsWhereItsDirectorySaysAndNothingOverlaps) {
  // Sizes: a camera picture, an odd width, the smallest picture, rows longer than a strip.
  const struct {
    uint16_t width, height;
    uint32_t strips;
  } cases[] = {{640, 480, 5}, {642, 480, 5}, {4, 4, 1}, {40000, 3, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    TempDir dir;
    const Bytes mosaic = oz::test::randomBytes(std::size_t(c.width) * c.height, c.width);
    const Bytes thumbnail = oz::test::randomBytes(oz::kThumbnailBytes, c.height);
    const Bytes header = headerFor(c.width, c.height, 0);
    int32_t result = -1;
    TiffFile t(writeDng(dir, mosaic, c.width, c.height, thumbnail, header, &result));
    ASSERT_EQ(result, OZIMAGE_OK);
    ASSERT_GE(t.file.size(), 8u);
    EXPECT_EQ(std::string(t.file.begin(), t.file.begin() + 2), "II");
    EXPECT_EQ(le16(t.file, 2), 42u);
    t.regions.push_back({0, 8, "TIFF header"});

    const Directory preview = t.directory(le32(t.file, 4), "IFD0");
    expectEntries(preview, kPreviewEntries, "IFD0");
    EXPECT_EQ(preview.next, 0u);
    const Directory raw = t.directory(t.number(preview, 330), "raw IFD");
    expectEntries(raw, kRawEntries, "raw IFD");
    EXPECT_EQ(raw.next, 0u);
    const Directory exif = t.directory(t.number(preview, 34665), "Exif IFD");
    expectEntries(exif, kExifEntries, "Exif IFD");
    EXPECT_EQ(exif.next, 0u);
    if (HasFailure()) return;

    // The preview: 160 x 120 RGB, 8 bits, one strip holding the thumbnail as given.
    EXPECT_EQ(t.number(preview, 254), 1u);
    EXPECT_EQ(t.number(preview, 256), 160u);
    EXPECT_EQ(t.number(preview, 257), 120u);
    EXPECT_EQ(t.number(preview, 262), 2u);
    EXPECT_EQ(t.number(preview, 274), 1u);
    EXPECT_EQ(t.number(preview, 279), uint32_t(oz::kThumbnailBytes));
    const std::size_t thumbnailAt = t.number(preview, 273);
    ASSERT_LE(thumbnailAt + oz::kThumbnailBytes, t.file.size());
    t.regions.push_back({thumbnailAt, std::size_t(oz::kThumbnailBytes), "preview strip"});
    EXPECT_TRUE(std::equal(thumbnail.begin(), thumbnail.end(), t.file.begin() + long(thumbnailAt)));

    // The raw image: whole rows per strip, the strips together the mosaic in row order.
    EXPECT_EQ(t.number(raw, 254), 0u);
    EXPECT_EQ(t.number(raw, 256), c.width);
    EXPECT_EQ(t.number(raw, 257), c.height);
    EXPECT_EQ(t.number(raw, 258), 8u);
    EXPECT_EQ(t.number(raw, 259), 1u);
    EXPECT_EQ(t.number(raw, 262), 32803u);
    const uint32_t rowsPerStrip = t.number(raw, 278);
    ASSERT_EQ(raw.entries.at(273).count, c.strips);
    ASSERT_EQ(raw.entries.at(279).count, c.strips);
    Bytes strips;
    for (uint32_t s = 0; s < c.strips; ++s) {
      const uint32_t rows = std::min<uint32_t>(rowsPerStrip, c.height - s * rowsPerStrip);
      const std::size_t at = t.number(raw, 273, s), bytes = t.number(raw, 279, s);
      EXPECT_EQ(bytes, std::size_t(rows) * c.width) << "strip " << s;
      ASSERT_LE(at + bytes, t.file.size()) << "strip " << s;
      t.regions.push_back({at, bytes, "raw strip " + std::to_string(s)});
      strips.insert(strips.end(), t.file.begin() + long(at), t.file.begin() + long(at + bytes));
    }
    EXPECT_LE(std::size_t(rowsPerStrip) * c.width, std::max<std::size_t>(oz::kDngStripBytes, c.width));
    EXPECT_TRUE(strips == mosaic) << "the strips hold the mosaic exactly";

    // What every site is, its levels and the crop.
    EXPECT_EQ(t.value(raw, 33421), (Bytes{2, 0, 2, 0}));
    EXPECT_EQ(t.value(raw, 33422), (Bytes{1, 0, 2, 1}));  // G R / B G
    EXPECT_EQ(t.value(raw, 50710), (Bytes{0, 1, 2}));
    EXPECT_EQ(t.number(raw, 50714), 0u);
    EXPECT_EQ(t.number(raw, 50717), 255u);
    EXPECT_EQ(t.number(raw, 50719, 0) + t.number(raw, 50719, 1), 0u);
    EXPECT_EQ(t.number(raw, 50720, 0), c.width);
    EXPECT_EQ(t.number(raw, 50720, 1), c.height);

    // Names, dates, versions and the private data.
    EXPECT_EQ(t.text(preview, 271), "TASKELL ORVEN COMPANY");
    EXPECT_EQ(t.text(preview, 272), "ORVEN ZENTRIX CAMERA V1.0.0105");
    EXPECT_EQ(t.text(preview, 50708), "TASKELL ORVEN COMPANY ORVEN ZENTRIX CAMERA");
    EXPECT_EQ(t.text(preview, 306), "2001:06:15 09:05:07");
    EXPECT_EQ(t.text(exif, 36867), "2001:06:15 09:05:07");
    EXPECT_EQ(t.value(preview, 50706), (Bytes{1, 4, 0, 0}));
    EXPECT_EQ(t.value(preview, 50707), (Bytes{1, 1, 0, 0}));
    Bytes privateData(std::begin("TASKELL ORVEN COMPANY"), std::end("TASKELL ORVEN COMPANY"));
    privateData.insert(privateData.end(), header.begin(), header.end());
    EXPECT_EQ(t.value(preview, 50740), privateData);

    // Every byte of the file belongs to one thing, and the file ends with the last.
    std::sort(t.regions.begin(), t.regions.end(), [](const Region& a, const Region& b) { return a.at < b.at; });
    for (std::size_t i = 1; i < t.regions.size(); ++i)
      EXPECT_LE(t.regions[i - 1].at + t.regions[i - 1].bytes, t.regions[i].at)
          << t.regions[i - 1].what << " overlaps " << t.regions[i].what;
    EXPECT_EQ(t.regions.back().at + t.regions.back().bytes, t.file.size());
  }
}

// ColorMatrix1 maps XYZ to camera values; the camera reaches XYZ through the mode's matrix
// M and sRGB's matrix S. So ColorMatrix1 S M is the identity up to the scale that brings
// the D65 white's largest camera value to 1, and AsShotNeutral is that white in the camera.
TEST(DngFile, ColourTagsInvertTheModeMatrixThroughSrgbUnderD65) {
  const double srgbToXyz[9] = {0.4124, 0.3576, 0.1805, 0.2126, 0.7152, 0.0722, 0.0193, 0.1192, 0.9505};
  // The neutral, M^-1 (1, 1, 1) scaled to a largest value of 1: all ones where every row
  // of M sums to 1; mode 4's red row sums to 1.07984, so its grey is less red in the camera.
  const struct {
    uint8_t mode;
    double neutral[3];
  } cases[] = {{0, {1, 1, 1}}, {2, {1, 1, 1}}, {3, {1, 1, 1}}, {4, {0.95594, 0.99411, 1}}, {9, {1, 1, 1}}};
  for (const auto& c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.mode));
    TempDir dir;
    int32_t result = -1;
    TiffFile t(writeDng(dir, Bytes(16, 100), 4, 4, Bytes(oz::kThumbnailBytes, 0), headerFor(4, 4, c.mode), &result));
    ASSERT_EQ(result, OZIMAGE_OK);
    const Directory preview = t.directory(le32(t.file, 4), "IFD0");
    ASSERT_EQ(preview.entries.count(50721), 1u);
    EXPECT_EQ(t.number(preview, 50778), 21u);  // D65

    const double* m = ifn_colour_matrix_for_mode(c.mode);
    double xyzToCamera[9], neutral[3];
    for (int i = 0; i < 9; ++i) xyzToCamera[i] = t.rational(preview, 50721, std::size_t(i));
    for (int i = 0; i < 3; ++i) neutral[i] = t.rational(preview, 50728, std::size_t(i));
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(neutral[i], c.neutral[i], 1e-4) << "neutral " << i;

    double sm[9];
    for (int r = 0; r < 3; ++r)
      for (int k = 0; k < 3; ++k)
        sm[3 * r + k] = srgbToXyz[3 * r] * m[k] + srgbToXyz[3 * r + 1] * m[3 + k] + srgbToXyz[3 * r + 2] * m[6 + k];
    // The scale is whatever brings the white's largest camera value to 1 (checked below).
    auto product = [&](int r, int k) {
      double sum = 0;
      for (int j = 0; j < 3; ++j) sum += xyzToCamera[3 * r + j] * sm[3 * j + k];
      return sum;
    };
    const double scale = product(0, 0);
    EXPECT_GT(scale, 0.5);
    for (int r = 0; r < 3; ++r) {
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(product(r, k), r == k ? scale : 0.0, 2e-3) << "row " << r << ", " << k;
      // The D65 white in the camera: the neutral.
      const double white = xyzToCamera[3 * r] * 0.9505 + xyzToCamera[3 * r + 1] * 1.0 + xyzToCamera[3 * r + 2] * 1.089;
      EXPECT_NEAR(white, neutral[r], 2e-3);
    }
  }
}

TEST(DngFile, AWriteThatFailsAnswersTwelve) {
  const Bytes mosaic(640 * 480, 1), thumbnail(oz::kThumbnailBytes, 2), header = headerFor(640, 480, 0);
#ifdef __linux__
  std::FILE* full = std::fopen("/dev/full", "wb");
  ASSERT_NE(full, nullptr);
  std::setvbuf(full, nullptr, _IONBF, 0);
  EXPECT_EQ(oz::writeDngFile(full, mosaic.data(), 640, 480, thumbnail.data(), header.data()), OZIMAGE_WRITE_FAILED);
  std::fclose(full);
#endif
  // Sizes outside the library's pictures are refused before anything is written.
  TempDir dir;
  for (auto [w, h] : {std::pair{0, 4}, std::pair{4, -1}, std::pair{70000, 1}, std::pair{8193, 8193}}) {
    int32_t result = -1;
    EXPECT_TRUE(writeDng(dir, mosaic, w, h, thumbnail, header, &result).empty()) << w << "x" << h;
    EXPECT_EQ(result, OZIMAGE_WRITE_FAILED) << w << "x" << h;
  }
}

// Through the converter: the raw strips are what the decoder makes of the camera's data,
// and the preview is the thumbnail that the JPEG file of the same picture carries.
TEST(DngFile, TheConverterWritesTheDecodedMosaicAndTheJpegThumbnail) {
  const uint16_t width = 322, height = 240;
  oz::camera::PictureInfo info;
  info.width = width;
  info.height = height;
  const auto photo = oz::camera::syntheticPhoto(width, height, 5);
  const auto mosaic = oz::camera::sampleMosaic(photo.data(), width, height);
  const auto encoded = oz::camera::encodeMosaic(mosaic.data(), width, height);
  const auto header =
      oz::converter::pictureHeaderFrom(oz::camera::buildHeaderRecord(info, encoded.segmentBytes, {}, 0));

  Bytes decoded(std::size_t(width) * height);
  ASSERT_EQ(oz::decodeMosaic(decoded.data(), encoded.data.data(), encoded.data.size(),
                             oz::segmentLengths(header.data()), width, height),
            OZIMAGE_OK);

  TempDir dir;
  oz::PictureConverter jpeg;
  ASSERT_EQ(jpeg.open("p", dir.folder().c_str(), OZIMAGE_TYPE_JPEG, header.data()), OZIMAGE_OK);
  ASSERT_EQ(jpeg.interpolate(encoded.data.data(), uint32_t(encoded.data.size())), OZIMAGE_OK);
  const Bytes thumbnail(jpeg.thumbnail(), jpeg.thumbnail() + oz::kThumbnailBytes);

  oz::PictureConverter c;
  ASSERT_EQ(c.open("p.jpg", dir.folder().c_str(), oz::kOutputTypeDng, header.data()), OZIMAGE_OK);
  ASSERT_EQ(c.addChunk(encoded.data.data(), uint32_t(encoded.data.size())), OZIMAGE_OK);
  ASSERT_EQ(c.close(nullptr, 0), OZIMAGE_OK);
  EXPECT_EQ(dir.fileNames(), std::vector<std::string>{"p.DNG"});

  TiffFile t(oz::test::readFile(dir.path() / "p.DNG"));
  const Directory preview = t.directory(le32(t.file, 4), "IFD0");
  const Directory raw = t.directory(t.number(preview, 330), "raw IFD");
  ASSERT_TRUE(preview.entries.count(273) && raw.entries.count(273) && raw.entries.count(279));
  const std::size_t thumbnailAt = t.number(preview, 273);
  EXPECT_TRUE(std::equal(thumbnail.begin(), thumbnail.end(), t.file.begin() + long(thumbnailAt)));
  Bytes strips;
  for (uint32_t s = 0; s < raw.entries.at(273).count; ++s) {
    const std::size_t at = t.number(raw, 273, s), bytes = t.number(raw, 279, s);
    strips.insert(strips.end(), t.file.begin() + long(at), t.file.begin() + long(at + bytes));
  }
  EXPECT_TRUE(strips == decoded);
}

}  // namespace
