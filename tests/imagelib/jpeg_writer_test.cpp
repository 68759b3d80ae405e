// The JPEG file as readers see it: the Exif prefix byte by byte (offsets, strings, pixel
// dimensions, maker note, the two filled-in lengths), the single DQT and DHT segments of
// both streams, the pictures that a JPEG decoder gets back, and the result codes of a
// full disk, a file that cannot seek and a library error.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "ozimage.h"
#include "test_support.hpp"
#include "write/jpeg_writer.hpp"
#include "write/thumbnail.hpp"

#ifdef __linux__
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

using oz::test::TempDir;
using Bytes = std::vector<uint8_t>;

// Drives oz::writeJpegFile with generated pictures and camera headers, then checks the bytes it
// leaves behind. Most tests go through writeJpeg, which writes to a temporary file and hands back
// the result code with the file's bytes; those are read at fixed offsets, split into segments,
// hashed or decoded again with libjpeg. Exif offsets count from the start of the TIFF structure,
// so kTiff is added to each of them to get a file position. The Linux tests bypass writeJpeg and
// pass streams that fail at chosen moments, so only the result code and, for the pipe, the absence
// of output matter there.
constexpr std::size_t kTiff = 12;

// The three readers index with at(), so a file that is too short throws and fails the test instead
// of being read past its end. TIFF fields here are little-endian and JPEG lengths big-endian,
// hence both kinds.
uint32_t le16(const Bytes& b, std::size_t at) { return uint32_t(b.at(at)) | uint32_t(b.at(at + 1)) << 8; }
uint32_t le32(const Bytes& b, std::size_t at) { return le16(b, at) | le16(b, at + 2) << 16; }
uint32_t be16(const Bytes& b, std::size_t at) { return uint32_t(b.at(at)) << 8 | b.at(at + 1); }
// Takes an explicit length so that NUL bytes stay in the string and take part in comparisons.
// Unlike the integer readers it does not check the range.
std::string text(const Bytes& b, std::size_t at, std::size_t n) {
  return std::string(reinterpret_cast<const char*>(b.data() + at), n);
}

// Kept as the header's raw bytes: century and year are separate, so 20 and 1 give 2001, and 19 and
// 99 give 1999.
struct CaptureTime {
  uint8_t month, day, century, year, hour, minute, second;
};

// Every byte first gets its own value, so a shifted or shortened maker note cannot compare equal
// by luck; the fields are then laid over that pattern. Byte 7 and the others not set here keep
// their filler.
Bytes headerFor(int width, int height, const uint8_t (&firmware)[4], CaptureTime t, uint8_t sizeFlag) {
  Bytes h(OZIMAGE_HEADER_SIZE);
  for (std::size_t i = 0; i < h.size(); ++i) h[i] = uint8_t(0xA0 + i);  // the maker note carries them all
  const uint8_t time[7] = {t.month, t.day, t.century, t.year, t.hour, t.minute, t.second};
  std::memcpy(h.data(), time, 7);
  // Sizes go in low byte first: 640 is 0x0280, stored as 0x80, 0x02. Two bytes are enough for the
  // widest header used, 40000.
  h[8] = uint8_t(width);
  h[9] = uint8_t(width >> 8);
  h[10] = uint8_t(height);
  h[11] = uint8_t(height >> 8);
  h[43] = sizeFlag;
  std::memcpy(h.data() + 44, firmware, 4);
  return h;
}

const uint8_t kFirmware1005[4] = {1, 0, 1, 5};
const CaptureTime kJune2001 = {6, 15, 20, 1, 9, 5, 7};

// Ramps in red and green, slow waves in blue and a finer ripple in all three: something
// like a photograph, with detail that the quantisation has to carry.
Bytes testPicture(int width, int height) {
  // Widening before the multiplication keeps the byte count out of int arithmetic.
  Bytes p(std::size_t(width) * height * 3);
  // Converting a double outside 0 to 255 to uint8_t is undefined, so the value is limited first.
  // With the present constants red and green stay within 4 to 236 and blue within 52 to 204, so
  // nothing is cut; larger amplitudes would need the limit.
  auto clamp = [](double v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); };
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t* px = &p[(std::size_t(y) * width + x) * 3];
      const double ripple = 16 * std::sin(x * 0.3 + y * 0.2);
      px[0] = clamp(20 + 200.0 * x / width + ripple);
      px[1] = clamp(20 + 200.0 * y / height + ripple);
      px[2] = clamp(128 + 60 * std::sin(x * 0.05) * std::cos(y * 0.07) + ripple);
    }
  return p;
}

Bytes thumbnailOf(const Bytes& picture, int width, int height) {
  Bytes t(oz::kThumbnailBytes);
  // An EXPECT rather than an ASSERT, because ASSERT macros return without a value and cannot be
  // used in a function that returns one. The buffer is returned even after a failure.
  EXPECT_EQ(oz::makeThumbnail(t.data(), oz::PictureRows::topDown(picture.data(), width), 160, 120, width, height), 0);
  return t;
}

