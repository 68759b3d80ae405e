// The raw decoder: the worked examples, every code word, the predictor's rounding and
// clamping, the look-ahead window at segment ends, sizes the planes do not fill, corrupt
// lengths and data, agreement with the camera-side encoder's reconstruction, and byte for
// byte agreement with a plain reference decoder on random, cut and camera-made data.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "decode/raw_decoder.hpp"
#include "mosaic_encoder.hpp"
#include "ozcore/difference_code.hpp"
#include "synthetic_photo.hpp"

namespace {

// The decoder as first written, kept to check the fast one against: the 12-bit window
// advanced code by code through a reader that answers 0 beyond the data, the bits shifted
// in at a segment's end repeating its last bit, the differences stored and the planes
// built from them afterwards. Its table and predictor are its own, made from the code
// words alone.
namespace reference {

struct WindowEntry {
  int difference;
  unsigned length;
};

std::array<WindowEntry, 4096> makeWindowTable() {
  std::array<WindowEntry, 4096> table{};
  for (const oz::difference_code::CodeWord& word : oz::difference_code::kCodeWords) {
    const std::size_t span = std::size_t(1) << (12 - word.length);
    for (std::size_t i = word.bits * span; i < (word.bits + 1u) * span; ++i) table[i] = {word.difference, word.length};
  }
  return table;
}

const std::array<WindowEntry, 4096>& windowTable() {
  static const std::array<WindowEntry, 4096> table = makeWindowTable();
  return table;
}

uint8_t predicted(uint8_t above, uint8_t left, int difference) {
  const int value = ((int(above) + int(left)) >> 1) + difference;
  return uint8_t(value < 0 ? 0 : value > 255 ? 255 : value);
}

class BitReader {
 public:
  BitReader(const uint8_t* data, std::size_t bytes) : data_(data), bytes_(bytes) {}
  uint32_t byteAt(uint64_t index) const { return index < bytes_ ? data_[index] : 0; }
  // `count` (1 to 24) bits from `position`, right-aligned.
  uint32_t bits(uint64_t position, unsigned count) const {
    const uint64_t first = position >> 3;
    const uint32_t word = byteAt(first) << 24 | byteAt(first + 1) << 16 | byteAt(first + 2) << 8 | byteAt(first + 3);
    return (word << (position & 7)) >> (32 - count);
  }

 private:
  const uint8_t* data_;
  std::size_t bytes_;
};

class SegmentDecoder {
 public:
  SegmentDecoder(const BitReader& reader, uint64_t firstByte, uint64_t lengthBytes)
      : reader_(reader), end_((firstByte + lengthBytes) * 8), position_(firstByte * 8) {}

  void decode(std::size_t columns, std::size_t rows, uint8_t* edge, int* difference) {
    const uint64_t head = position_ / 8;
    for (std::size_t i = 0; i <= columns; ++i) edge[i] = uint8_t(reader_.byteAt(head + i));
    position_ += 8 * (uint64_t(columns) + 1);
    uint32_t window = readUnlimited(12);
    const uint64_t count = uint64_t(columns - 1) * (rows - 1);
    uint64_t i = 0;
    std::size_t column = 1, row = 1, edgeNext = columns + 1;
    while (i < count && position_ < end_ && row < rows) {
      const WindowEntry entry = windowTable()[window & 0xFFF];
      difference[i++] = entry.difference;
      ++column;
      window = (window << entry.length | readWithinSegment(entry.length)) & 0xFFF;
      if (column == columns) {
        ++row;
        column = 1;
        edge[edgeNext++] = uint8_t(window >> 4);
        window = (window << 8 | readUnlimited(8)) & 0xFFF;
      }
    }
  }

