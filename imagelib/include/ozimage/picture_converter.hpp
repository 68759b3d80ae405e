// One picture's way from header and compressed data to an output file: the C++ face of
// the image library for our own tools, in the static library only (the shared library
// exports the C calls of ozimage.h and nothing else).
//
// The exported calls of ozimage drive a single module-wide PictureConverter; our own
// tools may hold one per thread to convert several pictures at once. Every buffer of a
// picture is sized once, in open(), and freed by release(), which every failure runs;
// close() always ends with no picture open. The object itself keeps only what survives
// from one picture to the next: the folder, the working path, the output extension and
// the type.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace oz {

// Largest picture the library takes (width x height). Beyond it every buffer size would
// strain a 32-bit address space; ImageOpen answers 1, as for any allocation failure.
constexpr uint64_t kMaxPixelCount = uint64_t(1) << 26;

// The raw export, an output type of our own tools beyond the exported calls' table: a DNG
// file (NAME.DNG) holding the decoded mosaic as it is, with the JPEG file's thumbnail as
// its preview. The module-wide converter behind ImageOpen answers 5 to it, as to any type
// it does not know.
constexpr uint32_t kOutputTypeDng = 0x444E4720u;  // 'DNG '

class PictureConverter {
 public:
  // Which output types open() takes: the exported calls' table alone, or the raw export
  // too.
  enum class Types { Exported, WithRawExport };

  explicit PictureConverter(Types types = Types::WithRawExport);
  ~PictureConverter();
  PictureConverter(const PictureConverter&) = delete;
  PictureConverter& operator=(const PictureConverter&) = delete;

  // None of these throws: anything thrown inside (an allocation deep in a writer) releases
  // the picture, removes a partly written file and answers 1, out of memory.
  int32_t open(const char* name, const char* folder, uint32_t type, const uint8_t* header) noexcept;
  int32_t addChunk(const uint8_t* data, uint32_t count) noexcept;
  int32_t interpolate(const uint8_t* data, uint32_t count) noexcept;
  int32_t close(const uint8_t* data, uint32_t count) noexcept;

  // The working path: the folder followed by the caller's name, and after a successful
  // close() the path of the file written.
  const std::string& workingPath() const { return workingPath_; }
  bool isOpen() const { return compressed_ != nullptr; }

  // Frees every buffer of the open picture and closes nothing else (the release step).
  void release() noexcept;

  // The reconstructed picture and thumbnail (valid after a successful interpolate()).
  const uint8_t* picture() const { return rgb_.get(); }
  const uint8_t* thumbnail() const { return thumbnail_.get(); }
  int32_t width() const { return width_; }
  int32_t height() const { return height_; }

 private:
  template <typename Step>
  int32_t guarded(Step&& step) noexcept;
  int32_t openPicture(const char* name, const char* folder, uint32_t type, const uint8_t* header);
  int32_t appendChunk(const uint8_t* data, uint32_t count);
  int32_t reconstruct(const uint8_t* data, uint32_t count);
  int32_t writeFile(const uint8_t* data, uint32_t count);
  int32_t writeOutput(std::FILE* file);

  std::string folder_;
  std::string workingPath_;
  std::string extension_ = ".jpg";  // what the exported types set (a 'PICT' picture keeps it)
  uint32_t type_ = 0;
  Types types_;

  std::unique_ptr<uint8_t[]> header_;
  std::unique_ptr<uint8_t[]> compressed_;
  std::unique_ptr<uint8_t[]> mosaic_;
  std::unique_ptr<uint8_t[]> rawMosaic_;  // the raw export's: the mosaic as decoded
  std::unique_ptr<uint8_t[]> rgb_;
  std::unique_ptr<uint8_t[]> thumbnail_;
  uint64_t received_ = 0;
  uint64_t total_ = 0;
  int32_t width_ = 0;
  int32_t height_ = 0;
  uint64_t pixelCount_ = 0;
};

}  // namespace oz
