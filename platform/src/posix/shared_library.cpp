// POSIX side of loading a library by name.
#include <dlfcn.h>

#include "oz/shared_library.hpp"

namespace oz::platform {

// Wraps a dlopen handle in an object that closes it when destroyed, so functions obtained from
// symbol() may be called only while that object lives. RTLD_NOW makes unresolved symbols fail
// here, with a message, instead of at a later call.
std::unique_ptr<SharedLibrary> SharedLibrary::load(const std::string& name, std::string& error) {
  void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* text = dlerror();
    error = text ? text : "dlopen failed";
    return nullptr;
  }
  return std::unique_ptr<SharedLibrary>(new SharedLibrary(handle));
}

SharedLibrary::~SharedLibrary() { dlclose(handle_); }

SharedLibrary::AnyFunction SharedLibrary::symbol(const char* name) const {
  return reinterpret_cast<AnyFunction>(dlsym(handle_, name));
}

}  // namespace oz::platform
