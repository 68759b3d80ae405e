// The camera side: sampling a photo through the colour filter, header records and the
// picture header formed from them, chunking, ZTX files read back the way the converter
// reads them, the PPM reader, and the committed sample pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <numeric>
#include <string>
#include <vector>

#include "convert_picture.hpp"
#include "decode/raw_decoder.hpp"
#include "mosaic_encoder.hpp"
#include "ppm_reader.hpp"
#include "test_support.hpp"
#include "ztx_file.hpp"

namespace {

using Bytes = std::vector<uint8_t>;
namespace cam = oz::camera;

// Reads a little-endian number of up to four bytes, starting from the last one so that p[0] ends
// up in the low eight bits: 0x82, 0x02 gives 2, then 2 << 8 | 0x82 = 642.
uint32_t le(const uint8_t* p, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

TEST(CameraEncoder, SamplingTakesEachSitesOwnChannel) {
  // 4 x 2 photo whose pixel (x, y) is R = 10x + y, G = 100 + that, B = 200 + that.
  Bytes rgb;
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 4; ++x) {
      // v stays at or below 31, so R, G and B fall in the separate ranges 0-31, 100-131 and
      // 200-231 and no sum wraps. A wrong channel or a wrong pixel therefore shows in the sampled
      // value.
      const uint8_t v = uint8_t(10 * x + y);
      rgb.insert(rgb.end(), {v, uint8_t(100 + v), uint8_t(200 + v)});
    }
  }
  EXPECT_EQ(cam::sampleMosaic(rgb.data(), 4, 2), (Bytes{100, 10, 120, 30,       // G R G R
                                                        201, 111, 221, 131}));  // B G B G
}

TEST(CameraEncoder, SegmentsKeepTheLookAheadInsideThemselves) {
  // Flat 8 x 8 mosaic: per segment 5 head bytes, per row 3 two-bit codes and a raw byte,
  // the last code 13 bits before the end: 5 + 6 bytes.
  const Bytes flat(64, 90);
  const cam::EncodedMosaic e = cam::encodeMosaic(flat.data(), 8, 8);
  EXPECT_EQ(e.segmentBytes, (std::array<uint32_t, 4>{11, 11, 11, 11}));
  EXPECT_EQ(e.reconstruction, flat);
  // The total is exactly 4 x 11, so no bytes lie between or after the segments.
  EXPECT_EQ(e.data.size(), 44u);
}

cam::PictureInfo sampleInfo() {
  cam::PictureInfo info;
  info.width = 642;
  info.height = 480;
  info.captureTime = {2001, 11, 23, 14, 5, 59};
  info.captureMode = 3;
  info.sizeFlag = 1;
  return info;
}

TEST(CameraEncoder, HeaderRecordHoldsEveryFieldAtItsOffset) {
  // The values probe three-byte storage: three different bytes to show their order, one above 16
  // bits, a small one, and the largest that fits.
  const std::array<uint32_t, 4> segments{0x010203, 70000, 5, 0xFFFFFF};
  const std::vector<uint16_t> chunks{9600, 9600, 123};
  const cam::HeaderRecord r = cam::buildHeaderRecord(sampleInfo(), segments, chunks, 0x1234);

  // The record opens with the number of chunks. It only happens to equal the capture mode, which
  // is checked at byte 44.
  EXPECT_EQ(le(&r[0], 2), 3u);
  // Month and day come before the year, which is split into hundreds and remainder: 2001 is stored
  // as 20, 1.
  EXPECT_EQ(Bytes(r.begin() + 2, r.begin() + 10), (Bytes{11, 23, 20, 1, 14, 5, 59, 0}));
  EXPECT_EQ(le(&r[10], 2), 642u);
  EXPECT_EQ(le(&r[12], 2), 480u);
  EXPECT_EQ(le(&r[14], 2), 0x1234u);
  for (int s = 0; s < 4; ++s) EXPECT_EQ(le(&r[16 + 3 * s], 3), segments[s]);
  // The four lengths fill bytes 16 to 27, so the pixel count starts at 28. 642 x 480 = 308160
  // needs its third byte.
  EXPECT_EQ(le(&r[28], 3), 642u * 480u);
  EXPECT_EQ(r[44], 3);
  EXPECT_EQ(r[45], 1);
  EXPECT_EQ(Bytes(r.begin() + 46, r.begin() + 50), (Bytes{1, 0, 1, 5}));
  for (int k = 0; k < 3; ++k) EXPECT_EQ(le(&r[84 + 2 * k], 2), chunks[k]);
  // Three sizes of two bytes end at byte 89, and the next unused slot must be zero. The full table
  // of 56 slots runs from 84 to 195, the end of the record.
  EXPECT_EQ(le(&r[90], 2), 0u);

  // The picture header the converter forms, read with the library's own readers.
  const oz::PictureHeader h = oz::converter::pictureHeaderFrom(r);
  // The picture header drops the chunk count, so each of these 49 bytes sits two places lower than
  // in the record: the width moves from 10 to 8.
  EXPECT_TRUE(std::equal(h.begin(), h.begin() + 49, r.begin() + 2));
  EXPECT_TRUE(std::all_of(h.begin() + 49, h.begin() + 82, [](uint8_t v) { return v == 0; }));
  EXPECT_EQ(h[82], 1);
  EXPECT_EQ(oz::readLe16(h.data() + oz::header_offset::kWidth), 642u);
  EXPECT_EQ(oz::readLe16(h.data() + oz::header_offset::kHeight), 480u);
  EXPECT_EQ(oz::segmentLengths(h.data()).total(), uint64_t(0x010203) + 70000 + 5 + 0xFFFFFF);
  EXPECT_EQ(h[oz::header_offset::kCaptureMode], 3);
  EXPECT_EQ(h[oz::header_offset::kSizeFlag], 1);
}

