// How the converter reaches the image library for one picture: open, add chunks, close,
// with the library's own result codes (0 for success). Two ways in: the three exported
// functions (linked, or taken from the shared library by name at run time), or a
// PictureConverter object of our own, so that a tool can convert on several threads with
// one converter per thread. Neither shows anything to the user or throws.
#pragma once

#include <cstdint>
#include <string>

#include "ozimage.h"

namespace oz {
class PictureConverter;
}

namespace oz::converter {

class ImageCalls {
 public:
  virtual ~ImageCalls() = default;
  // ImageOpen: `name` gives the output base name, `folder` ends with a separator,
  // `header` points at the 83-byte picture header.
  virtual int32_t open(const char* name, const char* folder, uint32_t type, const uint8_t* header) = 0;
  virtual int32_t addChunk(const uint8_t* data, uint32_t count) = 0;
  // ImageClose with no data: converts, writes the file and ends the picture.
  virtual int32_t close() = 0;
};

// The library's exports as the front ends take them.
struct ImageFunctionTable {
  int32_t(OZIMAGE_CALL* open)(const char*, const char*, uint32_t, const uint8_t*, int32_t) = nullptr;
  int32_t(OZIMAGE_CALL* addChunk)(int32_t, const uint8_t*, uint32_t) = nullptr;
  int32_t(OZIMAGE_CALL* close)(int32_t, const uint8_t*, uint32_t) = nullptr;

  bool complete() const { return open != nullptr && addChunk != nullptr && close != nullptr; }
};

// Calls through a table of the three exports, passing 0 where they take a reserved
// argument. The table must be complete. The exports share one module-wide picture: one
// conversion at a time in the whole process.
class ExportedImageCalls final : public ImageCalls {
 public:
  explicit ExportedImageCalls(const ImageFunctionTable& functions) : functions_(functions) {}
  int32_t open(const char* name, const char* folder, uint32_t type, const uint8_t* header) override;
  int32_t addChunk(const uint8_t* data, uint32_t count) override;
  int32_t close() override;

 private:
  ImageFunctionTable functions_;
};

// Calls on a PictureConverter the caller owns (one per thread).
class ConverterImageCalls final : public ImageCalls {
 public:
  explicit ConverterImageCalls(PictureConverter& converter) : converter_(converter) {}
  int32_t open(const char* name, const char* folder, uint32_t type, const uint8_t* header) override;
  int32_t addChunk(const uint8_t* data, uint32_t count) override;
  int32_t close() override;

  // The path of the file written by the last successful close(); empty before that.
  const std::string& writtenPath() const { return writtenPath_; }

 private:
  PictureConverter& converter_;
  std::string writtenPath_;
};

}  // namespace oz::converter