struct Written {
  int32_t result;
  Bytes file;
};

// Each call gets its own directory, so repeated calls in one test do not see each other's file.
// The quality is fixed at 90, which the expected tables, sizes and hashes depend on.
Written writeJpegRows(const oz::PictureRows& picture, int width, int height, const Bytes& thumbnail,
                      const Bytes& header) {
  TempDir dir;
  const auto path = dir.path() / "out.jpg";
  std::FILE* f = std::fopen(path.string().c_str(), "wb");
  EXPECT_NE(f, nullptr);
  if (f == nullptr) return {-1, {}};
  const int32_t result = oz::writeJpegFile(f, picture, width, height, thumbnail.data(), header.data(), 90);
  // Closing flushes what stdio still buffers, so it has to come before the file is read back.
  std::fclose(f);
  return {result, oz::test::readFile(path)};
}

Written writeJpeg(const Bytes& picture, int width, int height, const Bytes& thumbnail, const Bytes& header) {
  return writeJpegRows(oz::PictureRows::topDown(picture.data(), width), width, height, thumbnail, header);
}

// The length is the one stored in the segment: it counts its own two bytes but not the two of the
// marker.
struct SegmentInfo {
  uint8_t code;
  uint32_t length;
  std::size_t at;  // of the marker
};

// The marker segments from `at` up to and including SOS.
std::vector<SegmentInfo> headerSegments(const Bytes& b, std::size_t at) {
  std::vector<SegmentInfo> segments;
  // Stops quietly at a byte that is not 0xFF or when fewer than four bytes remain; a broken chain
  // therefore shows up as a wrong segment count in the caller.
  while (at + 4 <= b.size() && b[at] == 0xFF) {
    segments.push_back({b[at + 1], be16(b, at + 2), at});
    // Entropy-coded data follows SOS and carries no length, so the walk cannot go further.
    if (b[at + 1] == 0xDA) break;
    // Two marker bytes plus the stored length: a DQT of length 132 moves the position on by 134.
    at += 2 + segments.back().length;
  }
  return segments;
}

// Expects the position of the first marker after any SOI, which lets it serve the thumbnail and
// the main stream alike. A failed ASSERT leaves only this helper, and the calling test goes on.
void expectOurHeaders(const Bytes& b, std::size_t at, uint32_t width, uint32_t height) {
  const auto s = headerSegments(b, at);
  ASSERT_EQ(s.size(), 4u);
  const uint8_t codes[4] = {0xDB, 0xC0, 0xC4, 0xDA};
  // DQT is 2 + 2 * (1 + 64) = 132, SOF0 is 2 + 6 + 3 * 3 = 17, DHT is 2 + 2 * (1 + 16 + 12) + 2 *
  // (1 + 16 + 162) = 418 and SOS is 2 + 1 + 3 * 2 + 3 = 12. Splitting the tables over several
  // segments would change both the count and these sums.
  const uint32_t lengths[4] = {132, 17, 418, 12};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(s[k].code, codes[k]) << k;
    EXPECT_EQ(s[k].length, lengths[k]) << k;
  }
  // DQT: table 0 then table 1, 8-bit.
  EXPECT_EQ(b[s[0].at + 4], 0x00);
  // The 4 skips marker and length; the 65 is the first table's id byte and its 64 entries.
  EXPECT_EQ(b[s[0].at + 4 + 65], 0x01);
  // SOF0: 8 bits, height, width, components (1, 2x2, table 0), (2, 1x1, 1), (3, 1x1, 1).
  const std::size_t f = s[1].at + 4;
  EXPECT_EQ(b[f], 8);
  EXPECT_EQ(be16(b, f + 1), height);
  EXPECT_EQ(be16(b, f + 3), width);
  EXPECT_EQ(Bytes(b.begin() + f + 5, b.begin() + f + 15), (Bytes{3, 1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1}));
  // DHT: luminance DC, luminance AC, chrominance DC, chrominance AC, standard tables
  // (12 DC and 162 AC symbols each).
  const std::size_t h = s[2].at + 4;
  EXPECT_EQ(b[h], 0x00);
  // A table takes one class and id byte, 16 code counts and its symbols: 1 + 16 + 12 = 29 for DC
  // and 1 + 16 + 162 = 179 for AC.
  EXPECT_EQ(b[h + 29], 0x10);
  EXPECT_EQ(b[h + 29 + 179], 0x01);
  EXPECT_EQ(b[h + 29 + 179 + 29], 0x11);
  // SOS: three components with their tables, full spectrum.
  const std::size_t q = s[3].at + 4;
  EXPECT_EQ(Bytes(b.begin() + q, b.begin() + q + 10), (Bytes{3, 1, 0x00, 2, 0x11, 3, 0x11, 0, 63, 0}));
}

