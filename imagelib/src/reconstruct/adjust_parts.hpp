// Internal parts of the colour and tone adjustment (adjust_image.cpp) that the tests check
// on their own: the coring table, the per-pixel conversions in double precision, and the
// ways the whole adjustment can be computed.
#pragma once

#include <cstdint>

#include "reconstruct/stage_forms.hpp"

namespace oz::adjust {

// Sharpening response x (-255 .. 256) -> luma change, at index x + 255: the base curve
// (dead zone 16, ramp to 32, then x - 1, falling back to 0 at the ends) times `strength`,
// truncated toward zero. Entries are limited to +-256, which changes no result (the luma
// is limited to 0..255 after adding); a NaN product (an infinite strength at x = 0) is 0.
constexpr int kCoringEntries = 512;
void coringTable(int16_t* table, double strength);

// A real value limited to 0..255 and truncated toward zero; NaN gives 0.
inline uint8_t toByte(double v) { return v >= 255.0 ? 255 : v > 0.0 ? uint8_t(int(v)) : 0; }

// Studio-range conversions of one pixel (byte 0 blue, 1 green, 2 red), in double precision
// in the order written: Y = ((16 + a R) + b G) + c B and so on.
void toLumaChroma(const uint8_t* bgr, uint8_t* y, uint8_t* cb, uint8_t* cr);
void fromLumaChroma(uint8_t* bgr, int y, int cb, int cr);

}  // namespace oz::adjust
