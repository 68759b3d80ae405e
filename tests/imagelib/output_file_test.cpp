// Output naming, the BMP layout and the capture file time.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "oz/platform.hpp"
#include "ozimage.h"
#include "test_support.hpp"
#include "write/bmp_writer.hpp"
#include "write/file_time.hpp"
#include "write/output_name.hpp"

namespace {

using oz::test::TempDir;

void touch(const std::filesystem::path& p) { std::ofstream(p) << "x"; }

TEST(OutputName, BaseNameIsTheLastComponentWithoutItsExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"IMG0001.jpg", "IMG0001"},
      {"sub\\IMG0001.jpg", "IMG0001"},
      {"a.b.c", "a.b"},
      {"noext", "noext"},
      {"..\\..\\evil.jpg", "evil"},
      {"../../evil.jpg", "evil"},
      {"C:evil.jpg", "evil"},
      {"C:\\Windows\\evil", "evil"},
      {"", "IMAGE"},
      {".jpg", "IMAGE"},
      {"dir\\", "IMAGE"},
      {"..", "."},
  };
  for (auto [name, base] : cases) EXPECT_EQ(oz::outputBaseName(name), base) << name;
}

TEST(OutputName, NumbersTakenNamesUpToOneHundredThenGivesUp) {
  TempDir dir;
  std::vector<std::string> made;
  for (int i = 0; i < 101; ++i) {
    oz::CreatedFile f = oz::createOutputFile(dir.folder(), "IMG0001", ".BMP");
    ASSERT_EQ(f.result, 0) << i;
    std::fclose(f.file);
    made.push_back(f.path.substr(dir.folder().size()));
  }
  EXPECT_EQ(made[0], "IMG0001.BMP");
  EXPECT_EQ(made[1], "IMG0001_01.BMP");
  EXPECT_EQ(made[99], "IMG0001_99.BMP");
  EXPECT_EQ(made[100], "IMG0001_100.BMP");
  oz::CreatedFile none = oz::createOutputFile(dir.folder(), "IMG0001", ".BMP");
  EXPECT_EQ(none.result, OZIMAGE_NO_FREE_NAME);
  EXPECT_EQ(none.file, nullptr);
}

TEST(OutputName, FoldersCountAsTakenAndMissingFoldersCannotBeCreatedIn) {
  TempDir dir;
  std::filesystem::create_directory(dir.path() / "pic.JPG");
  oz::CreatedFile f = oz::createOutputFile(dir.folder(), "pic", ".JPG");
  ASSERT_EQ(f.result, 0);
  std::fclose(f.file);
  EXPECT_EQ(f.path, dir.folder() + "pic_01.JPG");

  oz::CreatedFile missing =
      oz::createOutputFile(dir.folder() + "nowhere" + oz::platform::folderSeparator(), "pic", ".JPG");
  EXPECT_EQ(missing.result, OZIMAGE_CANNOT_CREATE);
}

TEST(OutputName, ExclusiveCreationNeverOpensAnExistingFile) {
  TempDir dir;
  touch(dir.path() / "kept.BMP");
  std::FILE* file = nullptr;
  EXPECT_EQ(oz::platform::createNewFile(dir.folder() + "kept.BMP", &file), oz::platform::CreateOutcome::AlreadyExists);
  EXPECT_EQ(file, nullptr);
  EXPECT_EQ(oz::test::readFile(dir.path() / "kept.BMP"), std::vector<uint8_t>{'x'});
}

TEST(OutputName, AFolderWithoutItsSeparatorStillHoldsTheFile) {
  TempDir dir;
  std::string folder = dir.path().string();
  EXPECT_EQ(oz::folderWithSeparator(folder), dir.folder());
  EXPECT_EQ(oz::folderWithSeparator(dir.folder()), dir.folder());
}