TEST(CameraEncoder, ValuesThatDoNotFitTheRecordAreRefused) {
  cam::PictureInfo info = sampleInfo();
  // One more than three bytes can hold.
  EXPECT_THROW(cam::buildHeaderRecord(info, {0x1000000, 0, 0, 0}, {}, 0), cam::ZtxError);
  EXPECT_THROW(cam::buildHeaderRecord(info, {}, std::vector<uint16_t>(57, 1), 0), cam::ZtxError);
  // 25600 / 100 = 256 is the first hundreds value too large for a byte. The year is changed last
  // because the calls above need an otherwise valid info, so that only their own argument can be
  // refused.
  info.captureTime.year = 25600;
  EXPECT_THROW(cam::buildHeaderRecord(info, {}, {}, 0), cam::ZtxError);
}

TEST(CameraEncoder, ChunksFitTheTableAndAddUpToTheData) {
  struct Case {
    uint64_t total;
    std::size_t chunks;
    uint64_t largest;
  };
  // Chunks hold up to 9600 bytes until all 56 table slots are used. After that the count stays at
  // 56 and the chunks grow, up to the 65535 that a two-byte slot can hold.
  const Case cases[] = {{0, 0, 0},
                        {1, 1, 1},
                        {9600, 1, 9600},
                        {9601, 2, 9600},
                        {56 * 9600, 56, 9600},
                        {56 * 9600 + 1, 56, 9601},
                        {56 * 65535, 56, 65535}};
  for (const Case& c : cases) {
    const std::vector<uint16_t> sizes = cam::chunkSizes(c.total);
    EXPECT_EQ(sizes.size(), c.chunks) << c.total;
    // The 64-bit start value makes the sum 64-bit too; a plain 0 would add up in int.
    EXPECT_EQ(std::accumulate(sizes.begin(), sizes.end(), uint64_t(0)), c.total) << c.total;
    if (!sizes.empty()) {
      EXPECT_EQ(*std::max_element(sizes.begin(), sizes.end()), c.largest) << c.total;
    }
  }
  EXPECT_THROW(cam::chunkSizes(56 * 65535 + 1), cam::ZtxError);
}

TEST(CameraEncoder, ZtxFileReadsBackToTheEncodersReconstruction) {
  std::vector<uint8_t> mosaic(642 * 480);
  // The slopes reach 213 + 119 = 332 and wrap at 256, so the mosaic has sharp steps as well as
  // gentle ramps.
  for (std::size_t i = 0; i < mosaic.size(); ++i) mosaic[i] = uint8_t((i % 642) / 3 + (i / 642) / 4);
  const cam::EncodedMosaic encoded = cam::encodeMosaic(mosaic.data(), 642, 480);
  // A non-zero filler of odd length, so that a reader that ignores the skip length starts on the
  // wrong bytes.
  const Bytes skipped(37, 0xEE);
  const Bytes file = cam::buildZtxFile(sampleInfo(), encoded, skipped);

  // As the converter reads it: record, skip L, chunks back to back.
  cam::HeaderRecord record;
  std::copy(file.begin(), file.begin() + 196, record.begin());
  const uint32_t n = le(&record[0], 2);
  const uint32_t skip = le(&record[14], 2);
  ASSERT_EQ(skip, skipped.size());
  uint64_t chunkTotal = 0;
  for (uint32_t k = 0; k < n; ++k) chunkTotal += le(&record[84 + 2 * k], 2);
  const oz::PictureHeader header = oz::converter::pictureHeaderFrom(record);
  const oz::SegmentLengths lengths = oz::segmentLengths(header.data());
  // The chunk table and the segment lengths divide the same data in two ways, so their totals must
  // agree. This check and the file size check come before decoding because the decoder is handed
  // chunkTotal bytes from inside the file.
  ASSERT_EQ(chunkTotal, lengths.total());
  ASSERT_EQ(file.size(), 196 + skip + chunkTotal);

  std::vector<uint8_t> decoded(mosaic.size());
  const uint8_t* data = file.data() + 196 + skip;
  ASSERT_EQ(oz::decodeMosaic(decoded.data(), data, std::size_t(chunkTotal), lengths, 642, 480), 0);
  // Compared with the encoder's own prediction of the decoded picture, not with the input mosaic.
  EXPECT_EQ(decoded, encoded.reconstruction);
}

