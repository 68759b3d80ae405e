// Loading a library by name and taking a function from it, as the front ends load the
// image library.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "oz/shared_library.hpp"

namespace {

#ifdef _WIN32
// Beside the program, where the system looks first.
const char* const kImageLibrary = "ozimage.dll";
#else
const char* const kImageLibrary = OZIMAGE_LIBRARY;
#endif

TEST(SharedLibrary, FindsTheExportsOfALibraryByName) {
  std::string error;
  const std::unique_ptr<oz::platform::SharedLibrary> library = oz::platform::SharedLibrary::load(kImageLibrary, error);
  ASSERT_NE(library, nullptr) << error;
  EXPECT_NE(library->function<void (*)()>("ImageOpen"), nullptr);
  EXPECT_NE(library->function<void (*)()>("ImageClose"), nullptr);
  EXPECT_EQ(library->function<void (*)()>("NoSuchExport"), nullptr);
}

TEST(SharedLibrary, AMissingLibrarySaysWhy) {
  std::string error;
  EXPECT_EQ(oz::platform::SharedLibrary::load("no-such-library-anywhere", error), nullptr);
  EXPECT_FALSE(error.empty());
}

}  // namespace
