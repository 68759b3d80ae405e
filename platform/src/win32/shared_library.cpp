// Windows side of loading a library by name.
#include <windows.h>

#include "oz/shared_library.hpp"

namespace oz::platform {

// Wraps a module handle in an object that frees it when destroyed, after which functions obtained
// from symbol() must not be called. A failed load leaves the system's error number in the text and
// returns null; an unknown symbol gives a null pointer.
std::unique_ptr<SharedLibrary> SharedLibrary::load(const std::string& name, std::string& error) {
  HMODULE module = LoadLibraryA(name.c_str());
  if (module == nullptr) {
    error = "LoadLibrary failed with error " + std::to_string(GetLastError());
    return nullptr;
  }
  return std::unique_ptr<SharedLibrary>(new SharedLibrary(reinterpret_cast<void*>(module)));
}

SharedLibrary::~SharedLibrary() { FreeLibrary(reinterpret_cast<HMODULE>(handle_)); }

SharedLibrary::AnyFunction SharedLibrary::symbol(const char* name) const {
  return reinterpret_cast<AnyFunction>(GetProcAddress(reinterpret_cast<HMODULE>(handle_), name));
}

}  // namespace oz::platform
