/*
 * Turns the stored picture-type text into a number and back, and maps that number to the image
 * library's output type.
 */
#include "picture_type.hpp"

#include <climits>

#include "ozimage.h"

namespace oz::converter {

int parsePictureType(const std::optional<std::wstring>& stored) {
  if (!stored) return kPictureTypeJpeg;
  const std::wstring& text = *stored;
  std::size_t at = 0;
  while (at < text.size() && (text[at] == L' ' || (text[at] >= L'\t' && text[at] <= L'\r'))) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == L'+' || text[at] == L'-')) negative = text[at++] == L'-';
  // A sign with no digit after it, or an empty text, ends here, unlike an absent value.
  if (at >= text.size() || text[at] < L'0' || text[at] > L'9') return kPictureTypeBmp;
  long long value = 0;
  for (; at < text.size() && text[at] >= L'0' && text[at] <= L'9'; ++at) {
    value = value * 10 + (text[at] - L'0');
    // One above INT_MAX is kept so that a negated value can still reach INT_MIN.
    if (value > INT_MAX) value = INT_MAX + 1LL;  // saturates; keeps the loop in range
  }
  if (negative) value = -value;
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return int(value);
}

std::wstring pictureTypeText(int pictureType) { return std::to_wstring(pictureType); }

uint32_t outputTypeFor(int pictureType) {
  return pictureType == kPictureTypeBmp ? OZIMAGE_TYPE_BMP : OZIMAGE_TYPE_JPEG;
}

}  // namespace oz::converter
