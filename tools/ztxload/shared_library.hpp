// Loading a shared library by name and taking functions from it by name: dlopen/dlsym on
// POSIX systems, LoadLibraryA/GetProcAddress on Windows. The library stays loaded for the
// object's lifetime.
#pragma once

#include <memory>
#include <string>

namespace ztxload {

class SharedLibrary {
 public:
  // The loaded library, or null with `error` saying why.
  static std::unique_ptr<SharedLibrary> load(const std::string& path, std::string& error);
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

}  // namespace ztxload
