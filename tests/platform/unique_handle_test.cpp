// Handles that close themselves exactly once, with the empty value of their kind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "oz/unique_handle.hpp"
#include "test_support.hpp"

#ifdef _WIN32
#include "oz/win32_handles.hpp"
#else
#include <fcntl.h>

#include <cerrno>

#include "oz/posix_handles.hpp"
#endif

namespace {

// The order in which values were closed. It lives outside the traits because close is static and
// has no object to record into; a test clears it before use.
std::vector<int> closed;

struct CountingTraits {
  using Value = int;
  // Neither 0 nor -1, so a handle class that assumed one of the usual empty values instead of
  // asking its traits would fail here.
  static Value empty() noexcept { return -7; }
  static void close(Value v) noexcept { closed.push_back(v); }
};
using Counted = oz::platform::UniqueHandle<CountingTraits>;

TEST(UniqueHandle, ClosesWhatItHoldsOnceAndNeverItsEmptyValue) {
  closed.clear();
  {
    Counted none;
    EXPECT_FALSE(none);
    EXPECT_EQ(none.get(), -7);
    Counted one(1);
    EXPECT_TRUE(one);
    // Moving must leave the source holding -7; otherwise both destructors would close 1.
    Counted moved(std::move(one));
    EXPECT_FALSE(one);
    EXPECT_EQ(moved.get(), 1);
    Counted two(2);
    two = std::move(moved);  // closes 2, takes 1
    EXPECT_EQ(closed, std::vector<int>{2});
    // Declared last, so it is destroyed first: that is why 5 comes before 1 in the final list.
    Counted three(3);
    EXPECT_EQ(three.release(), 3);  // given up, not closed
    // The handle is empty after the release, so this reset takes 4 and closes nothing.
    three.reset(4);
    three.reset(5);  // closes 4
  }
  // At the end of the block: 5 and 1 (two's), none for the empty ones.
  EXPECT_EQ(closed, (std::vector<int>{2, 4, 5, 1}));
}

#ifdef _WIN32
// A failed CreateFileA or FindFirstFileA answers INVALID_HANDLE_VALUE, but a failed CreateEventA
// answers null, hence separate handle types with different empty values.
TEST(UniqueHandle, WindowsFilesAreEmptyWhenTheyCannotBeOpened) {
  oz::test::TempDir dir;
  const std::string path = dir.folder() + "file";
  oz::platform::FileHandle missing(
      CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  EXPECT_FALSE(missing);
  {
    oz::platform::FileHandle created(
        CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(created);
    // Opened without sharing: nobody else may open it while it is held.
    oz::platform::FileHandle second(
        CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    EXPECT_FALSE(second);
  }
  // With a share mode of 0 this open can succeed only if the handle created in the block is really
  // closed.
  oz::platform::FileHandle again(
      CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  EXPECT_TRUE(again);  // the first handle was closed
  WIN32_FIND_DATAA found;
  oz::platform::FindHandle none(FindFirstFileA((dir.folder() + "nothing*").c_str(), &found));
  EXPECT_FALSE(none);
  oz::platform::KernelHandle event(CreateEventA(nullptr, TRUE, FALSE, nullptr));
  EXPECT_TRUE(event);
}
#else
TEST(UniqueHandle, PosixDescriptorsAreClosed) {
  oz::test::TempDir dir;
  int raw = -1;
  {
    oz::platform::FileDescriptor fd(::open((dir.folder() + "file").c_str(), O_WRONLY | O_CREAT, 0600));
    ASSERT_TRUE(fd);
    // The bare number outlives its owner, so that the system can be asked about it afterwards.
    raw = fd.get();
    EXPECT_NE(::fcntl(raw, F_GETFD), -1);
  }
  // Nothing may open a descriptor between the end of the block and this call: the system hands out
  // the lowest free number, and a reused one would look as if it had never been closed.
  EXPECT_EQ(::fcntl(raw, F_GETFD), -1);
  EXPECT_EQ(errno, EBADF);
  oz::platform::FileDescriptor missing(::open((dir.folder() + "missing").c_str(), O_RDONLY));
  EXPECT_FALSE(missing);
}
#endif

}  // namespace
