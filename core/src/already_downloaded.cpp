/*
 * Tests a file's last write time against at most three expected times, stopping at the first
 * match.
 */
#include "ozcore/already_downloaded.hpp"

#include "oz/files.hpp"
#include "oz/platform.hpp"
#include "ozcore/file_time.hpp"

namespace oz {

namespace {

// Signed, because a stamp may precede the expected time and unsigned ticks would wrap.
bool withinTolerance(uint64_t stamp, int64_t expected) {
  const int64_t difference = int64_t(stamp) - expected;
  return difference >= -int64_t(kAlreadyDownloadedTolerance) && difference <= int64_t(kAlreadyDownloadedTolerance);
}

}  // namespace

CaptureZone desktopCaptureZone() {
  CaptureZone zone;
  zone.biasMinutes = platform::localToUtcBiasMinutes();
  // An unknown shift counts as 0, which turns on the one-minute test in stampShowsCapture.
  zone.daylightShiftMinutes = platform::daylightShiftMinutes().value_or(0);
  return zone;
}

bool stampShowsCapture(uint64_t stamp, const uint8_t* captureTime, const CaptureZone& zone) {
  if (const std::optional<uint64_t> now = captureFileTime(captureTime, zone.biasMinutes)) {
    const int64_t capture = int64_t(*now);
    if (withinTolerance(stamp, capture)) return true;
    const int64_t shift = int64_t(zone.daylightShiftMinutes) * int64_t(kTicksPerMinute);
    // Both directions count: a shift of -60 minutes is -36000000000 ticks, so the stamp may lie an
    // hour either side.
    if (shift != 0 && (withinTolerance(stamp, capture + shift) || withinTolerance(stamp, capture - shift))) return true;
  }
  // Stands outside the block above, so it also runs when the biased time is empty.
  if (zone.daylightShiftMinutes == 0) {
    const std::optional<uint64_t> local = calendarFileTime(captureTime);
    if (local && withinTolerance(stamp, int64_t(*local + kTicksPerMinute))) return true;
  }
  return false;
}

bool isAlreadyDownloaded(const std::string& path, const uint8_t* captureTime) {
  const std::optional<uint64_t> written = platform::lastWriteTime(path);
  return written && stampShowsCapture(*written, captureTime, desktopCaptureZone());
}

}  // namespace oz
