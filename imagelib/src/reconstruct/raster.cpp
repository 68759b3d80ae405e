// Orientation of the sensor mosaic and layout changes of picture buffers: flips and
// mirrors (oz::raster::flip, exported as ifileflip), the one-site shift and the quarter
// turns of the mosaic, planes to interleaved pixels and back, the red/blue exchange and the
// grey picture.
//
// Every buffer belongs to the caller and is taken to hold what its sizes say; nothing is
// checked against it. Non-positive sizes mean an empty raster: nothing is read or written
// (an invalid mode still answers 10). Sizes whose byte count no buffer can have are refused
// with 1 before anything is touched.
//
// The flip swaps rows (and bytes) in place, so it needs no work copy and never runs out of
// memory; the quarter turn cannot be done in place on a raster that is not square and is
// the only operation here that allocates (a copy of the mosaic, released before it returns).
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>

#include <emmintrin.h>

#include "reconstruct/raster_size.hpp"
#include "reconstruct/stage_forms.hpp"
#include "reconstruct/stages.hpp"
#include "reconstruct/vector_forms.hpp"

namespace {

// Reverses `n` bytes of `a` into `b` and `b` into `a` (two distinct rows of a half turn).
void swapReversed(uint8_t* __restrict a, uint8_t* __restrict b, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    const uint8_t t = a[i];
    a[i] = b[n - 1 - i];
    b[n - 1 - i] = t;
  }
}

void reverseBytes(uint8_t* row, std::size_t n) {
  for (std::size_t i = 0; i < n / 2; ++i) {
    const uint8_t t = row[i];
    row[i] = row[n - 1 - i];
    row[n - 1 - i] = t;
  }
}

// The channel loops below are written plainly. The compiler vectorises their three-byte
// strides only with byte shuffles, which the baseline targets (x86-64, and i686 with SSE2)
// lack, so each loop is also built for AVX2 (which has them) as the AVX2 form; the plain and
// SSE2 forms run the baseline build. Both builds move the same bytes.
#define OZ_LOOP_BODY __attribute__((always_inline)) inline

OZ_LOOP_BODY void interleaveLoop(uint8_t* __restrict out, const uint8_t* __restrict a, const uint8_t* __restrict b,
                                 const uint8_t* __restrict c, std::size_t pixels) {
  for (std::size_t k = 0; k < pixels; ++k) {
    out[3 * k] = a[k];
    out[3 * k + 1] = b[k];
    out[3 * k + 2] = c[k];
  }
}

OZ_LOOP_BODY void deinterleaveLoop(const uint8_t* __restrict in, uint8_t* __restrict a, uint8_t* __restrict b,
                                   uint8_t* __restrict c, std::size_t pixels) {
  for (std::size_t k = 0; k < pixels; ++k) {
    a[k] = in[3 * k];
    b[k] = in[3 * k + 1];
    c[k] = in[3 * k + 2];
  }
}

OZ_LOOP_BODY void greyLoop(uint8_t* __restrict out, const uint8_t* __restrict in, std::size_t pixels) {
  for (std::size_t k = 0; k < pixels; ++k) {
    out[3 * k] = in[k];
    out[3 * k + 1] = in[k];
    out[3 * k + 2] = in[k];
  }
}

#if OZ_HAS_AVX2_FORM
OZ_WITH_AVX2 void interleaveWithShuffles(uint8_t* out, const uint8_t* a, const uint8_t* b, const uint8_t* c,
                                         std::size_t pixels) {
  interleaveLoop(out, a, b, c, pixels);
}
OZ_WITH_AVX2 void deinterleaveWithShuffles(const uint8_t* in, uint8_t* a, uint8_t* b, uint8_t* c, std::size_t pixels) {
  deinterleaveLoop(in, a, b, c, pixels);
}
OZ_WITH_AVX2 void greyWithShuffles(uint8_t* out, const uint8_t* in, std::size_t pixels) { greyLoop(out, in, pixels); }
#endif