struct Decoded {
  bool ok = false;
  int width = 0, height = 0;
  Bytes rgb;
  std::vector<unsigned> luminanceTable, chrominanceTable;  // natural order
};

Decoded decodeJpeg(const uint8_t* data, std::size_t size) {
  Decoded d;
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
  if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK) {
    jpeg_destroy_decompress(&cinfo);
    return d;
  }
  // The tables exist only once the header has been read, and both slots must be filled, which
  // holds for streams with the two-table DQT. libjpeg keeps them in natural order, not in the
  // zigzag order of the file.
  for (int i = 0; i < DCTSIZE2; ++i) {
    d.luminanceTable.push_back(cinfo.quant_tbl_ptrs[0]->quantval[i]);
    d.chrominanceTable.push_back(cinfo.quant_tbl_ptrs[1]->quantval[i]);
  }
  // jpeg_read_header sets the default colour space, so the choice must come after it and before
  // jpeg_start_decompress.
  cinfo.out_color_space = JCS_RGB;
  jpeg_start_decompress(&cinfo);
  d.width = int(cinfo.output_width);
  d.height = int(cinfo.output_height);
  d.rgb.resize(std::size_t(d.width) * d.height * 3);
  while (cinfo.output_scanline < cinfo.output_height) {
    // output_scanline advances with each row read, so the target row is worked out again on every
    // pass.
    JSAMPROW row = &d.rgb[std::size_t(cinfo.output_scanline) * d.width * 3];
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  // libjpeg repairs damaged data and merely counts a warning, so a picture of the right size is
  // not proof enough. The count is taken here, after the last row.
  d.ok = err.num_warnings == 0;
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return d;
}

// The second picture must be at least as long as the first. A mean squared error of 1 gives about
// 48.1 dB, and identical pictures divide by zero and give infinity, which still passes a lower
// bound.
double psnr(const Bytes& a, const Bytes& b) {
  double squares = 0;
  for (std::size_t i = 0; i < a.size(); ++i) squares += double(a[i] - b[i]) * double(a[i] - b[i]);
  return 10 * std::log10(255.0 * 255.0 * double(a.size()) / squares);
}

// Offsets within the TIFF structure that follow from the model and date lengths.
struct LayoutCase {
  // The model text shows the first two numbers plainly and the last two run together with at least
  // two digits each: 1, 0, 1, 5 becomes V1.0.0105 and 255, 12, 0, 123 becomes V255.12.00123.
  uint8_t firmware[4];
  CaptureTime time;
  const char* model;
  const char* date;
  // Worked through for the first case: the model starts at 120 and takes 31 bytes with its NUL,
  // padded to x = 152. Two rationals of 8 bytes lead to e = 168, and 2 + 9 * 12 + 4 bytes of IFD
  // to t1 = 282. Dates of 20 bytes give t2 = 302 and n = 322, the padded note of 84 gives i = 406,
  // and 94 bytes of IFD1 with its values give j = 500.
  uint32_t x, e, t1, t2, n, i, j;
};

// clang-format off
const LayoutCase kLayouts[] = {
    {{1, 0, 1, 5}, kJune2001, "ORVEN ZENTRIX CAMERA V1.0.0105", "2001:06:15 09:05:07",  //
     152, 168, 282, 302, 322, 406, 500},
    // Even model length: no pad byte, the same later offsets.
    {{10, 0, 1, 5}, kJune2001, "ORVEN ZENTRIX CAMERA V10.0.0105", "2001:06:15 09:05:07",  //
     152, 168, 282, 302, 322, 406, 500},
    // Three-digit fields: every digit, and a pad byte after each odd-length date.
    {{255, 12, 0, 123}, {12, 31, 19, 99, 23, 59, 123}, "ORVEN ZENTRIX CAMERA V255.12.00123",
     "1999:12:31 23:59:123", 156, 172, 286, 308, 330, 414, 508},
};
// clang-format on

class ExifLayoutTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(ExifLayoutTest, PrefixLengthsAndStreamsSitWhereReadersLook) {
  const LayoutCase& c = GetParam();
  const int w = 640, h = 480;
  const Bytes picture = testPicture(w, h);
  const Bytes header = headerFor(w, h, c.firmware, c.time, 0);
  const Written out = writeJpeg(picture, w, h, thumbnailOf(picture, w, h), header);
  ASSERT_EQ(out.result, 0);
  const Bytes& b = out.file;
  // TIFF text counts include the terminating NUL, so both lengths do too.
  const std::size_t m = std::strlen(c.model) + 1, d = std::strlen(c.date) + 1;

