// The image library as the converter uses it: ozimage.dll, loaded by name from beside
// the program and called through its three exports, one picture at a time.
#pragma once

#include <windows.h>

#include <memory>

#include "image_calls.hpp"
#include "oz/win32_handles.hpp"

namespace oz::converter {

class ImageLibrary {
 public:
  ImageLibrary();
  ~ImageLibrary();
  ImageLibrary(const ImageLibrary&) = delete;
  ImageLibrary& operator=(const ImageLibrary&) = delete;

  // Null when the library or one of its exports is missing.
  ImageCalls* calls() { return calls_.get(); }

 private:
  platform::ModuleHandle module_;
  std::unique_ptr<ExportedImageCalls> calls_;
};

}  // namespace oz::converter
