// Byte strings to and from the system's UTF-16, in a named code page (CP_UTF8 for our own
// texts, CP_ACP for what the A calls read and write). Windows code only.
#pragma once

#ifdef _WIN32

#include <windows.h>

#include <string>
#include <string_view>

namespace oz::platform {

// Empty for an empty text or one the code page cannot convert.
std::wstring widen(UINT codePage, std::string_view text);
std::string narrow(UINT codePage, std::wstring_view text);

}  // namespace oz::platform

#endif
