// Converting one read picture file: the output name and folder the library is given, the
// 83-byte picture header formed from the header record, and the library's calls in their
// order: ImageOpen; ImageAddChunk once per chunk, in table order, up to the first that
// fails; ImageClose, always after a successful ImageOpen. The library names, writes and
// time-stamps the file. Nothing is shown to the user here.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "image_calls.hpp"
#include "ozcore/output_name.hpp"
#include "ozcore/picture_header.hpp"
#include "picture_file.hpp"

namespace oz::converter {

// The converter's picture header: record bytes 2 to 50 as header bytes 0 to 48, zeros up
// to byte 81, and byte 82 set to 1. The base name of a source file is
// oz::outputBaseName(path), its folder oz::folderWithSeparator (ozcore/output_name.hpp).
inline PictureHeader pictureHeaderFrom(const HeaderRecord& record) {
  return pictureHeaderFromRecord(record.data(), record.size(), kSavedFileHeaderBytes);
}

// The name handed to ImageOpen: "%s.bmp" for output type 0, "%s.jpg" for type 2, "%s.dng"
// for the raw export.
std::string libraryName(const std::string& baseName, uint32_t type);

enum class ConvertStep {
  None,      // converted
  Refused,   // not handed to the library: a type other than 0, 2 and the raw export, or chunks beyond the data
  Open,      // ImageOpen failed; ImageClose was not called
  AddChunk,  // an ImageAddChunk failed (ImageClose was still called)
  Close,     // ImageClose failed
};

struct ConvertOutcome {
  ConvertStep failedStep = ConvertStep::None;
  int32_t libraryResult = 0;  // the failing call's result
  bool converted() const { return failedStep == ConvertStep::None; }
};

// The library's calls for a picture whose header is already formed, chunks in the given
// order: what every front end's picture source comes down to.
ConvertOutcome convertChunksTraced(const std::string& baseName, const std::string& folderPath, uint32_t type,
                                   const PictureHeader& header, const std::vector<uint8_t>& data,
                                   const std::vector<uint32_t>& chunkSizes, ImageCalls& library);

// The full story of one conversion, for callers that report why a file failed.
ConvertOutcome convertPictureTraced(const std::string& baseName, const std::string& folderPath, uint32_t type,
                                    const HeaderRecord& record, const std::vector<uint8_t>& data, ImageCalls& library);

// 0 when the output file was written, 1 on any failure.
int ConvertPicture(const std::string& baseName, const std::string& folderPath, uint32_t type,
                   const HeaderRecord& record, const std::vector<uint8_t>& data, ImageCalls& library);

// Plain words for a library result code (its low 16 bits).
std::string describeImageResult(int32_t result);
// Plain words for why a conversion failed.
std::string describeOutcome(const ConvertOutcome& outcome);

}  // namespace oz::converter
