/*
 * Copies a bounded slice of the record over a zeroed header.
 */
#include "ozcore/picture_header.hpp"

#include <algorithm>

namespace oz {

PictureHeader pictureHeaderFromRecord(const uint8_t* record, std::size_t recordSize, std::size_t carriedBytes) {
  PictureHeader header{};
  // Without this test a record under two bytes would wrap the unsigned subtraction and lift the
  // copy's limit.
  const std::size_t available =
      recordSize > record_offset::kPictureHeader ? recordSize - record_offset::kPictureHeader : 0;
  const std::size_t count = std::min({carriedBytes, kHandheldHeaderBytes, available});
  std::copy_n(record + record_offset::kPictureHeader, count, header.begin());
  header[header_offset::kLast] = 1;
  return header;
}

}  // namespace oz
