// The already-downloaded rule, in both builds: the file's last-write time against the
// capture file time, a second either way.
#include <gtest/gtest.h>

#include <string>

#include "oz/platform.hpp"
#include "ozcore/already_downloaded.hpp"
#include "ozcore/file_time.hpp"
#include "test_support.hpp"

namespace {

TEST(AlreadyDownloaded, TheFileStampedWithTheCaptureTimeWithinASecond) {
  oz::test::TempDir dir;
  const std::string path = (dir.path() / "P.JPG").string();
  // The order is month, day, century, year within it, hour, minute, second, so 20 and 1 make 2001.
  const uint8_t capture[7] = {6, 15, 20, 1, 10, 30, 0};  // 2001-06-15 10:30:00
  EXPECT_FALSE(oz::isAlreadyDownloaded(path, capture)) << "no file";
  oz::test::writeFile(path, {'x'});
  const uint64_t stamp = *oz::captureFileTime(capture);
  const struct {
    // In ticks of 100 nanoseconds, 10000000 to the second. The limit itself still counts as
    // downloaded on both sides.
    int64_t offset;
    bool already;
  } cases[] = {{0, true},
               {int64_t(oz::kAlreadyDownloadedTolerance), true},
               {-int64_t(oz::kAlreadyDownloadedTolerance), true},
               {int64_t(oz::kAlreadyDownloadedTolerance) + 10000000, false},
               {-2 * int64_t(oz::kAlreadyDownloadedTolerance), false}};
  for (const auto& c : cases) {
    // The sum is made in signed numbers so that a negative offset moves the stamp back. If
    // stamping fails the test stops, as the file would still carry the previous row's time.
    ASSERT_TRUE(oz::platform::setFileTimes(path, uint64_t(int64_t(stamp) + c.offset)));
    EXPECT_EQ(oz::isAlreadyDownloaded(path, capture), c.already) << c.offset;
  }
  // Month 13 has no file time, so the answer is false although the file exists.
  const uint8_t invalid[7] = {13, 15, 20, 1, 10, 30, 0};
  EXPECT_FALSE(oz::isAlreadyDownloaded(path, invalid));
}

}  // namespace
