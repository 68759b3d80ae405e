// The tone curves of ifn_tone_curve (tone_curve.cpp) as a table that other stages apply:
// the reconstruction driver has the adjustment put each row it finishes through the curve,
// instead of walking the whole picture once more afterwards.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace oz::tone {

// Entry w is the curve applied to both bytes of the 16-bit word w.
constexpr std::size_t kPairEntries = 65536;
using CurvePairs = std::unique_ptr<uint16_t[]>;

// The curve of selector 0, 1 or 2 (ifn_tone_curve's); null when there is no memory.
CurvePairs curvePairsFor(int32_t selector);
// The same table in the caller's kPairEntries words.
void fillCurvePairs(uint16_t* pairs, int32_t selector);

// Every byte of bytes[0..n) through the curve, two at a time; the bytes lie apart from the
// table.
void applyCurvePairs(const uint16_t* pairs, uint8_t* bytes, std::size_t n);

}  // namespace oz::tone
