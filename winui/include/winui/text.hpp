// Texts between the system's UTF-16 and the byte strings of the rest of the product.
// Dialogs and windows hold UTF-16 and use the wide calls, so that a text with accents or
// Cyrillic letters shows the same under any ANSI code page; byte strings meet them here,
// with their encoding named at every call.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace oz::winui {

// Text number `id` of `module`'s string table, as stored there (UTF-16). Empty when the
// table has no such text.
std::wstring LoadText(HINSTANCE module, UINT id);

std::wstring FromUtf8(std::string_view text);
std::string ToUtf8(std::wstring_view text);
// The ANSI code page's bytes, as the A calls of the profile functions read and write them.
std::wstring FromAnsi(std::string_view text);
std::string ToAnsi(std::wstring_view text);

}  // namespace oz::winui
