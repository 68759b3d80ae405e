// The already-downloaded rule: a picture is on the desktop already when the file its
// conversion would write exists and was last written at the picture's capture file time,
// give or take a second (file systems that keep two-second or one-second times round it).
// The conduit skips such pictures during a HotSync operation and ztxconvert
// --skip-existing leaves them out, so both ask this one function.
#pragma once

#include <cstdint>
#include <string>

namespace oz {

constexpr uint64_t kAlreadyDownloadedTolerance = 10000000;  // one second in file-time ticks

// `path`: the output file (folder, name, extension); `captureTime`: the seven capture
// bytes of the picture header. False for an invalid capture time or a missing file.
bool isAlreadyDownloaded(const std::string& path, const uint8_t* captureTime);

}  // namespace oz
