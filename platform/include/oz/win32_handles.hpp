// The Windows handles our code holds, each with its own empty value and closing call.
// Windows code only: this header includes <windows.h>.
#pragma once

#ifdef _WIN32

#include <windows.h>

#include "oz/unique_handle.hpp"

namespace oz::platform {

namespace handle_traits {
struct File {  // CreateFile: INVALID_HANDLE_VALUE when it fails
  using Value = HANDLE;
  static Value empty() noexcept { return INVALID_HANDLE_VALUE; }
  static void close(Value h) noexcept { ::CloseHandle(h); }
};
struct Find {  // FindFirstFile: INVALID_HANDLE_VALUE when it fails
  using Value = HANDLE;
  static Value empty() noexcept { return INVALID_HANDLE_VALUE; }
  static void close(Value h) noexcept { ::FindClose(h); }
};
struct Kernel {  // threads, processes, events, mutexes: null when they fail
  using Value = HANDLE;
  static Value empty() noexcept { return nullptr; }
  static void close(Value h) noexcept { ::CloseHandle(h); }
};
struct RegistryKey {
  using Value = HKEY;
  static Value empty() noexcept { return nullptr; }
  static void close(Value h) noexcept { ::RegCloseKey(h); }
};
struct Module {
  using Value = HMODULE;
  static Value empty() noexcept { return nullptr; }
  static void close(Value h) noexcept { ::FreeLibrary(h); }
};
}  // namespace handle_traits

using FileHandle = UniqueHandle<handle_traits::File>;
using FindHandle = UniqueHandle<handle_traits::Find>;
using KernelHandle = UniqueHandle<handle_traits::Kernel>;
using RegistryKey = UniqueHandle<handle_traits::RegistryKey>;
using ModuleHandle = UniqueHandle<handle_traits::Module>;

}  // namespace oz::platform

#endif