  EXPECT_EQ(Bytes(b.begin(), b.begin() + 4), (Bytes{0xFF, 0xD8, 0xFF, 0xE1}));
  // SOI, the APP1 marker and the length take two bytes each, and these six follow, so the TIFF
  // structure starts at 6 + 6 = 12.
  EXPECT_EQ(text(b, 6, 6), std::string("Exif\0\0", 6));
  EXPECT_EQ(text(b, kTiff, 2), "II");
  EXPECT_EQ(le16(b, kTiff + 2), 42u);
  EXPECT_EQ(le32(b, kTiff + 4), 8u);

  // IFD0: tag, type, count, value or offset.
  const std::size_t ifd0 = kTiff + 8;
  EXPECT_EQ(le16(b, ifd0), 7u);
  // The first text starts at 98 because the directory at 8 takes 2 + 7 * 12 + 4 bytes; its 22
  // bytes put the model at 120.
  const uint32_t ifd0Entries[7][4] = {{0x010F, 2, 22, 98}, {0x0110, 2, uint32_t(m), 120},
                                      {0x011A, 5, 1, c.x}, {0x011B, 5, 1, c.x + 8},
                                      {0x0128, 3, 1, 2},   {0x0213, 3, 1, 1},
                                      {0x8769, 4, 1, c.e}};
  for (int k = 0; k < 7; ++k) {
    const std::size_t at = ifd0 + 2 + 12 * k;
    // The last field is read as 32 bits even for a SHORT, so the two unused bytes must be zero as
    // well.
    EXPECT_EQ((std::vector<uint32_t>{le16(b, at), le16(b, at + 2), le32(b, at + 4), le32(b, at + 8)}),
              (std::vector<uint32_t>(ifd0Entries[k], ifd0Entries[k] + 4)))
        << "IFD0 entry " << k;
  }
  // The link to the next directory follows the seven entries, at 8 + 2 + 84 = 94.
  EXPECT_EQ(le32(b, kTiff + 94), c.i);
  EXPECT_EQ(text(b, kTiff + 98, 22), std::string("TASKELL ORVEN COMPANY", 22));
  EXPECT_EQ(text(b, kTiff + 120, m), std::string(c.model, m));
  for (uint32_t r : {c.x, c.x + 8})
    EXPECT_EQ((std::vector<uint32_t>{le32(b, kTiff + r), le32(b, kTiff + r + 4)}), (std::vector<uint32_t>{72, 1}));

  // Exif IFD.
  const std::size_t e = kTiff + c.e;
  EXPECT_EQ(le16(b, e), 9u);
  const uint32_t exifTags[9] = {0x9000, 0x9003, 0x9004, 0x9101, 0x927C, 0xA000, 0xA001, 0xA002, 0xA003};
  for (int k = 0; k < 9; ++k) EXPECT_EQ(le16(b, e + 2 + 12 * k), exifTags[k]) << k;
  // Entry k starts at e + 2 + 12 * k and its value field 8 bytes later, hence the steps 2, 14, 26
  // and so on below. Values of up to four bytes sit in the field itself, not behind an offset.
  EXPECT_EQ(text(b, e + 2 + 8, 4), "0210");
  EXPECT_EQ(le32(b, e + 14 + 4), d);
  EXPECT_EQ(le32(b, e + 14 + 8), c.t1);
  EXPECT_EQ(le32(b, e + 26 + 8), c.t2);
  EXPECT_EQ(Bytes(b.begin() + e + 38 + 8, b.begin() + e + 38 + 12), (Bytes{1, 2, 3, 0}));
  // The count leaves out the pad byte, which is compared as the 84th byte of the note further
  // down.
  EXPECT_EQ(le32(b, e + 50 + 4), 83u);
  EXPECT_EQ(le32(b, e + 50 + 8), c.n);
  EXPECT_EQ(text(b, e + 62 + 8, 4), "0100");
  EXPECT_EQ(le32(b, e + 74 + 8), 1u);
  EXPECT_EQ(le16(b, e + 86 + 2), 3u);
  EXPECT_EQ(le32(b, e + 86 + 8), 640u);
  EXPECT_EQ(le32(b, e + 98 + 8), 480u);
  // After nine entries, at 2 + 108, a zero link ends this chain; IFD1 is reached from IFD0 only.
  EXPECT_EQ(le32(b, e + 110), 0u);
  EXPECT_EQ(text(b, kTiff + c.t1, d), std::string(c.date, d));
  EXPECT_EQ(text(b, kTiff + c.t2, d), std::string(c.date, d));
  EXPECT_EQ(Bytes(b.begin() + kTiff + c.n, b.begin() + kTiff + c.n + 84), [&] {
    Bytes note = header;
    note.push_back(0);
    return note;
  }());

