// Owning wrappers for the handles of windows and drawing, on the platform's UniqueHandle:
// each knows its empty value (null for all of these) and the one call that releases it.
// Files, find handles, processes and libraries are the platform's (oz/win32_handles.hpp).
#pragma once

#include <windows.h>

#include "oz/unique_handle.hpp"
#include "oz/win32_handles.hpp"

namespace oz::winui {

namespace handle_traits {
template <typename GdiType>
struct GdiObject {  // bitmaps, fonts, brushes: DeleteObject
  using Value = GdiType;
  static Value empty() noexcept { return nullptr; }
  static void close(Value h) noexcept { ::DeleteObject(h); }
};
struct Icon {  // icons made or copied by us (not shared ones from LoadIcon)
  using Value = HICON;
  static Value empty() noexcept { return nullptr; }
  static void close(Value h) noexcept { ::DestroyIcon(h); }
};
struct Window {  // a window we created and must destroy (not a dialog's own controls)
  using Value = HWND;
  static Value empty() noexcept { return nullptr; }
  static void close(Value h) noexcept { ::DestroyWindow(h); }
};
}  // namespace handle_traits

using Bitmap = platform::UniqueHandle<handle_traits::GdiObject<HBITMAP>>;
using Font = platform::UniqueHandle<handle_traits::GdiObject<HFONT>>;
using Brush = platform::UniqueHandle<handle_traits::GdiObject<HBRUSH>>;
using Icon = platform::UniqueHandle<handle_traits::Icon>;
using Window = platform::UniqueHandle<handle_traits::Window>;

}  // namespace oz::winui
