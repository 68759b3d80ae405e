/*
 * Loads ozimage.dll by full path from the program's folder and looks up its three exports by name.
 * The calls object is made only when the module has loaded and the table is complete, so a null
 * calls_ covers both failures.
 */
#include "image_library.hpp"

#include <string>
#include <vector>

namespace oz::converter {

namespace {

// The library beside the program, whatever the current folder is.
std::wstring libraryPath() {
  std::vector<wchar_t> buffer(MAX_PATH);
  DWORD length = 0;
  // A truncated path returns the full buffer size, so the buffer doubles, 260 to 520, until the
  // length is smaller; a failed call returns 0 and ends the loop.
  while ((length = GetModuleFileNameW(nullptr, buffer.data(), DWORD(buffer.size()))) >= buffer.size())
    buffer.resize(buffer.size() * 2);
  std::wstring path(buffer.data(), length);
  const std::size_t slash = path.find_last_of(L'\\');
  return (slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1)) + L"ozimage.dll";
}

template <class Function>
Function exported(HMODULE module, const char* name) {
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

}  // namespace

ImageLibrary::ImageLibrary() : module_(LoadLibraryW(libraryPath().c_str())) {
  if (!module_) return;
  ImageFunctionTable table;
  table.open = exported<decltype(table.open)>(module_.get(), "ImageOpen");
  table.addChunk = exported<decltype(table.addChunk)>(module_.get(), "ImageAddChunk");
  table.close = exported<decltype(table.close)>(module_.get(), "ImageClose");
  if (table.complete()) calls_ = std::make_unique<ExportedImageCalls>(table);
}

// calls_ holds addresses inside the module, so it goes before module_ does.
ImageLibrary::~ImageLibrary() { calls_.reset(); }

}  // namespace oz::converter
