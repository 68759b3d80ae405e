// Wide texts for the converter's window: its string table, the library's ANSI names.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

namespace oz::converter {

// String `id` of the program's own string table, as UTF-16 (empty when there is none).
std::wstring loadText(UINT id);

// A name or folder in the ANSI code page, which the image library takes; nothing when a
// character has no exact counterpart in it, so that no file goes to a look-alike name.
std::optional<std::string> ansiText(const std::wstring& text);

// The program's file name without its folder and extension ("ZTXToPicture").
std::wstring programName();

}  // namespace oz::converter
