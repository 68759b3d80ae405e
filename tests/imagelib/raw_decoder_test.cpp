// The raw decoder: the worked examples, every code word, the predictor's rounding and
// clamping, the look-ahead window at segment ends, sizes the planes do not fill, corrupt
// lengths and data, and agreement with the camera-side encoder's reconstruction.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "decode/raw_decoder.hpp"
#include "mosaic_encoder.hpp"

namespace {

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
  expectAllPlanes(decode(sameSegmentFourTimes({0x64, 0x66, 0x62, 0x40, 0x00}), 4, 4), 4, 4,
                  {{100, 102}, {98, 103}});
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
      {"clamped at 255", 250, 250, "11110", 255},      // 250 + 13
      {"clamped at 0", 5, 5, "1000", 0},               // 5 - 9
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
        for (std::size_t i = 0; i < mosaic.size(); ++i) error += uint64_t(std::abs(mosaic[i] - encoded.reconstruction[i]));
        EXPECT_LT(double(error) / double(mosaic.size()), 3.0) << w << "x" << h;
      }
    }
  }
}

}  // namespace
