// Conversions and string tables; see text.hpp.
#include "winui/text.hpp"

#include "oz/win32_text.hpp"

namespace oz::winui {

std::wstring LoadText(HINSTANCE module, UINT id) {
  // A zero buffer size asks for a read-only pointer into the loaded table, so a text of
  // any length comes back whole and without a terminator of its own.
  const wchar_t* stored = nullptr;
  int length = LoadStringW(module, id, reinterpret_cast<LPWSTR>(&stored), 0);
  if (length <= 0 || stored == nullptr) return {};
  return std::wstring(stored, static_cast<size_t>(length));
}

std::wstring FromUtf8(std::string_view text) { return platform::widen(CP_UTF8, text); }
std::string ToUtf8(std::wstring_view text) { return platform::narrow(CP_UTF8, text); }
std::wstring FromAnsi(std::string_view text) { return platform::widen(CP_ACP, text); }
std::string ToAnsi(std::wstring_view text) { return platform::narrow(CP_ACP, text); }

}  // namespace oz::winui