  // IFD1 and the two filled-in lengths.
  const std::size_t i1 = kTiff + c.i;
  EXPECT_EQ(le16(b, i1), 6u);
  EXPECT_EQ(le16(b, i1 + 2), 0x0103u);
  EXPECT_EQ(le32(b, i1 + 2 + 8), 6u);
  // The directory takes 2 + 6 * 12 + 4 = 78 bytes, so its two 8-byte resolutions follow at 78 and
  // 86 and the thumbnail at 94.
  EXPECT_EQ(le32(b, i1 + 14 + 8), c.i + 78);
  EXPECT_EQ(le32(b, i1 + 26 + 8), c.i + 86);
  EXPECT_EQ(le16(b, i1 + 50), 0x0201u);
  EXPECT_EQ(le32(b, i1 + 50 + 8), c.j);
  EXPECT_EQ(le16(b, i1 + 62), 0x0202u);
  const std::size_t soi = kTiff + c.j;
  const uint32_t thumbnailLength = le32(b, i1 + 62 + 8);
  // The stored length covers the thumbnail from SOI through EOI, so its last two bytes are the EOI
  // marker.
  const std::size_t eoi = soi + thumbnailLength - 2;
  // A wrong length must stop the test here, since the iterator ranges below are not checked.
  ASSERT_LT(eoi + 2, b.size());
  EXPECT_EQ(Bytes(b.begin() + soi, b.begin() + soi + 2), (Bytes{0xFF, 0xD8}));
  EXPECT_EQ(Bytes(b.begin() + eoi, b.begin() + eoi + 2), (Bytes{0xFF, 0xD9}));
  // The APP1 length counts from its own first byte, at 4, through the thumbnail's EOI.
  EXPECT_EQ(be16(b, 4), eoi + 2 - 4);

  // Both streams: one DQT, SOF0, one DHT, SOS; the main one follows the thumbnail's EOI
  // directly, without SOI, and the file ends with its EOI.
  expectOurHeaders(b, soi + 2, 160, 120);
  expectOurHeaders(b, eoi + 2, 640, 480);
  EXPECT_EQ(Bytes(b.end() - 2, b.end()), (Bytes{0xFF, 0xD9}));
}

INSTANTIATE_TEST_SUITE_P(ModelAndDateLengths, ExifLayoutTest, ::testing::ValuesIn(kLayouts));

