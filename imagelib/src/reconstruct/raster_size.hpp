// Byte counts of rasters whose sizes come in as int32: the product is formed in 64 bits and
// only handed out when it is positive and a buffer of that size could be addressed at all,
// so that no stage forms a wrapped size or a pointer past what the platform can reach.
#pragma once

#include <cstddef>
#include <cstdint>

namespace oz {

// The largest raster a stage will walk: what a ptrdiff_t can span on this platform.
constexpr uint64_t kMaxRasterBytes = uint64_t(PTRDIFF_MAX);

// Bytes of a raster of `a` x `b` x `c` units: 0 (an empty raster) when a factor is not
// positive. False when the product passes kMaxRasterBytes, which no caller can have
// allocated; the stages refuse such sizes.
inline bool rasterBytes(int32_t a, int32_t b, int32_t c, std::size_t* bytes) {
  *bytes = 0;
  if (a <= 0 || b <= 0 || c <= 0) return true;
  const uint64_t ab = uint64_t(a) * uint64_t(b);  // below 2^62, cannot wrap
  if (ab > kMaxRasterBytes / uint64_t(c)) return false;
  *bytes = std::size_t(ab * uint64_t(c));
  return true;
}

}  // namespace oz
