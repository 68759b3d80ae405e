// The already-downloaded rule: a picture is on the desktop already when the file its
// conversion would write exists and carries a stamp that this picture's conversion gives
// or gave: the capture file time, give or take a second (file systems that keep two-second
// or one-second times round it); the capture file time moved by the zone's daylight shift
// (a file written in the other season, when the other bias was in force); and, in a zone
// without daylight rules, the capture time plus one minute (as files were stamped there
// before the zone's own bias was used). The conduit skips such pictures during a HotSync
// operation and ztxconvert --skip-existing leaves them out, so both ask this one rule.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace oz {

constexpr uint64_t kAlreadyDownloadedTolerance = 10000000;  // one second in file-time ticks

// The desktop's time zone as the rule needs it.
struct CaptureZone {
  std::optional<int32_t> biasMinutes;  // in force now: what the library stamps with
  int32_t daylightShiftMinutes = 0;    // daylight bias minus standard bias; 0 without daylight rules
};

// The zone as the platform reports it now.
CaptureZone desktopCaptureZone();

// True when a file last written at `stamp` shows the picture taken at `captureTime` (the
// seven capture bytes of the picture header). False for an invalid capture time.
bool stampShowsCapture(uint64_t stamp, const uint8_t* captureTime, const CaptureZone& zone);

// `path`: the output file (folder, name, extension). False for an invalid capture time or
// a missing file.
bool isAlreadyDownloaded(const std::string& path, const uint8_t* captureTime);

}  // namespace oz