TEST(JpegWriter, SizeFlagDoublesTheExifDimensionsOnly) {
  struct Case {
    int width, height;
    uint8_t flag;
    uint32_t pixelX, pixelY;
    uint16_t typeX, typeY;  // SHORT 3, LONG 4
  };
  // Doubled dimensions beyond a SHORT become a LONG rather than being cut.
  const Case cases[] = {{640, 480, 0, 640, 480, 3, 3}, {640, 480, 1, 1280, 960, 3, 3}, {40000, 16, 1, 80000, 32, 4, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    const Bytes picture = testPicture(c.width, c.height);
    const Written out = writeJpeg(picture, c.width, c.height, Bytes(oz::kThumbnailBytes, 128),
                                  headerFor(c.width, c.height, kFirmware1005, kJune2001, c.flag));
    ASSERT_EQ(out.result, 0);
    // The firmware and date are those of the first layout case, so its Exif IFD offset of 168
    // holds here too.
    const std::size_t e = kTiff + 168;
    EXPECT_EQ(le16(out.file, e + 86 + 2), c.typeX);
    EXPECT_EQ(le32(out.file, e + 86 + 8), c.pixelX);
    EXPECT_EQ(le16(out.file, e + 98 + 2), c.typeY);
    EXPECT_EQ(le32(out.file, e + 98 + 8), c.pixelY);
    // The decoder reads SOF0, not Exif, so it must still report the size that was passed in.
    const Decoded main = decodeJpeg(out.file.data(), out.file.size());
    EXPECT_EQ(main.width, c.width);
    EXPECT_EQ(main.height, c.height);
  }
}

TEST(JpegWriter, DecodersGetBothPicturesBackAtQuality90) {
  const int w = 640, h = 480;
  const Bytes picture = testPicture(w, h);
  const Bytes thumbnail = thumbnailOf(picture, w, h);
  const Written out = writeJpeg(picture, w, h, thumbnail, headerFor(w, h, kFirmware1005, kJune2001, 0));
  ASSERT_EQ(out.result, 0);

  const Decoded main = decodeJpeg(out.file.data(), out.file.size());
  ASSERT_TRUE(main.ok);
  ASSERT_EQ(main.width, w);
  ASSERT_EQ(main.height, h);
  const double mainPsnr = psnr(main.rgb, picture);
  EXPECT_GT(mainPsnr, 45.0);  // 49.6 dB
  RecordProperty("main_psnr_db", std::to_string(mainPsnr));

  // The system's own table at quality 90, for luminance and chrominance alike.
  const unsigned firstRow[8] = {1, 1, 1, 2, 2, 3, 4, 5}, lastRow[8] = {5, 6, 7, 8, 11, 16, 22, 29};
  EXPECT_EQ(std::vector<unsigned>(main.luminanceTable.begin(), main.luminanceTable.begin() + 8),
            std::vector<unsigned>(firstRow, firstRow + 8));
  EXPECT_EQ(std::vector<unsigned>(main.luminanceTable.end() - 8, main.luminanceTable.end()),
            std::vector<unsigned>(lastRow, lastRow + 8));
  // Two tables are stored, and the chrominance components refer to the second, although their
  // contents are equal.
  EXPECT_EQ(main.chrominanceTable, main.luminanceTable);

  const std::size_t soi = kTiff + 500;
  // Only the thumbnail's own bytes are passed, so it must decode without any table from the main
  // stream. The length field is the value of IFD1's last entry: 406 + 62 + 8, written here as 406
  // + 70.
  const Decoded thumb = decodeJpeg(out.file.data() + soi, le32(out.file, kTiff + 406 + 70));
  ASSERT_TRUE(thumb.ok);
  ASSERT_EQ(thumb.width, 160);
  ASSERT_EQ(thumb.height, 120);
  const double thumbnailPsnr = psnr(thumb.rgb, thumbnail);
  EXPECT_GT(thumbnailPsnr, 40.0);  // 44.8 dB
  RecordProperty("thumbnail_psnr_db", std::to_string(thumbnailPsnr));
}

TEST(JpegWriter, SameInputGivesTheSameBytes) {
  const int w = 320, h = 240;
  const Bytes picture = testPicture(w, h);
  const Bytes thumbnail = thumbnailOf(picture, w, h);
  const Bytes header = headerFor(w, h, kFirmware1005, kJune2001, 0);
  // Two separate calls compared whole: bytes left unset or state carried over between calls would
  // show as a difference.
  EXPECT_EQ(writeJpeg(picture, w, h, thumbnail, header).file, writeJpeg(picture, w, h, thumbnail, header).file);
}

// The reconstruction leaves its pictures bottom-up; read from the last row back, such a
// picture is written exactly as its top-down copy (whole blocks and a partial last row).
TEST(JpegWriter, ABottomUpPictureWritesTheFileOfItsTopDownCopy) {
  // With 2x2 sampling a coded block row covers 16 lines, and 243 = 15 * 16 + 3 leaves three lines
  // for the last one; 328 = 20 * 16 + 8 leaves a partial column as well.
  const int w = 328, h = 243;
  const Bytes picture = testPicture(w, h);
  const std::size_t rowBytes = std::size_t(w) * 3;
  Bytes bottomUp(picture.size());
  for (int y = 0; y < h; ++y)
    std::memcpy(bottomUp.data() + std::size_t(h - 1 - y) * rowBytes, picture.data() + std::size_t(y) * rowBytes,
                rowBytes);
  const Bytes thumbnail = thumbnailOf(picture, w, h);
  const Bytes header = headerFor(w, h, kFirmware1005, kJune2001, 0);
  const Written expected = writeJpeg(picture, w, h, thumbnail, header);
  // Two failed writes could leave equal files, so the reference has to succeed before the
  // comparison means anything.
  ASSERT_EQ(expected.result, 0);
  const Written actual = writeJpegRows(oz::PictureRows::bottomUp(bottomUp.data(), w, h), w, h, thumbnail, header);
  EXPECT_EQ(actual.result, 0);
  EXPECT_EQ(actual.file, expected.file);
}

// 64-bit FNV-1a: each byte is mixed in before the multiplication, and the product wraps modulo 2
// to the 64th on purpose.
uint64_t fnv1a(const Bytes& bytes) {
  uint64_t h = 14695981039346656037u;
  for (uint8_t b : bytes) h = (h ^ b) * 1099511628211u;
  return h;
}

// The native and the Windows build must write the same bytes; the picture is made with
// integers only, so that both builds start from the same input.
TEST(JpegWriter, EveryBuildWritesTheSameBytes) {
  const int w = 336, h = 248;  // not a whole number of blocks, nor of thumbnail steps
  Bytes picture(std::size_t(w) * h * 3);
  uint32_t state = 99;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Unsigned arithmetic wraps the same way on every platform. The top three bits add 0 to 7 to
      // red, which reaches at most 199 + 7 = 206.
      state = state * 1664525u + 1013904223u;
      uint8_t* px = &picture[(std::size_t(y) * w + x) * 3];
      px[0] = uint8_t(x * 200 / w + (state >> 29));
      px[1] = uint8_t(y * 200 / h + ((x / 16 + y / 12) % 3) * 20);
      px[2] = uint8_t(((x * x + y * 3) >> 6) & 0x7F);
    }
  const Bytes thumbnail = thumbnailOf(picture, w, h);
  const Written out = writeJpeg(picture, w, h, thumbnail, headerFor(w, h, kFirmware1005, kJune2001, 1));
  ASSERT_EQ(out.result, 0);
  // Checking the thumbnail apart from the file shows whether a difference comes from the scaling
  // or from the writer. Any intended change to the output needs new values here.
  EXPECT_EQ(fnv1a(thumbnail), 14451294209775813634u);
  EXPECT_EQ(out.file.size(), 36635u);
  EXPECT_EQ(fnv1a(out.file), 1097659297899681376u);
}

