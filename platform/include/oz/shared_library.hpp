// Loading a shared library by name and taking functions from it by name: LoadLibraryA and
// GetProcAddress on Windows, dlopen and dlsym on POSIX systems. The library stays loaded
// for the object's lifetime.
#pragma once

#include <memory>
#include <string>

namespace oz::platform {

class SharedLibrary {
 public:
  // The loaded library, or null with `error` saying why. A name without a folder is
  // looked for where the system looks for libraries.
  static std::unique_ptr<SharedLibrary> load(const std::string& name, std::string& error);
  ~SharedLibrary();
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;

  // The exported function of that name as `Function` (a function pointer type), or null.
  // The caller names the type the export really has.
  template <typename Function>
  Function function(const char* name) const {
    return reinterpret_cast<Function>(symbol(name));
  }

 private:
  using AnyFunction = void (*)();
  explicit SharedLibrary(void* handle) : handle_(handle) {}
  AnyFunction symbol(const char* name) const;

  void* handle_;
};

}  // namespace oz::platform
