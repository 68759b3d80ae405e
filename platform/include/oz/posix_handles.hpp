// The POSIX handles our code holds. POSIX code only.
#pragma once

#ifndef _WIN32

#include <unistd.h>

#include "oz/unique_handle.hpp"

namespace oz::platform {

namespace handle_traits {
struct Descriptor {  // open(): -1 when it fails
  using Value = int;
  static Value empty() noexcept { return -1; }
  static void close(Value fd) noexcept { ::close(fd); }
};
}  // namespace handle_traits

using FileDescriptor = UniqueHandle<handle_traits::Descriptor>;

}  // namespace oz::platform

#endif
