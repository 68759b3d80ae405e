// One picture's way from header and compressed data to an output file: the C++ face of
// the image library for our own tools, in the static library only (the shared library
// exports the C calls of ozimage.h and nothing else).
//
// The exported calls of ozimage drive a single module-wide PictureConverter; our own
// tools may hold one per thread to convert several pictures at once. Every buffer of a
// picture is sized once, in open(); release(), which every failure runs, ends the picture,
// and close() always ends with no picture open. What survives from one picture to the next
// is the folder, the working path, the output extension, the type, and the buffers
// themselves: they are kept for the next picture (grown when it is larger), so that a batch
// does not map and fault its memory afresh for every picture, as long as together they stay
// within the converter's keep limit; beyond it release() frees them, and so does any call
// whose allocation fails. The module-wide converter keeps at most kModuleKeepLimit bytes,
// which a 32-bit host process can spare: a picture keeps about 4.5 bytes per pixel (the
// mosaic, the picture, the compressed data and band memory that the reconstruction cannot
// place in the first two), so the limit covers pictures up to about 7 megapixels; the
// camera's own 640 x 480 pictures keep about 1.5 MB.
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

// Keep limits: everything (our tools' workers), and what the module-wide converter keeps.
constexpr uint64_t kKeepEverything = UINT64_MAX;
constexpr uint64_t kModuleKeepLimit = uint64_t(32) << 20;

// A buffer that keeps its memory when a picture ends: reserve() grows it (its bytes are
// then undefined) and drop() frees it.
class KeptBuffer {
 public:
  // Null when the memory cannot be had, the buffer then empty; null for 0 bytes too.
  uint8_t* reserve(uint64_t bytes) noexcept;
  uint8_t* get() const { return bytes_.get(); }
  uint64_t capacity() const { return capacity_; }
  void drop() noexcept;

 private:
  std::unique_ptr<uint8_t[]> bytes_;
  uint64_t capacity_ = 0;
};

class PictureConverter {
 public:
  // Which output types open() takes: the exported calls' table alone, or the raw export
  // too.
  enum class Types { Exported, WithRawExport };

  explicit PictureConverter(Types types = Types::WithRawExport, uint64_t keepLimit = kKeepEverything);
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
  bool isOpen() const { return open_; }

  // Ends the open picture and closes nothing else (the release step); frees the buffers
  // when they exceed the keep limit.
  void release() noexcept;
  // Bytes held between pictures.
  uint64_t keptBytes() const;

  // The reconstructed picture and thumbnail (valid after a successful interpolate()). The
  // picture's rows are bottom-up, as in a BMP file, for every type; its pixels B,G,R for
  // type 0 and R,G,B for the others. The thumbnail is R,G,B, top row first.
  const uint8_t* picture() const { return rgb_.get(); }
  const uint8_t* thumbnail() const { return thumbnailReady_ ? thumbnail_.get() : nullptr; }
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

  void dropBuffers() noexcept;

  uint64_t keepLimit_;
  bool open_ = false;
  bool thumbnailReady_ = false;
  KeptBuffer header_;
  KeptBuffer compressed_;
  KeptBuffer mosaic_;
  KeptBuffer rawMosaic_;  // the raw export's: the mosaic as decoded
  KeptBuffer rgb_;
  KeptBuffer thumbnail_;
  KeptBuffer band_;  // the reconstruction's band memory
  uint64_t received_ = 0;
  uint64_t total_ = 0;
  int32_t width_ = 0;
  int32_t height_ = 0;
  uint64_t pixelCount_ = 0;
};

}  // namespace oz