std::vector<uint8_t> writeBmp(const std::vector<uint8_t>& pixels, int w, int h, oz::PixelLayout layout) {
  TempDir dir;
  std::filesystem::path p = dir.path() / "t.bmp";
  std::FILE* f = std::fopen(p.string().c_str(), "wb");
  EXPECT_NE(f, nullptr);
  EXPECT_EQ(oz::writeBmpFile(f, pixels.data(), w, h, layout), 0);
  std::fclose(f);
  return oz::test::readFile(p);
}

uint32_t le32(const std::vector<uint8_t>& b, std::size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

TEST(BmpWriter, HeadersStrideAndPadding) {
  for (int w : {640, 642, 1, 3}) {
    const int h = 3;
    std::vector<uint8_t> pixels(std::size_t(w) * h * 3);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 7 + 1);
    auto file = writeBmp(pixels, w, h, oz::PixelLayout::BottomUpBgr);
    const uint32_t stride = oz::bmpRowStride(uint32_t(w));
    EXPECT_EQ(stride % 4, 0u);
    if (w == 642) {
      EXPECT_EQ(stride, 1928u);
    } else if (w == 640) {
      EXPECT_EQ(stride, 1920u);
    }
    ASSERT_EQ(file.size(), 54u + stride * h);
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[1], 'M');
    EXPECT_EQ(le32(file, 2), file.size());
    EXPECT_EQ(le32(file, 10), 54u);
    EXPECT_EQ(le32(file, 14), 40u);
    EXPECT_EQ(le32(file, 18), uint32_t(w));
    EXPECT_EQ(le32(file, 22), uint32_t(h));
    EXPECT_EQ(file[26] | file[27] << 8, 1);
    EXPECT_EQ(file[28] | file[29] << 8, 24);
    EXPECT_EQ(le32(file, 34), stride * h);
    for (int r = 0; r < h; ++r) {
      const uint8_t* row = file.data() + 54 + std::size_t(r) * stride;
      EXPECT_EQ(0, std::memcmp(row, pixels.data() + std::size_t(r) * w * 3, std::size_t(w) * 3));
      for (std::size_t pad = std::size_t(w) * 3; pad < stride; ++pad) EXPECT_EQ(row[pad], 0);
    }
  }
}

TEST(BmpWriter, TopDownRgbPicturesAreTurnedIntoFileOrder) {
  const int w = 3, h = 2;
  std::vector<uint8_t> topDownRgb(w * h * 3), bottomUpBgr(w * h * 3);
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c)
      for (int k = 0; k < 3; ++k) {
        uint8_t v = uint8_t(r * 100 + c * 10 + k);
        topDownRgb[(r * w + c) * 3 + k] = v;
        bottomUpBgr[((h - 1 - r) * w + c) * 3 + (2 - k)] = v;
      }
  EXPECT_EQ(writeBmp(topDownRgb, w, h, oz::PixelLayout::TopDownRgb),
            writeBmp(bottomUpBgr, w, h, oz::PixelLayout::BottomUpBgr));
}

#ifdef __linux__
TEST(BmpWriter, AFullDiskIsAWriteFailure) {
  std::FILE* full = std::fopen("/dev/full", "wb");
  ASSERT_NE(full, nullptr);
  std::vector<uint8_t> pixels(640 * 480 * 3, 9);
  EXPECT_EQ(oz::writeBmpFile(full, pixels.data(), 640, 480, oz::PixelLayout::BottomUpBgr), OZIMAGE_WRITE_FAILED);
  std::fclose(full);
}
#endif

constexpr uint64_t kTicksPerSecond = 10000000;

uint64_t ticksOf(int year, int month, int day, int hour, int minute, int second) {
  const uint8_t t[7] = {uint8_t(month), uint8_t(day),    uint8_t(year / 100), uint8_t(year % 100),
                        uint8_t(hour),  uint8_t(minute), uint8_t(second)};
  return oz::calendarFileTime(t).value();
}