TEST(JpegWriter, LibraryErrorsComeBackAsResultsWithoutOutput) {
  // JERR_EMPTY_IMAGE for no rows or columns, JERR_IMAGE_TOO_BIG beyond 65500.
  const struct {
    int width, height;
    // Library errors come back as 0x100 plus libjpeg's message code, which keeps them apart from
    // the writer's own results.
    int32_t result;
  } cases[] = {{0, 16, 0x100 + 32}, {16, 0, 0x100 + 32}, {-16, 16, 0x100 + 32}, {65501, 1, 0x100 + 41}};
  // Sized for the widest case, so the same buffer covers the smaller positive sizes too.
  const Bytes picture = testPicture(65501, 1);
  for (const auto& c : cases) {
    // libjpeg's standard handler prints its message to stderr; the writer must return the error
    // silently. Every capture has to be fetched before the next one starts.
    testing::internal::CaptureStderr();
    const Written out = writeJpeg(picture, c.width, c.height, Bytes(oz::kThumbnailBytes, 90),
                                  headerFor(16, 16, kFirmware1005, kJune2001, 0));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(out.result, c.result) << c.width << " x " << c.height;
  }
}

#ifdef __linux__

TEST(JpegWriter, FullDeviceIsTheLibrarysWriteError) {
  std::FILE* f = std::fopen("/dev/full", "wb");
  ASSERT_NE(f, nullptr);
  const Bytes picture = testPicture(64, 48);
  // The thumbnail and header are temporaries that live until the end of this full expression, so
  // their pointers are valid throughout the call.
  const int32_t result =
      oz::writeJpegFile(f, oz::PictureRows::topDown(picture.data(), 64), 64, 48, Bytes(oz::kThumbnailBytes, 7).data(),
                        headerFor(64, 48, kFirmware1005, kJune2001, 0).data(), 90);
  std::fclose(f);
  EXPECT_EQ(result, 0x100 + 37);  // JERR_FILE_WRITE
}

// A disk that fills up part way: the file-size limit makes write() fail with EFBIG once
// the file reaches it, in the thumbnail's pass or in the main picture's.
TEST(JpegWriter, DiskFullPartWayIsTheLibrarysWriteError) {
  const int w = 640, h = 480;
  const Bytes picture = testPicture(w, h);
  const Bytes thumbnail = thumbnailOf(picture, w, h);
  const Bytes header = headerFor(w, h, kFirmware1005, kJune2001, 0);
  // The thumbnail starts at 12 + 500 = 512 and its markers and tables take 589 bytes, so a limit
  // of 1000 is hit before any of its picture data. The larger limit lets the thumbnail through and
  // stops the main picture.
  for (rlim_t limit : {rlim_t(1000), rlim_t(30000)}) {
    SCOPED_TRACE(limit);
    TempDir dir;
    const std::string path = (dir.path() / "full.jpg").string();
    int channel[2];
    ASSERT_EQ(pipe(channel), 0);
    // The size limit and the ignored signal apply to a whole process, and a lowered hard limit
    // cannot normally be raised again, so a child takes them on and reports through the pipe.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // By default SIGXFSZ kills the process; ignoring it turns the exceeded limit into a failed
      // write().
      signal(SIGXFSZ, SIG_IGN);
      const rlimit r{limit, limit};
      // Stays -1 if the limit or the file could not be set up, which the parent cannot mistake for
      // a library error.
      int32_t result = -1;
      std::FILE* f = setrlimit(RLIMIT_FSIZE, &r) == 0 ? std::fopen(path.c_str(), "wb") : nullptr;
      if (f)
        result = oz::writeJpegFile(f, oz::PictureRows::topDown(picture.data(), w), w, h, thumbnail.data(),
                                   header.data(), 90);
      // The limit concerns files, so the pipe still takes the result. _exit skips the exit
      // handlers and stdio buffers copied from the parent, which would otherwise run or be flushed
      // twice.
      if (write(channel[1], &result, sizeof result) != sizeof result) _exit(2);
      _exit(0);
    }
    // With the parent's copy of the write end closed, a child that dies early gives end of file
    // instead of a read that waits forever.
    close(channel[1]);
    int32_t result = 0;
    EXPECT_EQ(read(channel[0], &result, sizeof result), ssize_t(sizeof result));
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(result, 0x100 + 37);
  }
}