// 64-bit FNV-1a: xor first, then multiply, with the product wrapping modulo 2^64. Swapping the two
// steps would change the digests stored below.
uint64_t fnv1a(const Bytes& bytes) {
  uint64_t hash = 14695981039346656037u;
  for (uint8_t b : bytes) hash = (hash ^ b) * 1099511628211u;
  return hash;
}

TEST(CameraEncoder, SamplePicturesAreWellFormedAndDecodeAsWhenMade) {
  struct Sample {
    const char* file;
    uint32_t width, height;
    uint64_t mosaicDigest;  // of the decoded mosaic when the file was made
  };
  // The digests pin the decoder's exact output, so a change to any decoded value fails here even
  // if encoder and decoder still agree with each other.
  const Sample samples[] = {{"coffee_640x480.ZTX", 640, 480, 5825385422701100874u},
                            {"chelsea_320x240.ZTX", 320, 240, 4541666335163374390u},
                            {"astronaut_642x480.ZTX", 642, 480, 17605039049249524284u}};
  for (const Sample& sample : samples) {
    SCOPED_TRACE(sample.file);
    const Bytes file = oz::test::readFile(std::string(OZ_SAMPLES_DIR) + "/" + sample.file);
    // Must hold before the copy below, which takes 196 bytes unconditionally.
    ASSERT_GE(file.size(), 196u);
    cam::HeaderRecord record;
    std::copy(file.begin(), file.begin() + 196, record.begin());
    const uint32_t n = le(&record[0], 2);
    const uint32_t skip = le(&record[14], 2);
    // Keeps the table loop inside the record: the last slot, k = 55, ends at 84 + 2 x 56 = 196.
    ASSERT_LE(n, 56u);
    uint64_t chunkTotal = 0;
    for (uint32_t k = 0; k < n; ++k) chunkTotal += le(&record[84 + 2 * k], 2);
    const oz::PictureHeader header = oz::converter::pictureHeaderFrom(record);
    EXPECT_EQ(oz::readLe16(header.data() + oz::header_offset::kWidth), sample.width);
    EXPECT_EQ(oz::readLe16(header.data() + oz::header_offset::kHeight), sample.height);
    EXPECT_EQ(le(header.data() + oz::header_offset::kPixelCount, 3), sample.width * sample.height);
    EXPECT_EQ(Bytes(header.begin() + oz::header_offset::kFirmwareVersion, header.begin() + 48), (Bytes{1, 0, 1, 5}));
    const oz::SegmentLengths lengths = oz::segmentLengths(header.data());
    ASSERT_EQ(chunkTotal, lengths.total());
    ASSERT_EQ(file.size(), 196 + skip + chunkTotal);

    Bytes mosaic(std::size_t(sample.width) * sample.height);
    ASSERT_EQ(oz::decodeMosaic(mosaic.data(), file.data() + 196 + skip, std::size_t(chunkTotal), lengths,
                               int32_t(sample.width), int32_t(sample.height)),
              0);
    EXPECT_EQ(fnv1a(mosaic), sample.mosaicDigest);
  }
}

Bytes bytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }

TEST(CameraEncoder, PpmReaderTakesP6AndExplainsWhatIsWrong) {
  // Comments may follow the magic number or a value. A 2 x 1 picture needs 6 bytes, so whatever
  // comes after "abcdef" is ignored.
  const cam::Photo photo = cam::parsePpm(bytesOf("P6\n# from a scanner\n2 1 # size\n255\nabcdefTRAILING"));
  EXPECT_EQ(photo.width, 2);
  EXPECT_EQ(photo.height, 1);
  EXPECT_EQ(photo.rgb, bytesOf("abcdef"));

  struct Bad {
    const char* file;
    const char* says;
  };
  // Each entry pairs a broken file with text its error message must contain. The 2 x 2 picture
  // needs 12 bytes and has 6; the last file ends right after the maxval, without the separator
  // that must precede the pixels.
  const Bad bad[] = {{"P3\n2 1\n255\n1 2 3 4 5 6\n", "P6"},
                     {"P6\n2\n", "height"},
                     {"P6\n2 1\n65535\nabcdefabcdef", "maxval"},
                     {"P6\n0 1\n255\n", "0"},
                     {"P6\n70000 1\n255\n", "65535"},
                     {"P6\n2 2\n255\nabcdef", "truncated"},
                     {"P6\n2 1\n255", "white space"}};
  for (const Bad& b : bad) {
    try {
      cam::parsePpm(bytesOf(b.file));
      // Reached only if parsePpm returns normally. The failure is not fatal, so the remaining
      // files are still tried.
      ADD_FAILURE() << "accepted: " << b.file;
    } catch (const cam::PpmError& e) {
      EXPECT_NE(std::string(e.what()).find(b.says), std::string::npos) << e.what();
    }
  }
}

}  // namespace