// lanes[m][i] is 0xFF where byte i of a 48-byte block is m modulo 3.
struct PixelLanes {
  alignas(16) uint8_t lanes[3][48];
};
constexpr PixelLanes makePixelLanes() {
  PixelLanes p{};
  for (int m = 0; m < 3; ++m)
    for (int i = 0; i < 48; ++i) p.lanes[m][i] = i % 3 == m ? 0xFF : 0;
  return p;
}
constexpr PixelLanes kPixelLanes = makePixelLanes();

// Exchanges bytes 0 and 2 of every pixel in blocks of 16 pixels (three vectors), which
// hold whole pixels: byte i takes byte i + 2 where i is 0 modulo 3, byte i - 2 where it is
// 2, and keeps its own otherwise. The compiler does not find this form itself. Returns the
// bytes done; the caller finishes the tail with the plain exchange.
std::size_t swapRedBlueBlocks(uint8_t* picture, std::size_t bytes) {
  __m128i from2[3], keep[3], fromMinus2[3];
  for (int v = 0; v < 3; ++v) {
    from2[v] = _mm_load_si128(reinterpret_cast<const __m128i*>(kPixelLanes.lanes[0] + 16 * v));
    keep[v] = _mm_load_si128(reinterpret_cast<const __m128i*>(kPixelLanes.lanes[1] + 16 * v));
    fromMinus2[v] = _mm_load_si128(reinterpret_cast<const __m128i*>(kPixelLanes.lanes[2] + 16 * v));
  }
  std::size_t done = 0;
  for (; bytes - done >= 48; done += 48) {
    __m128i* block = reinterpret_cast<__m128i*>(picture + done);
    const __m128i v[3] = {_mm_loadu_si128(block), _mm_loadu_si128(block + 1), _mm_loadu_si128(block + 2)};
    // The block seen two bytes further on and two bytes back.
    const __m128i ahead[3] = {_mm_or_si128(_mm_srli_si128(v[0], 2), _mm_slli_si128(v[1], 14)),
                              _mm_or_si128(_mm_srli_si128(v[1], 2), _mm_slli_si128(v[2], 14)), _mm_srli_si128(v[2], 2)};
    const __m128i behind[3] = {_mm_slli_si128(v[0], 2), _mm_or_si128(_mm_slli_si128(v[1], 2), _mm_srli_si128(v[0], 14)),
                               _mm_or_si128(_mm_slli_si128(v[2], 2), _mm_srli_si128(v[1], 14))};
    for (int k = 0; k < 3; ++k) {
      const __m128i swapped =
          _mm_or_si128(_mm_and_si128(v[k], keep[k]),
                       _mm_or_si128(_mm_and_si128(ahead[k], from2[k]), _mm_and_si128(behind[k], fromMinus2[k])));
      _mm_storeu_si128(block + k, swapped);
    }
  }
  return done;
}

}  // namespace

namespace oz::raster {

int32_t flip(uint8_t* raster, int32_t rowBytes, int32_t rows, int32_t mode) {
  if (mode < 0 || mode > 2) return OZIMAGE_BAD_MODE;
  std::size_t total = 0;
  if (!oz::rasterBytes(rowBytes, rows, 1, &total)) return OZIMAGE_NO_MEMORY;
  if (total == 0) return OZIMAGE_OK;
  const std::size_t n = std::size_t(rowBytes);
  uint8_t* top = raster;
  uint8_t* bottom = raster + total - n;
  switch (mode) {
    case 0:
      for (; top < bottom; top += n, bottom -= n) std::swap_ranges(top, top + n, bottom);
      break;
    case 1:
      for (uint8_t* row = raster; row <= bottom; row += n) reverseBytes(row, n);
      break;
    default:
      for (; top < bottom; top += n, bottom -= n) swapReversed(top, bottom, n);
      if (top == bottom) reverseBytes(top, n);  // the middle row of an odd count
      break;
  }
  return OZIMAGE_OK;
}

}  // namespace oz::raster

