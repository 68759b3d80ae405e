// Tone curves: every byte of the picture, all three channels alike, goes through the
// BT.709 transfer curve, for selectors 1 and 2 after one of two shaping curves. The chosen
// curve is composed into one 256-entry table, which is widened to a table of byte pairs
// before the picture is walked. Selector 3 leaves the picture as it is; any other selector
// is refused with 10 and changes nothing. Non-positive sizes do nothing; a picture whose
// byte count does not fit in size_t, or no memory for the pair table, is refused with 1.
// The same pair table serves the driver, which has the adjustment apply it to each row it
// finishes (tone_curve.hpp).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "reconstruct/stages.hpp"
#include "reconstruct/tone_curve.hpp"

namespace {

// floor(255 * f(v / 255) + 0.5) with f(x) = 4.5 x below 0.018 and 1.099 x^0.45 - 0.099
// above. Tabled rather than computed: the last bit of pow differs between C libraries,
// and these bytes must be the same everywhere.
// clang-format off
const uint8_t kBt709[256] = {
      0,   5,   9,  14,  18,  23,  27,  30,  34,  37,  40,  43,  46,  48,  51,  53,
     55,  58,  60,  62,  64,  66,  68,  70,  72,  73,  75,  77,  78,  80,  82,  83,
     85,  86,  88,  89,  91,  92,  94,  95,  97,  98,  99, 101, 102, 103, 104, 106,
    107, 108, 109, 111, 112, 113, 114, 115, 116, 118, 119, 120, 121, 122, 123, 124,
    125, 126, 127, 128, 129, 130, 131, 132, 133, 134, 135, 136, 137, 138, 139, 140,
    141, 142, 143, 144, 145, 146, 147, 147, 148, 149, 150, 151, 152, 153, 154, 154,
    155, 156, 157, 158, 159, 159, 160, 161, 162, 163, 164, 164, 165, 166, 167, 168,
    168, 169, 170, 171, 171, 172, 173, 174, 174, 175, 176, 177, 177, 178, 179, 180,
    180, 181, 182, 182, 183, 184, 185, 185, 186, 187, 187, 188, 189, 189, 190, 191,
    191, 192, 193, 193, 194, 195, 195, 196, 197, 197, 198, 199, 199, 200, 201, 201,
    202, 203, 203, 204, 205, 205, 206, 206, 207, 208, 208, 209, 209, 210, 211, 211,
    212, 213, 213, 214, 214, 215, 216, 216, 217, 217, 218, 218, 219, 220, 220, 221,
    221, 222, 223, 223, 224, 224, 225, 225, 226, 227, 227, 228, 228, 229, 229, 230,
    230, 231, 232, 232, 233, 233, 234, 234, 235, 235, 236, 236, 237, 238, 238, 239,
    239, 240, 240, 241, 241, 242, 242, 243, 243, 244, 244, 245, 245, 246, 246, 247,
    247, 248, 248, 249, 249, 250, 251, 251, 252, 252, 253, 253, 254, 254, 255, 255,
};

// The shaping curves, indexed by byte value.
const uint8_t kShaping1[256] = {
      0,   0,   1,   2,   3,   4,   5,   6,   7,   8,   9,  10,  12,  13,  14,  16,
     17,  18,  20,  21,  23,  24,  25,  27,  28,  30,  31,  33,  34,  36,  37,  39,
     40,  42,  44,  45,  47,  48,  50,  52,  53,  55,  56,  58,  60,  61,  63,  65,
     66,  68,  70,  72,  73,  75,  77,  78,  80,  82,  84,  85,  87,  89,  91,  92,
     94,  96,  97,  99, 100, 102, 103, 105, 106, 107, 109, 110, 112, 113, 114, 116,
    117, 119, 120, 121, 123, 124, 126, 127, 128, 130, 131, 132, 134, 135, 136, 137,
    139, 140, 141, 143, 144, 145, 146, 148, 149, 150, 151, 152, 154, 155, 156, 157,
    158, 160, 161, 162, 163, 164, 165, 166, 167, 169, 170, 171, 172, 173, 174, 175,
    176, 177, 178, 179, 180, 181, 182, 183, 184, 185, 186, 187, 188, 189, 190, 191,
    192, 193, 193, 194, 195, 196, 197, 198, 199, 200, 200, 201, 202, 203, 204, 205,
    205, 206, 207, 208, 208, 209, 210, 211, 211, 212, 213, 214, 214, 215, 216, 216,
    217, 218, 219, 219, 220, 221, 221, 222, 223, 223, 224, 224, 225, 226, 226, 227,
    227, 228, 229, 229, 230, 230, 231, 231, 232, 232, 233, 234, 234, 235, 235, 236,
    236, 237, 237, 238, 238, 239, 239, 240, 240, 240, 241, 241, 242, 242, 243, 243,
    244, 244, 244, 245, 245, 246, 246, 247, 247, 247, 248, 248, 248, 249, 249, 250,
    250, 250, 251, 251, 251, 252, 252, 252, 253, 253, 253, 254, 254, 254, 255, 255,
};

const uint8_t kShaping2[256] = {
      0,   1,   2,   3,   4,   5,   6,   7,   8,   9,  10,  11,  12,  13,  14,  16,
     17,  18,  19,  20,  22,  23,  24,  25,  26,  28,  29,  30,  31,  33,  34,  35,
     36,  38,  39,  40,  42,  43,  44,  46,  47,  48,  49,  51,  52,  53,  55,  56,
     57,  59,  60,  62,  63,  64,  66,  67,  68,  70,  71,  72,  74,  75,  77,  78,
     79,  81,  82,  83,  84,  86,  87,  88,  89,  90,  92,  93,  94,  95,  96,  98,
     99, 100, 101, 102, 104, 105, 106, 107, 108, 110, 111, 112, 113, 114, 115, 116,
    118, 119, 120, 121, 122, 123, 124, 126, 127, 128, 129, 130, 131, 132, 133, 134,
    135, 137, 138, 139, 140, 141, 142, 143, 144, 145, 146, 147, 148, 149, 150, 151,
    152, 153, 154, 155, 156, 157, 158, 159, 160, 161, 162, 163, 164, 165, 166, 167,
    168, 169, 170, 171, 172, 173, 174, 175, 176, 177, 177, 178, 179, 180, 181, 182,
    183, 184, 185, 186, 186, 187, 188, 189, 190, 191, 192, 193, 193, 194, 195, 196,
    197, 198, 199, 199, 200, 201, 202, 203, 204, 204, 205, 206, 207, 208, 208, 209,
    210, 211, 212, 212, 213, 214, 215, 215, 216, 217, 218, 219, 219, 220, 221, 222,
    222, 223, 224, 225, 225, 226, 227, 228, 228, 229, 230, 230, 231, 232, 233, 233,
    234, 235, 235, 236, 237, 238, 238, 239, 240, 240, 241, 242, 242, 243, 244, 245,
    245, 246, 247, 247, 248, 249, 249, 250, 251, 251, 252, 253, 253, 254, 255, 255,
};
// clang-format on

}  // namespace

