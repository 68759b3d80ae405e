// One picture file through the image library. The chunk table is checked against the data
// before the library is called, so no chunk is ever read beyond the data buffer, whoever
// formed the record.
#include "convert_picture.hpp"

#include <cstdio>

#include "ozimage.h"
#include "ozimage/picture_converter.hpp"
// The compressor's own error numbers, which the library passes on above its error base.
#include <jerror.h>

namespace oz::converter {

// Any type other than the raw export and BMP gets .jpg; convertChunksTraced has refused unknown
// types before it asks.
std::string libraryName(const std::string& baseName, uint32_t type) {
  if (type == kOutputTypeDng) return baseName + ".dng";
  return baseName + (type == OZIMAGE_TYPE_BMP ? ".bmp" : ".jpg");
}

// Checks the whole request first, then drives open, addChunk and close in that order and records
// the first failure. A refusal or a failed open returns without close; after a successful open, a
// failed chunk still leads to close. Bytes of data beyond the sum of the chunks are not sent and
// do not count as an error.
ConvertOutcome convertChunksTraced(const std::string& baseName, const std::string& folderPath, uint32_t type,
                                   const PictureHeader& header, const std::vector<uint8_t>& data,
                                   const std::vector<uint32_t>& chunkSizes, ImageCalls& library) {
  ConvertOutcome outcome;
  // The sum is 64 bits wide: two sizes of 0x80000000 would add up to 0 in 32 bits and pass the
  // check below.
  uint64_t chunkBytes = 0;
  for (uint32_t size : chunkSizes) chunkBytes += size;
  if ((type != OZIMAGE_TYPE_BMP && type != OZIMAGE_TYPE_JPEG && type != kOutputTypeDng) || chunkBytes > data.size()) {
    outcome.failedStep = ConvertStep::Refused;
    return outcome;
  }

  // Kept in locals so that the pointers given to open stay valid until the picture is closed.
  const std::string name = libraryName(baseName, type);
  const std::string folder = folderWithSeparator(folderPath);
  int32_t result = library.open(name.c_str(), folder.c_str(), type, header.data());
  if (result != OZIMAGE_OK) {
    outcome.failedStep = ConvertStep::Open;
    outcome.libraryResult = result;
    return outcome;
  }

  std::size_t at = 0;
  // The offset moves on only after a chunk is taken: sizes 100 and 50 are read from 0 and 100. The
  // check above keeps at + size within data.
  for (uint32_t size : chunkSizes) {
    result = library.addChunk(data.data() + at, size);
    if (result != OZIMAGE_OK) {
      outcome.failedStep = ConvertStep::AddChunk;
      outcome.libraryResult = result;
      break;
    }
    at += size;
  }

  // After a failed chunk the library has released the picture; closing is still the
  // caller's part, and its answer (8) adds nothing to the chunk's own.
  result = library.close();
  // converted() is still true here only if no chunk failed, so a close failure does not overwrite
  // an earlier one.
  if (outcome.converted() && result != OZIMAGE_OK) {
    outcome.failedStep = ConvertStep::Close;
    outcome.libraryResult = result;
  }
  return outcome;
}

// Turns the record into the header and the list of chunk sizes, in table order, and leaves the
// library calls to convertChunksTraced.
ConvertOutcome convertPictureTraced(const std::string& baseName, const std::string& folderPath, uint32_t type,
                                    const HeaderRecord& record, const std::vector<uint8_t>& data, ImageCalls& library) {
  // Comes before the loop, so the table is walked only for a record that passes chunkTotal.
  if (!chunkTotal(record)) {
    ConvertOutcome refused;
    refused.failedStep = ConvertStep::Refused;
    return refused;
  }
  std::vector<uint32_t> chunkSizes;
  for (uint32_t k = 0; k < chunkCount(record); ++k) chunkSizes.push_back(chunkSize(record, k));
  return convertChunksTraced(baseName, folderPath, type, pictureHeaderFrom(record), data, chunkSizes, library);
}

int ConvertPicture(const std::string& baseName, const std::string& folderPath, uint32_t type,
                   const HeaderRecord& record, const std::vector<uint8_t>& data, ImageCalls& library) {
  return convertPictureTraced(baseName, folderPath, type, record, data, library).converted() ? 0 : 1;
}

// Matches the library's own codes first, then the compressor errors from OZIMAGE_JPEG_ERROR_BASE
// upwards, and takes whatever remains as a compressor message.
std::string describeImageResult(int32_t result) {
  // Drops the upper half, so 0x00010008 is described like 8.
  const int32_t code = result & 0xFFFF;
  switch (code) {
    case OZIMAGE_OK: return "success";
    case OZIMAGE_NO_MEMORY:
      return "there is not enough memory for the picture, or the library cannot take its size (larger than 67108864 "
             "pixels, or both width and height odd)";
    case OZIMAGE_CANNOT_CREATE:
      return "the output file cannot be created (the folder is missing, read-only or not reachable)";
    case OZIMAGE_INCOMPLETE: return "the picture data is incomplete: there is less of it than the header announces";
    case OZIMAGE_BAD_TYPE: return "the output type is not one the library writes";
    case OZIMAGE_TOO_MUCH_DATA: return "the chunks hold more data than the picture header announces";
    case OZIMAGE_CANNOT_SEEK: return "the output file could not be written: it cannot be repositioned";
    case OZIMAGE_NO_PICTURE: return "no picture was open in the library";
    case OZIMAGE_CANNOT_STAMP:
      return "the picture was written, but it cannot be stamped with its capture time (no valid capture time, or "
             "the file's times cannot be set)";
    case OZIMAGE_BAD_MODE: return "a reconstruction step refused its mode";
    case OZIMAGE_THUMBNAIL_TOO_LARGE: return "the picture is too large for the thumbnail its JPEG file carries";
    case OZIMAGE_WRITE_FAILED: return "the output file could not be written (the disk may be full)";
    case OZIMAGE_NO_FREE_NAME: return "no free output name is left (the name and all 100 numbered names are taken)";
    default: break;
  }
  // The specific compressor errors must be tested before the general case below, which would match
  // them too and give just their number.
  if (code == OZIMAGE_JPEG_ERROR_BASE + JERR_FILE_WRITE)
    return "the output file could not be written (the disk may be full)";
  if (code == OZIMAGE_JPEG_ERROR_BASE + JERR_OUT_OF_MEMORY) return "there is not enough memory for the JPEG compressor";
  if (code == OZIMAGE_JPEG_ERROR_BASE + JERR_IMAGE_TOO_BIG || code == OZIMAGE_JPEG_ERROR_BASE + JERR_EMPTY_IMAGE)
    return "the JPEG compressor cannot take a picture of this size";
  if (code >= OZIMAGE_JPEG_ERROR_BASE)
    return "the JPEG compressor failed (its error " + std::to_string(code - OZIMAGE_JPEG_ERROR_BASE) + ")";
  return "the JPEG compressor warned about the thumbnail (its message " + std::to_string(code) + ")";
}

// A refusal has no library result to describe, so its text names the possible causes itself.
std::string describeOutcome(const ConvertOutcome& outcome) {
  switch (outcome.failedStep) {
    case ConvertStep::None: return "converted";
    case ConvertStep::Refused: return "the picture's chunks do not fit its data, or the output type is unknown";
    case ConvertStep::Open: return "the library refused the picture: " + describeImageResult(outcome.libraryResult);
    case ConvertStep::AddChunk:
      return "the library refused the picture data: " + describeImageResult(outcome.libraryResult);
    case ConvertStep::Close: return describeImageResult(outcome.libraryResult);
  }
  // Reached only by a value outside the enumeration, since each step above returns.
  return "";
}

}  // namespace oz::converter