TEST(FileTime, CalendarConversion) {
  // 1 January 1970 is 11644473600 seconds after 1 January 1601.
  EXPECT_EQ(ticksOf(1970, 1, 1, 0, 0, 0), 11644473600ull * kTicksPerSecond);
  EXPECT_EQ(ticksOf(1601, 1, 1, 0, 0, 0), 0u);
  EXPECT_EQ(ticksOf(2001, 1, 1, 0, 0, 0) - ticksOf(2000, 12, 31, 23, 0, 0), 3600 * kTicksPerSecond);
  EXPECT_EQ(ticksOf(2000, 3, 1, 0, 0, 0) - ticksOf(2000, 2, 29, 0, 0, 0), 86400 * kTicksPerSecond);
}

TEST(FileTime, InvalidDatesHaveNoFileTime) {
  const uint8_t cases[][7] = {
      {13, 1, 20, 1, 0, 0, 0}, {1, 0, 20, 1, 0, 0, 0},  {4, 31, 20, 1, 0, 0, 0}, {2, 29, 20, 1, 0, 0, 0},
      {2, 29, 19, 0, 0, 0, 0}, {1, 1, 20, 1, 24, 0, 0}, {1, 1, 20, 1, 0, 60, 0}, {1, 1, 20, 1, 0, 0, 60},
      {0, 1, 20, 1, 0, 0, 0},  {1, 1, 16, 0, 0, 0, 0},
  };
  for (const auto& t : cases) EXPECT_FALSE(oz::calendarFileTime(t).has_value()) << int(t[0]) << "/" << int(t[1]);
  const uint8_t leapDay[7] = {2, 29, 20, 0, 0, 0, 0};
  EXPECT_TRUE(oz::calendarFileTime(leapDay).has_value());
}

TEST(FileTime, BiasMovesLocalTimeToUniversalTime) {
  const uint8_t newYear[7] = {1, 1, 20, 1, 0, 0, 0};
  // UTC+1 has a bias of -60 minutes: midnight local is 23:00 the day before.
  EXPECT_EQ(oz::captureFileTime(newYear, -60), ticksOf(2000, 12, 31, 23, 0, 0));
  EXPECT_EQ(oz::captureFileTime(newYear, 300), ticksOf(2001, 1, 1, 5, 0, 0));
  EXPECT_EQ(oz::captureFileTime(newYear, std::nullopt), ticksOf(2001, 1, 1, 0, 0, 0));
  const uint8_t first[7] = {1, 1, 16, 1, 0, 0, 0};
  EXPECT_FALSE(oz::captureFileTime(first, -60).has_value());  // before 1601 in universal time
  EXPECT_FALSE(oz::captureFileTime(first, 0).has_value());    // file time 0: Windows cannot set it
  EXPECT_FALSE(oz::captureFileTime(first, std::nullopt).has_value());
  EXPECT_EQ(oz::captureFileTime(first, 1), oz::kTicksPerMinute);
}

#ifndef _WIN32
TEST(FileTime, FilesAreStampedWithTheCaptureTime) {
  TempDir dir;
  std::filesystem::path p = dir.path() / "stamped";
  touch(p);
  ASSERT_TRUE(oz::platform::setFileTimes(p.string(), ticksOf(2001, 6, 15, 9, 5, 7)));
  struct stat st {};
  ASSERT_EQ(::stat(p.string().c_str(), &st), 0);
  EXPECT_EQ(uint64_t(st.st_mtime), 992595907u);
  EXPECT_EQ(uint64_t(st.st_atime), 992595907u);
  EXPECT_FALSE(oz::platform::setFileTimes((dir.path() / "missing").string(), 0));
}

TEST(FileTime, PosixBiasFollowsTheTimeZone) {
  const char* saved = std::getenv("TZ");
  std::string old = saved ? saved : "";
  setenv("TZ", "UTC-1", 1);  // one hour east of Greenwich, no daylight rules
  tzset();
  EXPECT_EQ(oz::platform::localToUtcBiasMinutes(), -60);
  setenv("TZ", "UTC+5", 1);
  tzset();
  EXPECT_EQ(oz::platform::localToUtcBiasMinutes(), 300);
  if (saved)
    setenv("TZ", old.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}
#endif

}  // namespace
