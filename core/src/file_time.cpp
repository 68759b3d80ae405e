// Calendar to file-time conversion, with the same validity rules as the Windows system
// conversion, computed here so that both builds give the same ticks.
#include "ozcore/file_time.hpp"

#include "oz/platform.hpp"

namespace oz {

namespace {

bool isLeapYear(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysInMonth(int64_t year, int month) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

// Days from 1 January 1601 to the given date (proleptic Gregorian calendar).
int64_t daysSince1601(int64_t year, int month, int day) {
  int64_t y = year - 1601;
  int64_t days = y * 365 + y / 4 - y / 100 + y / 400;
  for (int m = 1; m < month; ++m) days += daysInMonth(year, m);
  return days + day - 1;
}

}  // namespace

std::optional<uint64_t> calendarFileTime(const uint8_t* t) {
  const int month = t[0], day = t[1], hour = t[4], minute = t[5], second = t[6];
  const int64_t year = int64_t(t[2]) * 100 + t[3];
  if (year < 1601 || year > 30827 || month < 1 || month > 12) return std::nullopt;
  if (day < 1 || day > daysInMonth(year, month) || hour > 23 || minute > 59 || second > 59) return std::nullopt;
  const int64_t seconds = daysSince1601(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
  return uint64_t(seconds) * 10000000u;
}

std::optional<uint64_t> captureFileTime(const uint8_t* captureTime, std::optional<int32_t> biasMinutes) {
  std::optional<uint64_t> local = calendarFileTime(captureTime);
  if (!local) return std::nullopt;
  const int64_t shifted = int64_t(*local) + int64_t(biasMinutes.value_or(0)) * int64_t(kTicksPerMinute);
  // Windows reads a file time of 0 as "leave this time alone" and reports success, so
  // the first instant of 1601 can be stamped nowhere: both builds refuse it alike.
  if (shifted <= 0) return std::nullopt;
  return uint64_t(shifted);
}

std::optional<uint64_t> captureFileTime(const uint8_t* captureTime) {
  return captureFileTime(captureTime, platform::localToUtcBiasMinutes());
}

}  // namespace oz
