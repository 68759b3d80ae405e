// The picture type the converter's window keeps in its settings (value PictureType): 0
// for JPEG, 1 for BMP, as decimal text. Any other number is kept as it is and sets
// neither radio button; such a run converts to JPEG, the library's first output type.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace oz::converter {

constexpr int kPictureTypeJpeg = 0;
constexpr int kPictureTypeBmp = 1;

// The picture type from the stored text: 0 when there is none; otherwise the decimal
// number it starts with after leading blanks (sign allowed, held to the range of int);
// 1 when it does not start with a number.
int parsePictureType(const std::optional<std::wstring>& stored);

// The text stored for a picture type.
std::wstring pictureTypeText(int pictureType);

// The library's output type for a picture type: BMP for 1, JPEG for 0 and anything else.
uint32_t outputTypeFor(int pictureType);

}  // namespace oz::converter
