/*
 * Fetches string table entries, converts wide text to the ANSI code page without loss, and derives
 * the program's name from its path.
 */
#include "win_text.hpp"

#include <vector>

#include "winui/text.hpp"

namespace oz::converter {

std::wstring loadText(UINT id) { return winui::LoadText(GetModuleHandleW(nullptr), id); }

std::optional<std::string> ansiText(const std::wstring& text) {
  if (text.empty()) return std::string();
  BOOL lossy = FALSE;
  // This first pass measures the result and reports any character that would need a substitute.
  // The input length is explicit, so no terminator is counted.
  const int length =
      WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), int(text.size()), nullptr, 0, nullptr, &lossy);
  if (length <= 0 || lossy) return std::nullopt;
  std::string out(std::size_t(length), '\0');
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), int(text.size()), &out[0], length, nullptr, &lossy);
  if (lossy) return std::nullopt;
  return out;
}

std::wstring programName() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), DWORD(buffer.size()));
    if (length == 0) return L"ZTXToPicture";
    if (length < buffer.size()) {
      std::wstring path(buffer.data(), length);
      const std::size_t slash = path.find_last_of(L"\\/");
      std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
      const std::size_t dot = name.find_last_of(L'.');
      // Cuts at the last dot only: Tool.v2.exe becomes Tool.v2.
      if (dot != std::wstring::npos) name.erase(dot);
      return name;
    }
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace oz::converter
