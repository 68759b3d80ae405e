// Exif prefix of a JPEG file: everything from SOI to the thumbnail's SOI, laid out so
// that every offset follows from the lengths of the model and date strings alone.
// All TIFF numbers are little-endian; the APP1 length is big-endian like every JPEG field.
#include "write/exif_header.hpp"

#include <cstring>
#include <string>

#include "ozcore/picture_header.hpp"
#include "write/tiff_types.hpp"

namespace oz {

namespace {

// Offsets within the TIFF structure that do not depend on the strings.
constexpr uint32_t kIfd0 = 8;
constexpr uint32_t kMakeAt = 98;
constexpr uint32_t kModelAt = 120;

void appendDecimal(std::string& s, unsigned value) { s += std::to_string(value); }

// Two digits at least: a leading zero below 10, every digit from 100 on.
void appendTwoDigits(std::string& s, unsigned value) {
  if (value < 10) s += '0';
  appendDecimal(s, value);
}

}  // namespace

std::string cameraModel(const uint8_t* header) {
  const uint8_t* v = header + header_offset::kFirmwareVersion;
  std::string s = kCameraModelName;
  s += " V";
  appendDecimal(s, v[0]);
  s += '.';
  appendDecimal(s, v[1]);
  s += '.';
  appendTwoDigits(s, v[2]);
  appendTwoDigits(s, v[3]);
  return s;
}

std::string captureDate(const uint8_t* header) {
  const uint8_t* t = header + header_offset::kCaptureTime;
  std::string s;
  appendTwoDigits(s, t[2]);
  appendTwoDigits(s, t[3]);
  s += ':';
  appendTwoDigits(s, t[0]);
  s += ':';
  appendTwoDigits(s, t[1]);
  s += ' ';
  appendTwoDigits(s, t[4]);
  s += ':';
  appendTwoDigits(s, t[5]);
  s += ':';
  appendTwoDigits(s, t[6]);
  return s;
}

namespace {

// Length of a string with its zero byte, and that length rounded up to an even number
// (TIFF values start on word boundaries).
uint32_t withZero(const std::string& s) { return uint32_t(s.size() + 1); }
uint32_t padded(uint32_t n) { return n + (n & 1); }

class Tiff {
 public:
  explicit Tiff(uint8_t* base) : base_(base) {}

  void u16(uint32_t at, uint32_t v) {
    base_[at] = uint8_t(v);
    base_[at + 1] = uint8_t(v >> 8);
  }
  void u32(uint32_t at, uint32_t v) {
    u16(at, v);
    u16(at + 2, v >> 16);
  }
  void bytes(uint32_t at, const void* data, std::size_t n) { std::memcpy(base_ + at, data, n); }

  // A value that fits the 4-byte field (SHORT values sit in its low half) or an offset.
  void entry(uint32_t at, uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
    u16(at, tag);
    u16(at + 2, type);
    u32(at + 4, count);
    u32(at + 8, value);
  }
  void entryBytes(uint32_t at, uint16_t tag, const char (&value)[5]) {
    entry(at, tag, kUndefined, 4, 0);
    bytes(at + 8, value, 4);
  }
  void rational(uint32_t at, uint32_t numerator, uint32_t denominator) {
    u32(at, numerator);
    u32(at + 4, denominator);
  }

 private:
  uint8_t* base_;
};

}  // namespace

ExifLayout writeExifPrefix(uint8_t* out, std::size_t capacity, const uint8_t* header, int32_t width, int32_t height) {
  const std::string model = cameraModel(header);
  const std::string date = captureDate(header);
  const uint32_t m = withZero(model), d = withZero(date);
  const uint32_t x = kModelAt + padded(m);
  const uint32_t e = x + 16;
  const uint32_t t1 = e + 114;
  const uint32_t t2 = t1 + padded(d);
  const uint32_t n = t2 + padded(d);
  const uint32_t i = n + kHeaderSize + 1;
  const uint32_t j = i + 94;

  ExifLayout layout;
  if (kTiffOffset + j > capacity) return layout;
  std::memset(out, 0, kTiffOffset + j);

  const uint8_t head[kTiffOffset] = {0xFF, 0xD8, 0xFF, 0xE1, 0, 0, 'E', 'x', 'i', 'f', 0, 0};
  std::memcpy(out, head, sizeof head);

  Tiff t(out + kTiffOffset);
  t.bytes(0, "II", 2);
  t.u16(2, 42);
  t.u32(4, kIfd0);

  t.u16(kIfd0, 7);
  t.entry(10, 0x010F, kAscii, uint32_t(sizeof kCameraMake), kMakeAt);
  t.entry(22, 0x0110, kAscii, m, kModelAt);
  t.entry(34, 0x011A, kRational, 1, x);
  t.entry(46, 0x011B, kRational, 1, x + 8);
  t.entry(58, 0x0128, kShort, 1, 2);  // inches
  t.entry(70, 0x0213, kShort, 1, 1);  // centred
  t.entry(82, 0x8769, kLong, 1, e);
  t.u32(94, i);
  t.bytes(kMakeAt, kCameraMake, sizeof kCameraMake);
  t.bytes(kModelAt, model.c_str(), m);
  t.rational(x, 72, 1);
  t.rational(x + 8, 72, 1);

  // The doubled dimensions of a half-size capture need not fit a SHORT; LONG is the other
  // type these tags allow, so a large value is never cut.
  const uint32_t scale = header[header_offset::kSizeFlag] == 1 ? 2 : 1;
  const uint32_t pixelX = uint32_t(width > 0 ? width : 0) * scale;
  const uint32_t pixelY = uint32_t(height > 0 ? height : 0) * scale;
  t.u16(e, 9);
  t.entryBytes(e + 2, 0x9000, "0210");
  t.entry(e + 14, 0x9003, kAscii, d, t1);
  t.entry(e + 26, 0x9004, kAscii, d, t2);
  t.entry(e + 38, 0x9101, kUndefined, 4, 0);
  const uint8_t components[4] = {1, 2, 3, 0};
  t.bytes(e + 46, components, 4);
  t.entry(e + 50, 0x927C, kUndefined, uint32_t(kHeaderSize), n);
  t.entryBytes(e + 62, 0xA000, "0100");
  t.entry(e + 74, 0xA001, kShort, 1, 1);  // sRGB
  t.entry(e + 86, 0xA002, pixelX > 0xFFFF ? kLong : kShort, 1, pixelX);
  t.entry(e + 98, 0xA003, pixelY > 0xFFFF ? kLong : kShort, 1, pixelY);
  t.u32(e + 110, 0);
  t.bytes(t1, date.c_str(), d);
  t.bytes(t2, date.c_str(), d);
  t.bytes(n, header, kHeaderSize);

  t.u16(i, 6);
  t.entry(i + 2, 0x0103, kShort, 1, 6);  // JPEG
  t.entry(i + 14, 0x011A, kRational, 1, i + 78);
  t.entry(i + 26, 0x011B, kRational, 1, i + 86);
  t.entry(i + 38, 0x0128, kShort, 1, 2);
  t.entry(i + 50, 0x0201, kLong, 1, j);
  t.entry(i + 62, 0x0202, kLong, 1, 0);
  t.u32(i + 74, 0);
  t.rational(i + 78, 72, 1);
  t.rational(i + 86, 72, 1);

  layout.bytes = kTiffOffset + j;
  layout.thumbnailLengthOffset = kTiffOffset + i + 70;
  return layout;
}

}  // namespace oz