// A file in memory that refuses one seek or one write at a chosen offset: the two
// filled-in lengths and the return to the end.
struct FaultyFile {
  Bytes data;
  long position = 0;
  // File positions are not negative, so -1 refuses nothing.
  long refuseSeekTo = -1;  // SEEK_SET target
  bool refuseSeekToEnd = false;
  long refuseWriteAt = -1;  // a write starting there (the first pass starts none there)

  static ssize_t write(void* cookie, const char* buf, size_t size) {
    auto* f = static_cast<FaultyFile*>(cookie);
    if (f->position == f->refuseWriteAt) return -1;
    // The data only grows: a length filled in near the start overwrites its bytes and leaves the
    // rest and the size alone.
    if (f->data.size() < std::size_t(f->position) + size) f->data.resize(std::size_t(f->position) + size);
    std::memcpy(f->data.data() + f->position, buf, size);
    f->position += long(size);
    return ssize_t(size);
  }
  static int seek(void* cookie, off64_t* offset, int whence) {
    auto* f = static_cast<FaultyFile*>(cookie);
    long target = whence == SEEK_SET   ? long(*offset)
                  : whence == SEEK_CUR ? f->position + long(*offset)
                                       : long(f->data.size()) + long(*offset);
    // Refused before the position changes, so a failed seek leaves the stream where it was.
    if ((whence == SEEK_SET && target == f->refuseSeekTo) || (whence == SEEK_END && f->refuseSeekToEnd)) return -1;
    f->position = target;
    *offset = target;
    return 0;
  }
};

TEST(JpegWriter, FailedRepositioningAndLengthWrites) {
  const int w = 64, h = 48;
  const Bytes picture = testPicture(w, h);
  const Bytes thumbnail = thumbnailOf(picture, w, h);
  const Bytes header = headerFor(w, h, kFirmware1005, kJune2001, 0);
  // As a position in the file: 12 + 406 + 70 = 488. The APP1 length sits at 4, after SOI and the
  // marker.
  const long thumbnailLengthField = long(kTiff) + 406 + 70;
  struct Case {
    const char* what;
    long seekTo, writeAt;
    bool seekToEnd;
    int32_t result;
  };
  // One fault per case, with the last one proving that the in-memory stream itself works when
  // nothing is refused.
  const Case cases[] = {
      {"seek to the APP1 length", 4, -1, false, OZIMAGE_CANNOT_SEEK},
      {"seek to the thumbnail length", thumbnailLengthField, -1, false, OZIMAGE_CANNOT_SEEK},
      {"seek back to the end", -1, -1, true, OZIMAGE_CANNOT_SEEK},
      {"write of the APP1 length", -1, 4, false, OZIMAGE_WRITE_FAILED},
      {"write of the thumbnail length", -1, thumbnailLengthField, false, OZIMAGE_WRITE_FAILED},
      {"nothing", -1, -1, false, OZIMAGE_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FaultyFile faulty;
    faulty.refuseSeekTo = c.seekTo;
    faulty.refuseSeekToEnd = c.seekToEnd;
    faulty.refuseWriteAt = c.writeAt;
    // The cookie is the local object, which must outlive the stream because fclose may still write
    // to it. Reading and closing need no handler.
    std::FILE* f = fopencookie(&faulty, "wb", {nullptr, &FaultyFile::write, &FaultyFile::seek, nullptr});
    ASSERT_NE(f, nullptr);
    const int32_t result =
        oz::writeJpegFile(f, oz::PictureRows::topDown(picture.data(), w), w, h, thumbnail.data(), header.data(), 90);
    std::fclose(f);
    EXPECT_EQ(result, c.result);
  }
}

TEST(JpegWriter, AStreamThatCannotSeekIsRefusedBeforeWriting) {
  int channel[2];
  ASSERT_EQ(pipe(channel), 0);
  std::FILE* f = fdopen(channel[1], "wb");
  ASSERT_NE(f, nullptr);
  const Bytes picture = testPicture(16, 16);
  EXPECT_EQ(
      oz::writeJpegFile(f, oz::PictureRows::topDown(picture.data(), 16), 16, 16, Bytes(oz::kThumbnailBytes).data(),
                        headerFor(16, 16, kFirmware1005, kJune2001, 0).data(), 90),
      OZIMAGE_CANNOT_SEEK);
  // Closes the only write end, so the read below returns 0 at end of file if the pipe is empty,
  // rather than blocking.
  std::fclose(f);
  char byte;
  EXPECT_EQ(read(channel[0], &byte, 1), 0);  // nothing was written
  close(channel[0]);
}

#endif  // __linux__

}  // namespace
