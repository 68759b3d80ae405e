// Code page conversions (Windows only): our UTF-8 texts and the A calls' ANSI bytes.
#include <gtest/gtest.h>

#ifdef _WIN32

#include "oz/win32_text.hpp"

namespace {

TEST(Text, Utf8AndAnsiMeetInUtf16) {
  const std::string french = "Erreur lors de l'ouverture de  \xC3\xA9t\xC3\xA9.ZTX";  // "été" in UTF-8
  const std::wstring wide = oz::platform::widen(CP_UTF8, french);
  EXPECT_EQ(wide, L"Erreur lors de l'ouverture de  \u00E9t\u00E9.ZTX");
  EXPECT_EQ(oz::platform::narrow(CP_UTF8, wide), french);
  // The same letters in the prefix's ANSI code page, 1252.
  ASSERT_EQ(GetACP(), 1252u);
  EXPECT_EQ(oz::platform::narrow(CP_ACP, L"\u00E9t\u00E9"), "\xE9t\xE9");
  EXPECT_EQ(oz::platform::widen(CP_ACP, "\xE9t\xE9"), L"\u00E9t\u00E9");
  EXPECT_EQ(oz::platform::widen(CP_UTF8, ""), L"");
}

}  // namespace

#endif
