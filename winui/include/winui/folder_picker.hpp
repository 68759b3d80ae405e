// The system's folder picker, rooted at the shell's name space and limited to folders of
// the file system.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

namespace oz::winui {

// Shows the picker owned by `owner` with `title` above its tree, the folder `initial`
// selected when it opens (when it exists). Returns the chosen folder's path, or nothing
// when the user cancels or picks something that is not a file-system folder.
std::optional<std::wstring> BrowseForFolder(HWND owner, const std::wstring& title, const std::wstring& initial);

}  // namespace oz::winui
