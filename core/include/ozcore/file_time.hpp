// The capture file time: the picture's capture time (local time on the handheld) as a
// count of 100-nanosecond ticks since 1 January 1601, moved to universal time by the bias
// of the desktop's time zone in force now. The library stamps every output file with it
// and the conduit compares existing files against it, so both call this one function.
#pragma once

#include <cstdint>
#include <optional>

namespace oz {

constexpr uint64_t kTicksPerMinute = 600000000;

// `captureTime` points at the seven capture bytes: month, day, century, year within the
// century, hour, minute, second. Empty when they are not a valid date (month 13, day 0,
// 31 April, hour 24, a year before 1601...).
std::optional<uint64_t> calendarFileTime(const uint8_t* captureTime);

// The capture time shifted by `biasMinutes` (minutes to add to local time for universal
// time); no shift when the bias is unknown. Empty when the date is invalid or the shifted
// time is not after the first instant of 1601 (file time 0, which Windows cannot set).
std::optional<uint64_t> captureFileTime(const uint8_t* captureTime, std::optional<int32_t> biasMinutes);

// The capture file time with the bias of the desktop's time zone as it is now: what the
// library stamps on its output files and what a front end compares existing files with.
std::optional<uint64_t> captureFileTime(const uint8_t* captureTime);

}  // namespace oz