namespace {

// Row `to` takes row `from` shifted one site left, and `from` takes `to` the same way, the
// vacated last site refilled from the site before it (the former site w - 2), as the
// shift does. Left to right in blocks: a block reads one site beyond what it writes, and
// that site is written only by the next block, after it has been read.
void swapShifted(uint8_t* __restrict to, uint8_t* __restrict from, std::size_t w) {
  constexpr std::size_t kBlock = 32;
  const uint8_t lastOfTo = to[w - 2], lastOfFrom = from[w - 2];
  std::size_t c = 0;
  for (; c + kBlock < w; c += kBlock) {
    uint8_t a[kBlock], b[kBlock];
    std::memcpy(a, to + c + 1, kBlock);
    std::memcpy(b, from + c + 1, kBlock);
    std::memcpy(to + c, b, kBlock);
    std::memcpy(from + c, a, kBlock);
  }
  for (; c + 1 < w; ++c) {
    const uint8_t a = to[c + 1];
    to[c] = from[c + 1];
    from[c] = a;
  }
  to[w - 1] = lastOfFrom;
  from[w - 1] = lastOfTo;
}

}  // namespace

namespace oz::raster {

int32_t flipAndShiftColumnLeft(uint8_t* mosaic, int32_t width, int32_t height) {
  // The shift refuses rasters narrower than three sites after the flip has been done.
  if (width < 3) {
    const int32_t flipped = flip(mosaic, width, height, 0);
    return flipped != OZIMAGE_OK ? flipped : ifn_shift_mosaic(mosaic, width, height, 1);
  }
  std::size_t total = 0;
  if (!oz::rasterBytes(width, height, 1, &total)) return OZIMAGE_NO_MEMORY;
  if (total == 0) return OZIMAGE_OK;
  const std::size_t w = std::size_t(width);
  uint8_t* top = mosaic;
  uint8_t* bottom = mosaic + total - w;
  for (; top < bottom; top += w, bottom -= w) swapShifted(top, bottom, w);
  if (top == bottom) {  // the middle row of an odd count stays where it is
    std::memmove(top, top + 1, w - 1);
    top[w - 1] = top[w - 3];
  }
  return OZIMAGE_OK;
}

}  // namespace oz::raster

int32_t ifn_shift_mosaic(uint8_t* mosaic, int32_t width, int32_t height, int32_t mode) {
  if (mode != 0 && mode != 1) return OZIMAGE_BAD_MODE;
  // The vacated line is refilled from the line two further in: it needs three lines.
  if ((mode == 0 ? height : width) < 3) return OZIMAGE_BAD_MODE;
  std::size_t total = 0;
  if (!oz::rasterBytes(width, height, 1, &total)) return OZIMAGE_NO_MEMORY;
  if (total == 0) return OZIMAGE_OK;
  const std::size_t w = std::size_t(width);
  if (mode == 0) {
    std::memmove(mosaic, mosaic + w, total - w);
    std::memcpy(mosaic + total - w, mosaic + total - 3 * w, w);
  } else {
    for (uint8_t* row = mosaic; row < mosaic + total; row += w) {
      std::memmove(row, row + 1, w - 1);
      row[w - 1] = row[w - 3];
    }
  }
  return OZIMAGE_OK;
}

