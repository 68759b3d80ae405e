// The conversion calls as a caller sees them: result codes, the state machine and the
// release step, and the files that come out (or do not).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#ifdef __linux__
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#endif

#include "convert_picture.hpp"
#include "mosaic_encoder.hpp"
#include "oz/files.hpp"
#include "oz/platform.hpp"
#include "ozcore/file_time.hpp"
#include "ozimage.h"
#include "ozimage/picture_converter.hpp"
#include "reconstruct/reconstruction_driver.hpp"
#include "synthetic_photo.hpp"
#include "test_support.hpp"
#include "ztx_file.hpp"

namespace {

using oz::PictureConverter;
using oz::test::TempDir;

// A 4 x 4 picture whose four segments each decode to the plane 100 102 / 98 103.
const std::vector<uint8_t> kSegment = {0x64, 0x66, 0x62, 0x40, 0x00};

// Fills a header by hand with low byte first in each multi-byte number. All four segments get the
// same length, so the data that belongs to it is 4 x segmentBytes long: 20 bytes for a length of
// 5.
std::vector<uint8_t> headerFor(uint16_t width, uint16_t height, uint32_t segmentBytes) {
  std::vector<uint8_t> h(OZIMAGE_HEADER_SIZE, 0);
  const uint8_t captureTime[7] = {6, 15, 20, 1, 9, 5, 7};  // 2001-06-15 09:05:07
  std::memcpy(h.data(), captureTime, sizeof captureTime);
  h[8] = uint8_t(width);
  h[9] = uint8_t(width >> 8);
  h[10] = uint8_t(height);
  h[11] = uint8_t(height >> 8);
  for (int s = 0; s < 4; ++s) {
    h[14 + 3 * s] = uint8_t(segmentBytes);
    h[15 + 3 * s] = uint8_t(segmentBytes >> 8);
    h[16 + 3 * s] = uint8_t(segmentBytes >> 16);
  }
  // The cast keeps the product unsigned: 65535 x 65535 = 4294836225 fits in 32 unsigned bits but
  // would overflow an int. Only the low 24 bits are stored.
  const uint32_t pixels = uint32_t(width) * height;
  h[26] = uint8_t(pixels);
  h[27] = uint8_t(pixels >> 8);
  h[28] = uint8_t(pixels >> 16);
  h[44] = 1;
  h[46] = 1;
  h[47] = 5;
  h[82] = 1;
  return h;
}

// Twenty bytes, the exact amount that headerFor(4, 4, 5) announces; tests that send 19 or 21 bytes
// rely on this total.
std::vector<uint8_t> smallPictureData() {
  std::vector<uint8_t> data;
  for (int s = 0; s < 4; ++s) data.insert(data.end(), kSegment.begin(), kSegment.end());
  return data;
}

// The two members must stay together: the segment lengths in the header come from the same
// encoding that produced the data.
struct CameraPicture {
  oz::PictureHeader header;
  std::vector<uint8_t> data;
};

// A photo-like picture as the camera would deliver it.
CameraPicture cameraPicture(uint16_t width, uint16_t height) {
  oz::camera::PictureInfo info;
  info.width = width;
  info.height = height;
  const auto photo = oz::camera::syntheticPhoto(width, height, 3);
  const auto mosaic = oz::camera::sampleMosaic(photo.data(), width, height);
  auto encoded = oz::camera::encodeMosaic(mosaic.data(), width, height);
  return {oz::converter::pictureHeaderFrom(oz::camera::buildHeaderRecord(info, encoded.segmentBytes, {}, 0)),
          std::move(encoded.data)};
}

// Runs a whole conversion: open, the data in pieces of at most chunk bytes, then close. A refused
// open is returned at once. After that the answer is the one from close, so a refused chunk ends
// the loop but its own code is not what the caller gets. The chunk size must not be 0, or the loop
// would never advance.
int32_t convert(PictureConverter& c, const TempDir& dir, const char* name, uint32_t type,
                const std::vector<uint8_t>& header, const std::vector<uint8_t>& data, std::size_t chunk) {
  int32_t result = c.open(name, dir.folder().c_str(), type, header.data());
  if (result != OZIMAGE_OK) return result;
  // The last piece is cut to what remains: 20 bytes with a chunk of 4096 go out as one piece of
  // 20.
  for (std::size_t at = 0; at < data.size() && result == OZIMAGE_OK; at += chunk)
    result = c.addChunk(data.data() + at, uint32_t(std::min(chunk, data.size() - at)));
  return c.close(nullptr, 0);
}

// The chunk has a valid pointer and length, so its refusal can come only from the absence of an
// open picture.
TEST(PictureApi, CallsWithoutAnOpenPictureAnswerNoPicture) {
  PictureConverter c;
  uint8_t byte = 0;
  EXPECT_EQ(c.addChunk(&byte, 1), OZIMAGE_NO_PICTURE);
  EXPECT_EQ(c.interpolate(nullptr, 0), OZIMAGE_NO_PICTURE);
  EXPECT_EQ(c.close(nullptr, 0), OZIMAGE_NO_PICTURE);
}

TEST(PictureApi, OpenRefusesEmptyOrOversizedPicturesAndUnknownTypes) {
  TempDir dir;
  struct Case {
    uint16_t width, height;
    uint32_t segment, type;
    int32_t expected;
  } cases[] = {
      {0, 4, 5, OZIMAGE_TYPE_BMP, OZIMAGE_NO_MEMORY},
      {4, 0, 5, OZIMAGE_TYPE_BMP, OZIMAGE_NO_MEMORY},
      {4, 4, 0, OZIMAGE_TYPE_BMP, OZIMAGE_NO_MEMORY},
      {65535, 65535, 5, OZIMAGE_TYPE_BMP, OZIMAGE_NO_MEMORY},  // over the size limit, on any platform
      {4, 4, 5, 1, OZIMAGE_BAD_TYPE},
      {4, 4, 5, 0x424D5067, OZIMAGE_BAD_TYPE},
  };
  // Each case gets its own converter, so no refusal can depend on the one before it. A refused
  // open must leave the converter closed, which is why close then answers that there is no
  // picture.
  for (const Case& k : cases) {
    PictureConverter c;
    auto header = headerFor(k.width, k.height, k.segment);
    EXPECT_EQ(c.open("x.jpg", dir.folder().c_str(), k.type, header.data()), k.expected)
        << k.width << "x" << k.height << " type " << k.type;
    EXPECT_FALSE(c.isOpen());
    EXPECT_EQ(c.close(nullptr, 0), OZIMAGE_NO_PICTURE);
  }
  // Checked after all the cases: a refused open must not create even an empty file.
  EXPECT_TRUE(dir.fileNames().empty());
}

TEST(PictureApi, TooMuchOrTooLittleDataReleasesThePictureAndWritesNothing) {
  TempDir dir;
  auto header = headerFor(4, 4, 5);
  auto data = smallPictureData();
  PictureConverter c;

  ASSERT_EQ(c.open("x.jpg", dir.folder().c_str(), OZIMAGE_TYPE_BMP, header.data()), 0);
  ASSERT_EQ(c.addChunk(data.data(), 19), 0);
  // 19 + 2 = 21 exceeds the 20 announced bytes. The picture is released by the refusal itself, so
  // the close that follows finds nothing to finish.
  EXPECT_EQ(c.addChunk(data.data(), 2), OZIMAGE_TOO_MUCH_DATA);
  EXPECT_EQ(c.close(nullptr, 0), OZIMAGE_NO_PICTURE);

  // A count near 2^32 must not wrap around the comparison.
  ASSERT_EQ(c.open("x.jpg", dir.folder().c_str(), OZIMAGE_TYPE_BMP, header.data()), 0);
  ASSERT_EQ(c.addChunk(data.data(), 1), 0);
  // In 32 bits 1 + 0xFFFFFFFF is 0, which would look like room to spare. The buffer holds only 20
  // bytes, so the refusal also has to come before anything is copied.
  EXPECT_EQ(c.addChunk(data.data(), 0xFFFFFFFFu), OZIMAGE_TOO_MUCH_DATA);
  EXPECT_FALSE(c.isOpen());

  ASSERT_EQ(c.open("x.jpg", dir.folder().c_str(), OZIMAGE_TYPE_BMP, header.data()), 0);
  ASSERT_EQ(c.addChunk(data.data(), 19), 0);
  // One byte short. The first close reports it and releases the picture as well, so the second has
  // nothing left to close.
  EXPECT_EQ(c.close(nullptr, 0), OZIMAGE_INCOMPLETE);
  EXPECT_EQ(c.close(nullptr, 0), OZIMAGE_NO_PICTURE);

  // The last bytes may come with ImageClose itself.
  ASSERT_EQ(c.open("x.jpg", dir.folder().c_str(), OZIMAGE_TYPE_BMP, header.data()), 0);
  ASSERT_EQ(c.addChunk(data.data(), 19), 0);
  EXPECT_EQ(c.close(data.data() + 19, 1), OZIMAGE_OK);
  // The single name also shows that the three failed attempts above left no file, and that the
  // extension of the given name is replaced by that of the type.
  EXPECT_EQ(dir.fileNames(), std::vector<std::string>{"x.BMP"});
}

TEST(PictureApi, ChunkingDoesNotChangeTheFile) {
  TempDir dir;
  const CameraPicture picture = cameraPicture(96, 64);
  const std::vector<uint8_t> header(picture.header.begin(), picture.header.end());
  const std::vector<uint8_t>& data = picture.data;
  for (uint32_t type : {uint32_t(OZIMAGE_TYPE_BMP), uint32_t(OZIMAGE_TYPE_JPEG)}) {
    PictureConverter c;
    // One chunk with everything and chunks of a single byte are the two extremes; with single
    // bytes, segment boundaries also fall between calls.
    ASSERT_EQ(convert(c, dir, "whole", type, header, data, data.size()), OZIMAGE_OK);
    // Copied now, because the next conversion gives the converter another working path.
    std::string whole = c.workingPath();
    ASSERT_EQ(convert(c, dir, "bytes", type, header, data, 1), OZIMAGE_OK);
    EXPECT_EQ(oz::test::readFile(whole), oz::test::readFile(c.workingPath())) << "type " << type;
  }
}

TEST(PictureApi, PixelCountIsTakenFromWidthAndHeight) {
  TempDir dir;
  auto header = headerFor(4, 4, 5);
  header[26] = 1;  // a pixel count of 1, against 16 sites
  header[27] = header[28] = 0;
  PictureConverter c;
  ASSERT_EQ(convert(c, dir, "x", OZIMAGE_TYPE_BMP, header, smallPictureData(), 20), OZIMAGE_OK);
  // Four rows of 4 x 3 = 12 bytes need no padding, so the file is 54 + 48 = 102 bytes. A size
  // based on the header's count of 1 would not match.
  EXPECT_EQ(oz::test::readFile(c.workingPath()).size(), 54u + 4 * 12);
}

TEST(PictureApi, PictTypeKeepsThePreviousExtension) {
  TempDir dir;
  auto header = headerFor(4, 4, 5);
  auto data = smallPictureData();
  // A converter with no earlier picture falls back to JPEG for PICT. The second converter has just
  // written a BMP, so its PICT picture becomes a BMP too.
  PictureConverter first;
  ASSERT_EQ(convert(first, dir, "first", OZIMAGE_TYPE_PICT, header, data, 20), OZIMAGE_OK);
  PictureConverter c;
  ASSERT_EQ(convert(c, dir, "bmp", OZIMAGE_TYPE_BMP, header, data, 20), OZIMAGE_OK);
  ASSERT_EQ(convert(c, dir, "pict", OZIMAGE_TYPE_PICT, header, data, 20), OZIMAGE_OK);
  EXPECT_EQ(dir.fileNames(), (std::vector<std::string>{"bmp.BMP", "first.jpg", "pict.BMP"}));
  // What the extension names is what the file holds.
  EXPECT_EQ(oz::test::readFile(dir.path() / "pict.BMP"), oz::test::readFile(dir.path() / "bmp.BMP"));
  auto jpeg = oz::test::readFile(dir.path() / "first.jpg");
  ASSERT_GE(jpeg.size(), 2u);
  // FF D8 is the marker that starts every JPEG stream, so the content is checked as well as the
  // name.
  EXPECT_EQ(jpeg[0], 0xFF);
  EXPECT_EQ(jpeg[1], 0xD8);
}

TEST(PictureApi, FourCharacterTypesWriteTheSameFilesAsTheNumericOnes) {
  TempDir dir;
  auto header = headerFor(4, 4, 5);
  auto data = smallPictureData();
  PictureConverter c;
  const std::pair<uint32_t, uint32_t> pairs[] = {{OZIMAGE_TYPE_BMP, OZIMAGE_TYPE_BMPF},
                                                 {OZIMAGE_TYPE_JPEG, OZIMAGE_TYPE_JPEG4}};
  for (auto [numeric, fourCharacter] : pairs) {
    // The two conversions use different names, so the second cannot overwrite the file it is
    // compared with.
    ASSERT_EQ(convert(c, dir, "numeric", numeric, header, data, 20), OZIMAGE_OK);
    std::string expected = c.workingPath();
    ASSERT_EQ(convert(c, dir, "named", fourCharacter, header, data, 20), OZIMAGE_OK);
    EXPECT_EQ(oz::test::readFile(expected), oz::test::readFile(c.workingPath())) << std::hex << fourCharacter;
  }
}

TEST(PictureApi, InterpolateLeavesThePictureOpenAndCloseStillWritesIt) {
  TempDir dir;
  auto header = headerFor(4, 4, 5);
  auto data = smallPictureData();
  PictureConverter c;
  ASSERT_EQ(c.open("again", dir.folder().c_str(), OZIMAGE_TYPE_BMP, header.data()), 0);
  ASSERT_EQ(c.addChunk(data.data(), 20), 0);
  ASSERT_EQ(c.interpolate(nullptr, 0), 0);
  // A copy of the 4 x 4 x 3 = 48 picture bytes, since the second interpolation may write into the
  // same buffer. Equal results show that interpolating does not use up or change its input.
  std::vector<uint8_t> first(c.picture(), c.picture() + 48);
  ASSERT_EQ(c.interpolate(nullptr, 0), 0);
  EXPECT_EQ(std::vector<uint8_t>(c.picture(), c.picture() + 48), first);
  ASSERT_EQ(c.close(nullptr, 0), 0);
  EXPECT_EQ(dir.fileNames(), std::vector<std::string>{"again.BMP"});
}

// A converter keeps its buffers from one picture to the next; nothing of a picture may leak
// into the next one's file: larger and smaller pictures, other types, the thumbnail that a
// PICT file after a JPEG one makes on the spot, the raw export's own copy of the mosaic.
TEST(PictureApi, AConverterKeptForABatchWritesWhatAFreshOneWrites) {
  // The order matters: sizes go down and up again so that old contents could show through, and the
  // PICT entry comes right after a JPEG one.
  const struct {
    const char* name;
    uint16_t width, height;
    uint32_t type;
  } batch[] = {
      {"large", 160, 120, OZIMAGE_TYPE_JPEG}, {"small", 48, 32, OZIMAGE_TYPE_BMP},
      {"wide", 96, 40, OZIMAGE_TYPE_JPEG},    {"after", 64, 48, OZIMAGE_TYPE_PICT},
      {"again", 160, 120, OZIMAGE_TYPE_BMP},  {"larger", 200, 150, OZIMAGE_TYPE_JPEG},
      {"raw", 120, 90, oz::kOutputTypeDng},
  };
  // Two directories let both converters use the same names, so that the name lists can be compared
  // at the end, extensions included.
  TempDir kept, fresh;
  PictureConverter batchConverter;
  uint32_t previousType = OZIMAGE_TYPE_JPEG;
  for (const auto& p : batch) {
    SCOPED_TRACE(p.name);
    const CameraPicture picture = cameraPicture(p.width, p.height);
    const std::vector<uint8_t> header(picture.header.begin(), picture.header.end());
    ASSERT_EQ(convert(batchConverter, kept, p.name, p.type, header, picture.data, 4096), OZIMAGE_OK);
    // PICT writes what the previous picture's type named.
    PictureConverter once;
    // A fresh converter has no previous type to inherit, so it is told the type outright: "after"
    // follows "wide" and is therefore requested as JPEG. Storing the resolved type below means
    // that PICT itself is never remembered.
    const uint32_t type = p.type == OZIMAGE_TYPE_PICT ? previousType : p.type;
    ASSERT_EQ(convert(once, fresh, p.name, type, header, picture.data, 4096), OZIMAGE_OK);
    EXPECT_EQ(oz::test::readFile(batchConverter.workingPath()), oz::test::readFile(once.workingPath()));
    previousType = type;
  }
  EXPECT_EQ(kept.fileNames(), fresh.fileNames());
}

TEST(PictureApi, BuffersAreKeptWithinTheKeepLimitOnly) {
  const CameraPicture picture = cameraPicture(64, 48);
  const std::vector<uint8_t> header(picture.header.begin(), picture.header.end());
  // Header, data, mosaic, picture, the reconstruction's band memory, thumbnail.
  const uint64_t needed = OZIMAGE_HEADER_SIZE + picture.data.size() + 4 * 64 * 48 +
                          oz::reconstructBandBytes(oz::conversionOptions(64, 48, 0, false), true) + 160 * 120 * 3;
  // The limit is inclusive and works on the total: with exactly the needed bytes everything stays,
  // with one byte less nothing does.
  const struct {
    uint64_t limit;
    bool kept;
  } cases[] = {
      {0, false}, {needed - 1, false}, {needed, true}, {oz::kModuleKeepLimit, true}, {oz::kKeepEverything, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.limit);
    TempDir dir;
    PictureConverter converter(PictureConverter::Types::WithRawExport, c.limit);
    ASSERT_EQ(convert(converter, dir, "kept", OZIMAGE_TYPE_JPEG, header, picture.data, 4096), OZIMAGE_OK);
    EXPECT_EQ(converter.keptBytes(), c.kept ? needed : 0);
    // A smaller picture reuses kept buffers as they are.
    const CameraPicture smaller = cameraPicture(32, 24);
    const std::vector<uint8_t> smallerHeader(smaller.header.begin(), smaller.header.end());
    ASSERT_EQ(convert(converter, dir, "smaller", OZIMAGE_TYPE_JPEG, smallerHeader, smaller.data, 4096), OZIMAGE_OK);
    // When the first picture's buffers were dropped, the smaller picture may or may not fit the
    // limit, so only the upper bound is checked. When they were kept, the count must stay at the
    // larger size, which shows that they are neither shrunk nor added to.
    EXPECT_LE(converter.keptBytes(), c.limit);
    if (c.kept) {
      EXPECT_EQ(converter.keptBytes(), needed);
    }
  }
}

TEST(PictureApi, CaptureTimesThatCannotBeStampedKeepTheFileAndAnswerNineInEveryBuild) {
  // The first instant of 1601 is file time 0 in universal time (or earlier, east of
  // Greenwich), which Windows takes for "leave the time alone": refused there and here.
  const bool firstInstantIsZeroOrEarlier = oz::platform::localToUtcBiasMinutes().value_or(0) <= 0;
  const struct {
    const char* what;
    std::vector<uint8_t> time;
    int32_t expected;
  } cases[] = {
      {"month 13", {13, 15, 20, 1, 9, 5, 7}, OZIMAGE_CANNOT_STAMP},
      {"1601-01-01 00:00:00", {1, 1, 16, 1, 0, 0, 0}, firstInstantIsZeroOrEarlier ? OZIMAGE_CANNOT_STAMP : OZIMAGE_OK},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    auto header = headerFor(4, 4, 5);
    // The capture time is the first seven bytes of the header: month, day, century, year in the
    // century, hour, minute, second. The year 1601 is therefore 16 and 1.
    std::copy(c.time.begin(), c.time.end(), header.begin());
    PictureConverter converter;
    EXPECT_EQ(convert(converter, dir, "late", OZIMAGE_TYPE_BMP, header, smallPictureData(), 20), c.expected);
    EXPECT_EQ(dir.fileNames(), std::vector<std::string>{"late.BMP"});
    // A failed stamp comes after the picture is written, so the file must be complete: 54 + 48 =
    // 102 bytes.
    EXPECT_EQ(oz::test::readFile(dir.path() / "late.BMP").size(), 54u + 48);
  }
}

TEST(PictureApi, TheFileCarriesTheCaptureFileTimeThatFrontEndsCompareWith) {
  TempDir dir;
  const auto header = headerFor(4, 4, 5);
  PictureConverter converter;
  ASSERT_EQ(convert(converter, dir, "stamped", OZIMAGE_TYPE_BMP, header, smallPictureData(), 20), OZIMAGE_OK);
  // 2001-06-15 09:05:07 local time, moved to universal time by the desktop's bias.
  const int64_t bias = oz::platform::localToUtcBiasMinutes().value_or(0);
  // File times count steps of 100 ns from 1601. 11644473600 is the number of seconds from 1601 to
  // 1970, and 992595907 the seconds from 1970 to the capture time read as if it were universal.
  // The bias is in minutes and is added to local time, so a bias of -120 takes off 7200 seconds.
  // The last factor turns seconds into steps.
  const uint64_t expected = uint64_t((11644473600ll + 992595907ll + bias * 60) * 10000000ll);
  EXPECT_EQ(oz::captureFileTime(header.data() + oz::header_offset::kCaptureTime), expected);
  // The computed time and the time on the disk are checked separately, so a failure tells a wrong
  // conversion from a wrong stamp.
  EXPECT_EQ(oz::platform::lastWriteTime(converter.workingPath()), expected);
}

TEST(PictureApi, ExportedCallsShareOneModuleWidePicture) {
  TempDir dir;
  auto header = headerFor(4, 4, 5);
  auto data = smallPictureData();
  // The calls carry no converter, so the picture opened here is the one that the chunk and close
  // calls act on. Closing it matters for other tests too, since the state outlives this one.
  ASSERT_EQ(ImageOpen("exported.jpg", dir.folder().c_str(), OZIMAGE_TYPE_BMP, header.data(), 0), 0);
  ASSERT_EQ(ImageAddChunk(0, data.data(), 20), 0);
  ASSERT_EQ(ImageClose(0, nullptr, 0), 0);
  EXPECT_EQ(ImageClose(0, nullptr, 0), OZIMAGE_NO_PICTURE);
  EXPECT_EQ(dir.fileNames(), std::vector<std::string>{"exported.BMP"});
}

// The raw export is our tools' own: the exported calls, and a converter of their table,
// refuse it like any unknown type. It leaves alone the extension that a 'PICT' picture
// inherits.
TEST(PictureApi, TheRawExportIsRefusedByTheExportedCallsAndUnseenByPict) {
  TempDir dir;
  auto header = headerFor(4, 4, 5);
  auto data = smallPictureData();
  EXPECT_EQ(ImageOpen("x", dir.folder().c_str(), oz::kOutputTypeDng, header.data(), 0), OZIMAGE_BAD_TYPE);
  // A refused open must not leave the module-wide picture half open, or later calls in the same
  // process would find it.
  EXPECT_EQ(ImageClose(0, nullptr, 0), OZIMAGE_NO_PICTURE);
  PictureConverter exported(PictureConverter::Types::Exported);
  EXPECT_EQ(convert(exported, dir, "x", oz::kOutputTypeDng, header, data, 20), OZIMAGE_BAD_TYPE);
  EXPECT_TRUE(dir.fileNames().empty());

  // A converter built with the default arguments does accept the raw type. The PICT picture after
  // it still becomes a BMP, so the raw export did not replace the remembered type.
  PictureConverter c;
  ASSERT_EQ(convert(c, dir, "bmp", OZIMAGE_TYPE_BMP, header, data, 20), OZIMAGE_OK);
  ASSERT_EQ(convert(c, dir, "raw", oz::kOutputTypeDng, header, data, 20), OZIMAGE_OK);
  ASSERT_EQ(convert(c, dir, "pict", OZIMAGE_TYPE_PICT, header, data, 20), OZIMAGE_OK);
  EXPECT_EQ(dir.fileNames(), (std::vector<std::string>{"bmp.BMP", "pict.BMP", "raw.DNG"}));
}

#ifdef __linux__
// A disk that fills up part-way through the file: the writer's failure comes back and the
// partly written file is gone. Run in a child process, whose file size limit is the full disk.
TEST(PictureApi, AFullDiskLeavesNoFileBehind) {
  const CameraPicture picture = cameraPicture(320, 240);

  // Each writer reports a full disk with its own code: BMP and raw export share one, while the
  // JPEG codes start from a separate base.
  const std::pair<uint32_t, int32_t> cases[] = {{OZIMAGE_TYPE_BMP, OZIMAGE_WRITE_FAILED},
                                                {OZIMAGE_TYPE_JPEG, OZIMAGE_JPEG_ERROR_BASE + 37},
                                                {oz::kOutputTypeDng, OZIMAGE_WRITE_FAILED}};
  for (auto [type, expected] : cases) {
    TempDir dir;
    // The directory is made before the fork, so parent and child see the same one and the parent
    // can inspect it afterwards. The size limit stays in the child and cannot disturb later tests.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // By default this signal ends the process when a file passes its limit. Ignored, it lets the
      // write fail with an error instead, which is what the writers have to handle.
      std::signal(SIGXFSZ, SIG_IGN);
      // 20000 bytes is well below the BMP's 54 + 320 x 240 x 3 = 230454, so writing starts
      // normally and fails part-way.
      const rlimit limit{20000, 20000};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(100);
      PictureConverter c;
      int32_t result = c.open("full", dir.folder().c_str(), type, picture.header.data());
      if (result == 0) result = c.addChunk(picture.data.data(), uint32_t(picture.data.size()));
      if (result == 0) result = c.close(nullptr, 0);
      // _exit skips destructors and exit handlers. A normal return would let the child remove the
      // shared directory and carry on with the remaining tests as a second test run.
      _exit(result == expected ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A crash of the child fails here as well, since it would not count as a normal exit. Status 1
    // means an unexpected result code, and 100 that the limit could not be set.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "type " << type;
    EXPECT_TRUE(dir.fileNames().empty()) << "type " << type;
  }
}
#endif

}  // namespace
