#include "settings.hpp"

#include <windows.h>

#include "picture_type.hpp"

namespace oz::converter {

namespace {

constexpr wchar_t kKeyPath[] = L"Software\\Orven\\Orven ZENTRIX Software";
constexpr DWORD kValueCharacters = 260;

class RegistryKey {
 public:
  explicit RegistryKey(REGSAM access) {
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKeyPath, 0, access, &key_) != ERROR_SUCCESS) key_ = nullptr;
  }
  ~RegistryKey() {
    if (key_ != nullptr) RegCloseKey(key_);
  }
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;

  bool open() const { return key_ != nullptr; }

  std::optional<std::wstring> text(const wchar_t* name) const {
    wchar_t buffer[kValueCharacters] = {};
    DWORD type = 0;
    DWORD bytes = sizeof buffer;
    if (RegQueryValueExW(key_, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &bytes) != ERROR_SUCCESS ||
        type != REG_SZ)
      return std::nullopt;
    std::wstring value(buffer, bytes / sizeof(wchar_t));
    while (!value.empty() && value.back() == L'\0') value.pop_back();
    return value;
  }

  void setText(const wchar_t* name, const std::wstring& value) const {
    RegSetValueExW(key_, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   DWORD((value.size() + 1) * sizeof(wchar_t)));
  }

 private:
  HKEY key_ = nullptr;
};

}  // namespace

std::optional<int> ConverterSettings::readPictureType() const {
  RegistryKey key(KEY_READ);
  if (!key.open()) return std::nullopt;
  return parsePictureType(key.text(L"PictureType"));
}

void ConverterSettings::writePictureType(int pictureType) const {
  RegistryKey key(KEY_SET_VALUE);
  if (key.open()) key.setText(L"PictureType", pictureTypeText(pictureType));
}

std::optional<StoredPaths> ConverterSettings::readPaths(const std::wstring& fallback) const {
  RegistryKey key(KEY_READ);
  if (!key.open()) return std::nullopt;
  StoredPaths paths;
  paths.from = key.text(L"FromPath").value_or(fallback);
  paths.to = key.text(L"ToPath").value_or(fallback);
  return paths;
}

void ConverterSettings::writePaths(const StoredPaths& paths) const {
  RegistryKey key(KEY_SET_VALUE);
  if (!key.open()) return;
  if (!paths.from.empty()) key.setText(L"FromPath", paths.from);
  if (!paths.to.empty()) key.setText(L"ToPath", paths.to);
}

}  // namespace oz::converter