 private:
  uint32_t readUnlimited(unsigned count) {
    const uint32_t value = reader_.bits(position_, count);
    position_ += count;
    return value;
  }
  uint32_t readWithinSegment(unsigned count) {
    if (end_ - position_ >= count) return readUnlimited(count);
    const unsigned available = unsigned(end_ - position_);
    const uint32_t value = readUnlimited(available);
    const unsigned repeated = count - available;
    const uint32_t lastBit = reader_.bits(position_ - 1, 1);
    return value << repeated | (lastBit ? (uint32_t(1) << repeated) - 1 : 0);
  }

  const BitReader& reader_;
  const uint64_t end_;
  uint64_t position_;
};

std::vector<uint8_t> decode(const std::vector<uint8_t>& data, const oz::SegmentLengths& lengths, int w, int h) {
  std::vector<uint8_t> mosaic(std::size_t(w) * std::size_t(h), 0);
  const std::size_t columns = std::size_t(w / 2), rows = std::size_t(h / 2);
  if (columns == 0 || rows == 0) return mosaic;
  const BitReader reader(data.data(), data.size());
  uint64_t firstByte = 0;
  for (int s = 0; s < 4; ++s) {
    std::vector<uint8_t> edge(columns + rows, 0);
    std::vector<int> difference(std::max<std::size_t>((columns - 1) * (rows - 1), 1), 0);
    SegmentDecoder(reader, firstByte, lengths.bytes[s]).decode(columns, rows, edge.data(), difference.data());
    firstByte += lengths.bytes[s];
    const int* d = difference.data();
    uint8_t* above = mosaic.data() + (s / 2) * w + s % 2;
    for (std::size_t c = 0; c < columns; ++c) above[2 * c] = edge[c];
    for (std::size_t r = 1; r < rows; ++r) {
      uint8_t* row = above + 2 * std::size_t(w);
      row[0] = edge[columns + r - 1];
      for (std::size_t c = 1; c < columns; ++c) row[2 * c] = predicted(above[2 * c], row[2 * c - 2], *d++);
      above = row;
    }
  }
  return mosaic;
}

}  // namespace reference

constexpr uint8_t kUnwritten = 0xA5;

using Bytes = std::vector<uint8_t>;
using Plane = std::vector<std::vector<int>>;

// Head bytes, then a bit string ('0'/'1', blanks ignored) packed most significant bit
// first, then `padding` zero bytes.
Bytes segment(const Bytes& head, const std::string& bits, std::size_t padding = 0) {
  Bytes out = head;
  int used = 8;
  for (char c : bits) {
    if (c == ' ') continue;
    if (used == 8) {
      out.push_back(0);
      used = 0;
    }
    if (c == '1') out.back() |= uint8_t(0x80 >> used);
    ++used;
  }
  out.insert(out.end(), padding, 0);
  return out;
}

struct Picture {
  Bytes data;
  oz::SegmentLengths lengths{};
};

Picture fourSegments(const Bytes& s0, const Bytes& s1, const Bytes& s2, const Bytes& s3) {
  Picture p;
  const Bytes* segments[4] = {&s0, &s1, &s2, &s3};
  for (int s = 0; s < 4; ++s) {
    p.data.insert(p.data.end(), segments[s]->begin(), segments[s]->end());
    p.lengths.bytes[s] = uint32_t(segments[s]->size());
  }
  return p;
}

Picture sameSegmentFourTimes(const Bytes& s) { return fourSegments(s, s, s, s); }

Bytes decode(const Bytes& data, const oz::SegmentLengths& lengths, int w, int h) {
  Bytes mosaic(std::size_t(w) * std::size_t(h), kUnwritten);
  EXPECT_EQ(oz::decodeMosaic(mosaic.data(), data.data(), data.size(), lengths, w, h), 0);
  return mosaic;
}

Bytes decode(const Picture& p, int w, int h) { return decode(p.data, p.lengths, w, h); }

Plane planeOf(const Bytes& mosaic, int w, int h, int s) {
  Plane plane(std::size_t(h / 2), std::vector<int>(std::size_t(w / 2)));
  for (int r = 0; r < h / 2; ++r) {
    for (int c = 0; c < w / 2; ++c) plane[r][c] = mosaic[std::size_t(2 * r + s / 2) * w + 2 * c + s % 2];
  }
  return plane;
}

void expectAllPlanes(const Bytes& mosaic, int w, int h, const Plane& expected) {
  for (int s = 0; s < 4; ++s) EXPECT_EQ(planeOf(mosaic, w, h, s), expected) << "plane " << s;
}

TEST(RawDecoder, WorkedExamplesDecodeToTheirPlanes) {
  // 4 x 4: head 100 102 98, code 010 (+3) on the prediction (102 + 98) / 2.
  expectAllPlanes(decode(sameSegmentFourTimes({0x64, 0x66, 0x62, 0x40, 0x00}), 4, 4), 4, 4, {{100, 102}, {98, 103}});
  // 6 x 6: head 10 20 30 40; codes 0, +9; raw 50; codes -6, 0; raw 0; padding.
  expectAllPlanes(decode(sameSegmentFourTimes({0x0A, 0x14, 0x1E, 0x28, 0x38, 0xCA, 0x80, 0x00}), 6, 6), 6, 6,
                  {{10, 20, 30}, {40, 30, 39}, {50, 34, 36}});
}

TEST(RawDecoder, PlanesInterleaveIntoTheirMosaicSites) {
  auto withFirst = [](uint8_t first) { return Bytes{first, 0x66, 0x62, 0x40, 0x00}; };
  const Bytes mosaic = decode(fourSegments(withFirst(100), withFirst(101), withFirst(102), withFirst(103)), 4, 4);
  EXPECT_EQ(mosaic, (Bytes{100, 101, 102, 102,  //
                           102, 103, 102, 102,  //
                           98, 98, 103, 103,    //
                           98, 98, 103, 103}));
}

TEST(RawDecoder, EveryCodeWordDecodesToItsDifference) {
  struct Word {
    const char* bits;
    int difference;
  };
  const Word words[] = {{"00", 0},
                        {"011", -3},
                        {"010", 3},
                        {"101", -6},
                        {"110", 6},
                        {"1000", -9},
                        {"1110", 9},
                        {"10011", -13},
                        {"11110", 13},
                        {"100101", -17},
                        {"111110", 17},
                        {"1001000", -24},
                        {"1111110", 24},
                        {"10010011", -36},
                        {"11111110", 36},
                        {"100100101", -48},
                        {"111111110", 48},
                        {"1001001001", -67},
                        {"1111111110", 67},
                        {"10010010001", -91},
                        {"11111111110", 91},
                        {"100100100001", -133},
                        {"111111111110", 133},
                        {"100100100000", -160},
                        {"111111111111", 160}};
  for (const Word& word : words) {
    // A prediction that leaves room for the difference, so nothing is clamped.
    SCOPED_TRACE(word.bits);
    const uint8_t p = word.difference < 0 ? 200 : 50;
    const Bytes s = segment({0, p, p}, word.bits, 3);
    expectAllPlanes(decode(sameSegmentFourTimes(s), 4, 4), 4, 4, {{0, p}, {p, p + word.difference}});
  }
}

TEST(RawDecoder, PredictionHalvesByTruncationAndClampsTheResult) {
  struct Case {
    const char* name;
    uint8_t above;
    uint8_t left;
    const char* code;
    int expected;
  };
  const Case cases[] = {
      {"halving truncates", 0, 1, "00", 0},
      {"clamped at 255", 250, 250, "11110", 255},  // 250 + 13
      {"clamped at 0", 5, 5, "1000", 0},           // 5 - 9
      {"largest step past 255", 255, 254, "111111111111", 255},
      {"largest step below 0", 0, 1, "100100100000", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes s = segment({7, c.above, c.left}, c.code, 3);
    expectAllPlanes(decode(sameSegmentFourTimes(s), 4, 4), 4, 4, {{7, c.above}, {c.left, c.expected}});
  }
}

TEST(RawDecoder, EqualEdgesAndZeroDifferencesGiveAFlatPlane) {
  // 8 x 8: per row three codes 00, then the next row's first value (0 after the last).
  const std::string row = "00 00 00 01001101 ";
  const Bytes s = segment({77, 77, 77, 77, 77}, row + row + "00 00 00 00000000", 2);
  const Bytes mosaic = decode(sameSegmentFourTimes(s), 8, 8);
  EXPECT_TRUE(std::all_of(mosaic.begin(), mosaic.end(), [](uint8_t v) { return v == 77; }));
}

TEST(RawDecoder, OnePlaneRowTakesOnlyTheHeadBytes) {
  // H = 2: the stream after the head is never read, whatever it holds.
  const Bytes s = {11, 22, 33, 44, 0xFF, 0xFF, 0xFF};
  expectAllPlanes(decode(sameSegmentFourTimes(s), 6, 2), 6, 2, {{11, 22, 33}});
}

TEST(RawDecoder, ReadsPastASegmentsEndLeaveThePictureUnchanged) {
  // The 6 x 6 segment ends right after the last row; the row-end read runs into the next
  // segment (or beyond the data, for segment 3), whatever it holds.
  const Bytes s = {0x0A, 0x14, 0x1E, 0x28, 0x38, 0xCA, 0x80, 0x00};
  const Bytes next = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  const Plane expected = {{10, 20, 30}, {40, 30, 39}, {50, 34, 36}};
  const Bytes mosaic = decode(fourSegments(s, next, s, next), 6, 6);
  EXPECT_EQ(planeOf(mosaic, 6, 6, 0), expected);
  EXPECT_EQ(planeOf(mosaic, 6, 6, 2), expected);
}

TEST(RawDecoder, BitsShiftedInAtTheSegmentsEndRepeatItsLastBit) {
  // 4 x 6, a 5-byte segment: head 0 10 20, then the 12-bit code for +160 and the bits
  // 0001, where the segment ends. Shifting the code out runs 8 bits past the end; they
  // repeat the last bit, so the next row's first value is 0001 1111 = 31 (not 16, which
  // reading on into the zero bytes after it would give). That row's difference is never
  // decoded: 0.
  const Bytes s = segment({0, 10, 20}, "111111111111 0001");
  ASSERT_EQ(s.size(), 5u);
  const Picture p = fourSegments(s, s, s, s);
  const Plane expected = {{0, 10}, {20, 175}, {31, 103}};
  expectAllPlanes(decode(p, 4, 6), 4, 6, expected);
}

TEST(RawDecoder, WhatASegmentDoesNotSupplyIsZero) {
  // Segment 1 is only its head: its later rows' first values and all its differences
  // are 0, not what segment 0 left behind.
  const Bytes full = {0x0A, 0x14, 0x1E, 0x28, 0x38, 0xCA, 0x80, 0x00};
  const Bytes headOnly = {10, 20, 30, 40};
  const Bytes mosaic = decode(fourSegments(full, headOnly, full, full), 6, 6);
  EXPECT_EQ(planeOf(mosaic, 6, 6, 0), (Plane{{10, 20, 30}, {40, 30, 39}, {50, 34, 36}}));
  EXPECT_EQ(planeOf(mosaic, 6, 6, 1), (Plane{{10, 20, 30}, {40, 30, 30}, {0, 15, 22}}));
}

TEST(RawDecoder, SitesNoPlaneCoversAreZero) {
  struct Case {
    int w, h;
  };
  const Case cases[] = {{5, 5}, {5, 4}, {4, 5}, {3, 6}, {1, 1}, {1, 7}, {7, 1}, {2, 2}};
  const Bytes s = {0x64, 0x66, 0x62, 0x40, 0x00};
  for (const Case& c : cases) {
    const Bytes mosaic = decode(sameSegmentFourTimes(s), c.w, c.h);
    for (int y = 0; y < c.h; ++y) {
      for (int x = 0; x < c.w; ++x) {
        const uint8_t v = mosaic[std::size_t(y) * c.w + x];
        EXPECT_NE(v, kUnwritten) << c.w << "x" << c.h << " at " << x << "," << y;
        if (x >= c.w / 2 * 2 || y >= c.h / 2 * 2) {
          EXPECT_EQ(v, 0) << c.w << "x" << c.h << " at " << x << "," << y;
        }
      }
    }
  }
  // One column wide (W = 3): row 1 starts with the head's byte, later rows are never
  // supplied and start with 0.
  const Bytes narrow = {9, 8, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(planeOf(decode(sameSegmentFourTimes(narrow), 3, 8), 3, 8, 0), (Plane{{9}, {8}, {0}, {0}}));
}

TEST(RawDecoder, CorruptLengthsAndDataDecodeDeterministicallyWithinBounds) {
  std::mt19937 random(20010506);
  const uint32_t garbage[] = {0, 1, 2, 3, 7, 100, 5000, 0xFFFFFF, 0xFFFFFFFF};
  const int sizes[][2] = {{2, 2}, {4, 4}, {6, 6}, {7, 5}, {3, 9}, {64, 48}, {130, 2}, {2, 130}};
  for (int round = 0; round < 200; ++round) {
    Bytes data(random() % 300);
    for (uint8_t& b : data) b = uint8_t(random());
    oz::SegmentLengths lengths{};
    for (uint32_t& length : lengths.bytes) {
      length = random() % 2 ? garbage[random() % std::size(garbage)] : uint32_t(random() % (data.size() + 1));
    }
    const int w = sizes[round % std::size(sizes)][0];
    const int h = sizes[round % std::size(sizes)][1];
    const Bytes first = decode(data, lengths, w, h);
    Bytes again(first.size(), 0x5A);  // a buffer holding something else gives the same picture
    ASSERT_EQ(oz::decodeMosaic(again.data(), data.data(), data.size(), lengths, w, h), 0);
    ASSERT_EQ(first, again) << "round " << round;
  }
  // No data at all: every value is 0.
  const Bytes none = decode(Bytes{}, oz::SegmentLengths{{0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF}}, 6, 6);
  EXPECT_TRUE(std::all_of(none.begin(), none.end(), [](uint8_t v) { return v == 0; }));
}

Bytes randomMosaic(std::mt19937& random, int w, int h) {
  Bytes m(std::size_t(w) * h);
  for (uint8_t& v : m) v = uint8_t(random());
  return m;
}

// Smooth shading with edges and sensor noise, per colour site.
Bytes photoLikeMosaic(std::mt19937& random, int w, int h) {
  Bytes m(std::size_t(w) * h);
  std::normal_distribution<double> noise(0.0, 2.0);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const int site = 2 * (y % 2) + x % 2;
      double v = 40 + 150.0 * x / w + 40.0 * y / h + 12 * site + noise(random);
      if ((x / 37 + y / 23) % 3 == 0) v *= 0.5;  // hard edges
      m[std::size_t(y) * w + x] = uint8_t(std::clamp(v, 0.0, 255.0));
    }
  }
  return m;
}

TEST(RawDecoder, DecodesExactlyWhatTheCameraEncoderReconstructs) {
  std::mt19937 random(7);
  const int sizes[][2] = {{2, 2}, {4, 2}, {2, 6}, {3, 3}, {6, 6}, {7, 5}, {3, 10}, {66, 40}, {642, 480}};
  for (const auto& size : sizes) {
    const int w = size[0], h = size[1];
    for (bool photo : {false, true}) {
      const Bytes mosaic = photo ? photoLikeMosaic(random, w, h) : randomMosaic(random, w, h);
      const oz::camera::EncodedMosaic encoded = oz::camera::encodeMosaic(mosaic.data(), uint16_t(w), uint16_t(h));
      oz::SegmentLengths lengths{};
      std::copy(encoded.segmentBytes.begin(), encoded.segmentBytes.end(), lengths.bytes);
      ASSERT_EQ(decode(encoded.data, lengths, w, h), encoded.reconstruction)
          << w << "x" << h << (photo ? " photo" : " random");
      if (photo && w >= 64) {
        // The encoder's choice must follow the picture, not merely agree with the decoder.
        uint64_t error = 0;
        for (std::size_t i = 0; i < mosaic.size(); ++i)
          error += uint64_t(std::abs(mosaic[i] - encoded.reconstruction[i]));
        EXPECT_LT(double(error) / double(mosaic.size()), 3.0) << w << "x" << h;
      }
    }
  }
}

// Where two mosaics first differ, or "" when they are equal.
std::string firstDifference(const Bytes& got, const Bytes& expected, int w) {
  if (got.size() != expected.size()) return "sizes differ";
  const auto at = std::mismatch(got.begin(), got.end(), expected.begin());
  if (at.first == got.end()) return "";
  const std::size_t i = std::size_t(at.first - got.begin());
  std::ostringstream out;
  out << "at x " << i % std::size_t(w) << ", y " << i / std::size_t(w) << ": " << int(*at.first) << " instead of "
      << int(*at.second);
  return out.str();
}

// Decodes with both decoders; `data` is copied to a buffer of exactly its size, so that
// the sanitizers see any read past it.
std::string differenceFromReference(const Bytes& data, const oz::SegmentLengths& lengths, int w, int h) {
  const Bytes exact(data.begin(), data.end());
  return firstDifference(decode(exact, lengths, w, h), reference::decode(exact, lengths, w, h), w);
}

std::string describe(const oz::SegmentLengths& lengths, std::size_t dataBytes, int w, int h) {
  std::ostringstream out;
  out << w << "x" << h << ", " << dataBytes << " bytes, lengths " << lengths.bytes[0] << " " << lengths.bytes[1] << " "
      << lengths.bytes[2] << " " << lengths.bytes[3];
  return out.str();
}

struct Encoded {
  Bytes data;
  oz::SegmentLengths lengths{};
  Bytes reconstruction;
};

Encoded encodePhoto(int w, int h, uint32_t seed) {
  const Bytes rgb = oz::camera::syntheticPhoto(uint16_t(w), uint16_t(h), seed);
  const Bytes mosaic = oz::camera::sampleMosaic(rgb.data(), uint16_t(w), uint16_t(h));
  oz::camera::EncodedMosaic encoded = oz::camera::encodeMosaic(mosaic.data(), uint16_t(w), uint16_t(h));
  Encoded e;
  e.data = std::move(encoded.data);
  std::copy(encoded.segmentBytes.begin(), encoded.segmentBytes.end(), e.lengths.bytes);
  e.reconstruction = std::move(encoded.reconstruction);
  return e;
}

// Sizes for the comparisons: the smallest planes, odd sizes, one-row and one-column
// planes, long and tall planes, and whole camera pictures.
constexpr int kComparedSizes[][2] = {{1, 1},   {2, 2},    {3, 3},    {2, 9},     {9, 2},    {4, 4},   {5, 7},
                                     {6, 6},   {8, 3},    {16, 16},  {33, 17},   {64, 48},  {130, 4}, {4, 130},
                                     {255, 9}, {4002, 6}, {6, 2002}, {642, 480}, {640, 481}};

TEST(RawDecoderAgainstReference, RandomDataAndGarbageLengths) {
  std::mt19937 random(1997);
  const uint32_t garbage[] = {0, 1, 2, 3, 7, 13, 100, 5000, 0xFFFFFF, 0x7FFFFFFF, 0xFFFFFFFF};
  for (int round = 0; round < 600; ++round) {
    const int w = kComparedSizes[round % std::size(kComparedSizes)][0];
    const int h = kComparedSizes[round % std::size(kComparedSizes)][1];
    // Random bits take about 3.3 bits a code: up to enough for every segment, often less.
    const std::size_t full = std::size_t(w) * std::size_t(h) / 2 + 64;
    Bytes data(random() % (full + 1));
    for (uint8_t& b : data) b = uint8_t(random());
    oz::SegmentLengths lengths{};
    const int style = round % 3;
    for (uint32_t& length : lengths.bytes) {
      if (style == 0) {
        length = uint32_t(data.size() / 4 + random() % 9) - 4;  // near an even split; may wrap to huge
      } else if (style == 1) {
        length = uint32_t(random() % (data.size() + 1));
      } else {
        length = garbage[random() % std::size(garbage)];
      }
    }
    EXPECT_EQ(differenceFromReference(data, lengths, w, h), "") << describe(lengths, data.size(), w, h);
  }
}

// Four segments of random heads and rows of code words from `nextWord` (appending one
// word's bits), each row ended by a random row-end byte and each segment padded with
// `padding` zero bytes.
template <class NextWord>
Encoded segmentsOfWords(int w, int h, std::mt19937& random, std::size_t padding, NextWord nextWord) {
  Encoded e;
  for (int s = 0; s < 4; ++s) {
    Bytes head(std::size_t(w / 2 + 1));
    for (uint8_t& b : head) b = uint8_t(random());
    std::string bits;
    for (int r = 1; r < h / 2; ++r) {
      for (int col = 1; col < w / 2; ++col) nextWord(bits);
      for (int i = 0; i < 8; ++i) bits += char('0' + random() % 2);
    }
    const Bytes one = segment(head, bits, padding);
    e.data.insert(e.data.end(), one.begin(), one.end());
    e.lengths.bytes[s] = uint32_t(one.size());
  }
  return e;
}

void appendWord(std::string& bits, std::size_t word) {
  const oz::difference_code::CodeWord& code = oz::difference_code::kCodeWords[word];
  for (int i = code.length - 1; i >= 0; --i) bits += char('0' + (code.bits >> i & 1));
}

// Four segments of mostly 12-bit code words: rows about as long as a row can be, which
// brings the decoder's own limits for decoding a row in one go up to the segment's end.
// The odd shorter word varies where the rows end.
Encoded longCodeSegments(int w, int h, std::mt19937& random) {
  const char* const longest[] = {"100100100001", "111111111110", "100100100000", "111111111111"};
  return segmentsOfWords(w, h, random, 2, [&](std::string& bits) {
    if (random() % 8 != 0) {
      bits += longest[random() % 4];
    } else {
      appendWord(bits, random() % 25);
    }
  });
}

// Moves each segment's end, then the data's end, byte by byte over the last `span` bytes.
void expectEveryEndAgrees(const Encoded& e, int w, int h, int span) {
  for (int s = 0; s < 4; ++s) {
    for (int delta = -span; delta <= span / 4; ++delta) {
      oz::SegmentLengths lengths = e.lengths;
      lengths.bytes[s] = uint32_t(std::max<int64_t>(0, int64_t(lengths.bytes[s]) + delta));
      ASSERT_EQ(differenceFromReference(e.data, lengths, w, h), "") << describe(lengths, e.data.size(), w, h);
    }
  }
  for (int cut = 0; cut <= span && std::size_t(cut) <= e.data.size(); ++cut) {
    const Bytes shorter(e.data.begin(), e.data.end() - cut);
    ASSERT_EQ(differenceFromReference(shorter, e.lengths, w, h), "") << describe(e.lengths, shorter.size(), w, h);
  }
}

TEST(RawDecoderAgainstReference, EverySegmentEndAndDataEndNearTheLastCodes) {
  // Puts the end at every place relative to the last codes and row-end bytes.
  std::mt19937 random(31);
  for (int variant = 0; variant < 40; ++variant) {
    SCOPED_TRACE("long codes, variant " + std::to_string(variant));
    expectEveryEndAgrees(longCodeSegments(20, 12, random), 20, 12, 60);
    expectEveryEndAgrees(longCodeSegments(70, 6, random), 70, 6, 60);
  }
  for (const auto& size : {std::array<int, 2>{20, 12}, std::array<int, 2>{7, 9}}) {
    SCOPED_TRACE("random bytes");
    Encoded e;
    e.data.resize(std::size_t(size[0]) * std::size_t(size[1]));
    for (uint8_t& b : e.data) b = uint8_t(random());
    for (uint32_t& length : e.lengths.bytes) length = uint32_t(e.data.size() / 4);
    expectEveryEndAgrees(e, size[0], size[1], 60);
  }
  const int camera[][2] = {{48, 36}, {10, 4}, {2, 8}, {642, 480}};
  for (const auto& size : camera) {
    SCOPED_TRACE("camera " + std::to_string(size[0]) + "x" + std::to_string(size[1]));
    expectEveryEndAgrees(encodePhoto(size[0], size[1], 5), size[0], size[1], size[0] > 100 ? 12 : 60);
  }
}

// Four segments of short code words only, so that a 12-bit window holds several whole
// ones, each segment padded with zero bytes (more "00" codes) that keep every row well
// inside it: the rows are decoded several codes per lookup, and a row's end, or the end of
// the stretch of codes decoded at a time, falls at every place within a window's words.
Encoded shortCodeSegments(int w, int h, std::mt19937& random) {
  return segmentsOfWords(w, h, random, 2 * std::size_t(w) + 64, [&](std::string& bits) {
    // Mostly the 2- to 4-bit words; now and then a longer one.
    appendWord(bits, random() % 16 == 0 ? random() % 25 : random() % 7);
  });
}

TEST(RawDecoderAgainstReference, ShortCodesEndingAnywhereInARowAndAStretch) {
  std::mt19937 random(44);
  // Plane widths past each count of codes a row ends on, within a block of columns and
  // around the stretch of 512 codes.
  const int columns[] = {9, 10, 11, 12, 16, 17, 18, 19, 25, 33, 34, 35, 100, 509, 511, 512, 513, 514, 515, 1030};
  for (const int c : columns) {
    for (const int h : {6, 16}) {
      const int w = 2 * c + (c % 2);
      const Encoded e = shortCodeSegments(w, h, random);
      EXPECT_EQ(differenceFromReference(e.data, e.lengths, w, h), "") << describe(e.lengths, e.data.size(), w, h);
    }
  }
}

TEST(RawDecoderAgainstReference, CameraPicturesTruncatedAnywhere) {
  const Encoded e = encodePhoto(66, 40, 9);
  for (std::size_t size = 0; size <= e.data.size(); ++size) {
    const Bytes truncated(e.data.begin(), e.data.begin() + std::ptrdiff_t(size));
    ASSERT_EQ(differenceFromReference(truncated, e.lengths, 66, 40), "") << describe(e.lengths, size, 66, 40);
  }
}

TEST(RawDecoderAgainstReference, CameraPicturesOfEverySizeDecodeToTheirReconstruction) {
  uint32_t seed = 1;
  for (const auto& size : kComparedSizes) {
    const int w = size[0], h = size[1];
    const Encoded e = encodePhoto(w, h, seed++);
    const Bytes mosaic = decode(e.data, e.lengths, w, h);
    EXPECT_EQ(firstDifference(mosaic, e.reconstruction, w), "") << w << "x" << h;
    EXPECT_EQ(firstDifference(mosaic, reference::decode(e.data, e.lengths, w, h), w), "") << w << "x" << h;
  }
}

}  // namespace