int32_t ifn_rotate_mosaic(uint8_t* mosaic, int32_t width, int32_t height, int32_t mode) {
  if (mode == 0) return OZIMAGE_OK;
  if (mode != 1 && mode != 2) return OZIMAGE_BAD_MODE;
  std::size_t total = 0;
  if (!oz::rasterBytes(width, height, 1, &total)) return OZIMAGE_NO_MEMORY;
  if (total == 0) return OZIMAGE_OK;
  std::unique_ptr<uint8_t[]> turned(new (std::nothrow) uint8_t[total]);
  if (!turned) return OZIMAGE_NO_MEMORY;
  const std::ptrdiff_t w = width;
  const std::ptrdiff_t h = height;
  // Output row i is input column i read bottom-up (clockwise) or input column w - 1 - i
  // read top-down (anticlockwise).
  const std::ptrdiff_t step = mode == 1 ? -w : w;
  uint8_t* out = turned.get();
  for (std::ptrdiff_t i = 0; i < w; ++i) {
    const std::ptrdiff_t first = mode == 1 ? (h - 1) * w + i : w - 1 - i;
    for (std::ptrdiff_t j = 0; j < h; ++j) *out++ = mosaic[first + j * step];
  }
  std::memcpy(mosaic, turned.get(), total);
  return OZIMAGE_OK;
}

namespace oz::raster {

int32_t interleaveIn(VectorForm form, uint8_t* picture, const uint8_t* plane0, const uint8_t* plane1,
                     const uint8_t* plane2, int32_t width, int32_t height) {
  std::size_t bytes = 0;
  if (!oz::rasterBytes(width, height, 3, &bytes)) return OZIMAGE_NO_MEMORY;
#if OZ_HAS_AVX2_FORM
  if (form == VectorForm::kAvx2) {
    interleaveWithShuffles(picture, plane0, plane1, plane2, bytes / 3);
    return OZIMAGE_OK;
  }
#else
  (void)form;
#endif
  interleaveLoop(picture, plane0, plane1, plane2, bytes / 3);
  return OZIMAGE_OK;
}

int32_t deinterleaveIn(VectorForm form, const uint8_t* picture, uint8_t* plane0, uint8_t* plane1, uint8_t* plane2,
                       int32_t width, int32_t height) {
  std::size_t bytes = 0;
  if (!oz::rasterBytes(width, height, 3, &bytes)) return OZIMAGE_NO_MEMORY;
#if OZ_HAS_AVX2_FORM
  if (form == VectorForm::kAvx2) {
    deinterleaveWithShuffles(picture, plane0, plane1, plane2, bytes / 3);
    return OZIMAGE_OK;
  }
#else
  (void)form;
#endif
  deinterleaveLoop(picture, plane0, plane1, plane2, bytes / 3);
  return OZIMAGE_OK;
}

int32_t swapRedBlueIn(VectorForm form, uint8_t* picture, int32_t width, int32_t height) {
  std::size_t bytes = 0;
  if (!oz::rasterBytes(width, height, 3, &bytes)) return OZIMAGE_NO_MEMORY;
  const std::size_t done = form == VectorForm::kPlain ? 0 : swapRedBlueBlocks(picture, bytes);
  for (uint8_t* p = picture + done; p < picture + bytes; p += 3) {
    const uint8_t first = p[0];
    p[0] = p[2];
    p[2] = first;
  }
  return OZIMAGE_OK;
}

void greyToRgbIn(VectorForm form, uint8_t* picture, const uint8_t* mosaic, int32_t width, int32_t height) {
  std::size_t bytes = 0;
  if (!oz::rasterBytes(width, height, 3, &bytes)) return;
#if OZ_HAS_AVX2_FORM
  if (form == VectorForm::kAvx2) {
    greyWithShuffles(picture, mosaic, bytes / 3);
    return;
  }
#else
  (void)form;
#endif
  greyLoop(picture, mosaic, bytes / 3);
}

}  // namespace oz::raster

int32_t ifn_swap_red_blue(uint8_t* picture, int32_t width, int32_t height) {
  return oz::raster::swapRedBlueIn(oz::chosenVectorForm(), picture, width, height);
}

void ifn_grey_to_rgb(uint8_t* picture, const uint8_t* mosaic, int32_t width, int32_t height) {
  oz::raster::greyToRgbIn(oz::chosenVectorForm(), picture, mosaic, width, height);
}