namespace oz::tone {

void fillCurvePairs(uint16_t* pairs, int32_t selector) {
  uint8_t curve[256];
  for (int v = 0; v < 256; ++v) {
    const int shaped = selector == 1 ? kShaping1[v] : selector == 2 ? kShaping2[v] : v;
    curve[v] = kBt709[shaped];
  }
  // The table treats the two bytes of a word alike, so the byte order of a word does not matter.
  for (int high = 0; high < 256; ++high) {
    uint16_t* row = pairs + 256 * high;
    const int mappedHigh = curve[high] << 8;
    for (int low = 0; low < 256; ++low) row[low] = uint16_t(mappedHigh | curve[low]);
  }
}

CurvePairs curvePairsFor(int32_t selector) {
  CurvePairs pairs(new (std::nothrow) uint16_t[kPairEntries]);
  if (pairs) fillCurvePairs(pairs.get(), selector);
  return pairs;
}

// The table and the bytes never overlap; saying so lets the compiler keep several lookups in
// flight instead of ordering each load of the table after the store before it.
void applyCurvePairs(const uint16_t* __restrict pairs, uint8_t* __restrict bytes, std::size_t n) {
  std::size_t i = 0;
  for (; i + 2 <= n; i += 2) {
    uint16_t word;
    std::memcpy(&word, bytes + i, 2);
    word = pairs[word];
    std::memcpy(bytes + i, &word, 2);
  }
  // A word whose other byte is 0 carries the curve at this byte in its low byte.
  if (i < n) bytes[i] = uint8_t(pairs[bytes[i]] & 0xFF);
}

}  // namespace oz::tone

int32_t ifn_tone_curve(uint8_t* picture, int32_t selector, int32_t width, int32_t height) {
  if (selector < 0 || selector > 3) return OZIMAGE_BAD_MODE;
  if (selector == 3 || width <= 0 || height <= 0) return OZIMAGE_OK;
  const uint64_t pixels = uint64_t(width) * uint64_t(height);
  if (pixels > SIZE_MAX / 3) return OZIMAGE_NO_MEMORY;
  const oz::tone::CurvePairs pairs = oz::tone::curvePairsFor(selector);
  if (!pairs) return OZIMAGE_NO_MEMORY;
  oz::tone::applyCurvePairs(pairs.get(), picture, std::size_t(pixels) * 3);
  return OZIMAGE_OK;
}
