// The capture file time and the file stamps made with it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "oz/files.hpp"
#include "oz/platform.hpp"
#include "ozcore/file_time.hpp"
#include "test_support.hpp"

namespace {

using oz::test::TempDir;

void touch(const std::filesystem::path& p) { std::ofstream(p) << "x"; }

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

// In every build: the stamp is read back through the same seam that a front end uses to
// recognise a picture already on the desktop.
TEST(FileTime, FilesAreStampedWithTheCaptureTime) {
  TempDir dir;
  std::filesystem::path p = dir.path() / "stamped";
  touch(p);
  // 2001-06-15 09:05:07 UTC is 992595907 seconds after 1970, 11644473600 more after 1601.
  const uint64_t stamp = (11644473600ull + 992595907ull) * kTicksPerSecond;
  ASSERT_EQ(ticksOf(2001, 6, 15, 9, 5, 7), stamp);
  ASSERT_TRUE(oz::platform::setFileTimes(p.string(), stamp + 1234567));  // with a fraction of a second
  EXPECT_EQ(oz::platform::lastWriteTime(p.string()), stamp + 1234567);
#ifndef _WIN32
  struct stat st {};
  ASSERT_EQ(::stat(p.string().c_str(), &st), 0);
  EXPECT_EQ(uint64_t(st.st_mtime), 992595907u);
  EXPECT_EQ(uint64_t(st.st_atime), 992595907u);
#endif
  EXPECT_FALSE(oz::platform::setFileTimes((dir.path() / "missing").string(), stamp));
  EXPECT_FALSE(oz::platform::lastWriteTime((dir.path() / "missing").string()).has_value());
}

#ifndef _WIN32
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
