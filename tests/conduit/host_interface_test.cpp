// The byte layouts the conduit shares with the host, and (on Windows) the texts of the
// language library as the conduit loads them.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "host_api.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

// Every field is pinned to a byte offset because both sides read the same memory. The structures
// are packed: the four-byte uniqueId starts at 1 and ends where index begins at 5, which normal
// alignment would not allow. Inserting, widening or reordering a field shifts everything behind it
// and fails here.
TEST(HostInterface, DescriptorsHaveTheHostsLayout) {
  using ozhost::AppInfoDescriptor;
  using ozhost::RecordDescriptor;
  EXPECT_EQ(offsetof(RecordDescriptor, handle), 0u);
  EXPECT_EQ(offsetof(RecordDescriptor, uniqueId), 1u);
  EXPECT_EQ(offsetof(RecordDescriptor, index), 5u);
  EXPECT_EQ(offsetof(RecordDescriptor, attributes), 7u);
  EXPECT_EQ(offsetof(RecordDescriptor, category), 8u);
  EXPECT_EQ(offsetof(RecordDescriptor, recordSize), 14u);
  EXPECT_EQ(offsetof(RecordDescriptor, bufferSize), 18u);
  EXPECT_EQ(offsetof(RecordDescriptor, buffer), 20u);
  // The buffer pointer is the one field whose width follows the platform, so what comes after it
  // moves: reserved is at 24 with four-byte pointers and at 28 with eight-byte ones.
  EXPECT_EQ(offsetof(RecordDescriptor, reserved), 20u + sizeof(void*));
  EXPECT_EQ(offsetof(AppInfoDescriptor, bufferSize), 32u);
  EXPECT_EQ(offsetof(AppInfoDescriptor, blockSize), 34u);
  EXPECT_EQ(offsetof(AppInfoDescriptor, buffer), 36u);
  EXPECT_EQ(offsetof(AppInfoDescriptor, reserved), 36u + sizeof(void*));
  // Total sizes are fixed only for four-byte pointers: 20 + 4 + 4 = 28 and 36 + 4 + 4 = 44.
  if (sizeof(void*) == 4) {  // the host's own, 32-bit desktop
    EXPECT_EQ(sizeof(RecordDescriptor), 28u);
    EXPECT_EQ(sizeof(AppInfoDescriptor), 44u);
  }
}

#ifdef _WIN32
TEST(LanguageLibrary, HoldsTheEnglishTexts) {
  struct Text {
    int id;
    const char* text;
  };
  const Text texts[] = {
      {1002, "&JPEG (*.jpg)"},
      {1003, "Bit&map (*.bmp)"},
      {1004, "Save Pictures As :"},
      {1005, "After HOTSYNC operation:"},
      {1006, "Save Pictures Here:"},
      {1008, "De&lete Pictures off PDA"},
      {1010, "&Done"},
      {1011, "D&efault"},
      {1012, "&About"},
      {1014, "&Browse"},
      {1015, "Advanced ZENTRIX Actions"},
      {1016, "Change HOTSYNC Action"},
      {1017, "HOTSYNC Action for ORVEN ZENTRIX Camera"},
      {1018, "Synchronize the files"},
      {1019, "Desktop overwrites handheld"},
      {1020, "&Handheld overwrites Desktop"},
      {1021, "Do &Nothing"},
      {1022, "Set As D&efault"},
      {1023, "OK"},
      {1024, "Cancel"},
      {1026, "Advanced"},
      {1027, "Select Directory to Save ZENTRIX Pictures"},
      {1028, "About ZENTRIX"},
      {1029, "ORVEN ZENTRIX Camera"},
      {1030, "Palm HOTSYNC Conduit"},
      {1031, "Version 3.2.0000"},
      {1032, "Copyright (C) ORVEN. All rights reserved."},
      {1033, "Open Picture folder after HOTSYNC"},
      {1034, "ORVEN Pictures Folder"},
      {1035, "Palm User Directory"},
      {1036, "User Specified"},
      {1037, "ORVEN Pictures"},
      {1038, "Error"},
      {1039, "Invalid Directory!"},
  };
  // Both the language library and the conduit's own fallback copy.
  for (const char* library : {"ozlang.dll", "ozconduit.dll"}) {
    // Loading as a data file maps the module for its resources only; no code in it runs and its
    // imports are not resolved.
    HMODULE module = LoadLibraryExA(library, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr) << library;
    // The range is wider than the table on purpose: an identifier with no entry, such as 1007 or
    // 1025, must have no string in either library, so a stray text fails as well as a missing one.
    for (int id = 1000; id <= 1040; ++id) {
      char buffer[255];
      const int length = LoadStringA(module, UINT(id), buffer, int(sizeof buffer));
      std::string expected;
      for (const Text& t : texts)
        if (t.id == id) expected = t.text;
      // LoadStringA returns 0 for a missing string, which gives an empty text here and matches the
      // empty expected value.
      EXPECT_EQ(std::string(buffer, std::size_t(length > 0 ? length : 0)), expected) << library << " " << id;
    }
    FreeLibrary(module);
  }
}
#endif

}  // namespace
