// A handle that closes itself: one owner, moved not copied, and an empty value of its
// own kind (INVALID_HANDLE_VALUE for files and find handles, null for most others, -1 for
// a descriptor). `Traits` gives the type, its empty value and how to close it:
//
//   struct Traits {
//     using Value = ...;
//     static Value empty() noexcept;
//     static void close(Value) noexcept;
//   };
#pragma once

#include <utility>

namespace oz::platform {

template <typename Traits>
class UniqueHandle {
 public:
  using Value = typename Traits::Value;

  UniqueHandle() noexcept : value_(Traits::empty()) {}
  explicit UniqueHandle(Value value) noexcept : value_(value) {}
  ~UniqueHandle() { reset(); }
  UniqueHandle(UniqueHandle&& other) noexcept : value_(other.release()) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;

  Value get() const noexcept { return value_; }
  bool valid() const noexcept { return value_ != Traits::empty(); }
  explicit operator bool() const noexcept { return valid(); }

  // Gives the value up without closing it.
  Value release() noexcept { return std::exchange(value_, Traits::empty()); }
  // Closes what it holds (when not empty) and takes `value`.
  void reset(Value value = Traits::empty()) noexcept {
    const Value old = std::exchange(value_, value);
    if (old != Traits::empty()) Traits::close(old);
  }

 private:
  Value value_;
};

}  // namespace oz::platform
