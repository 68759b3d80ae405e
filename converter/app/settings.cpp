/*
 * Reads and writes the converter's settings as text values under one HKEY_LOCAL_MACHINE key. Each
 * public method opens its own SettingsKey with the access it needs and drops it on return, so no
 * handle is held between calls. Readers report a key that did not open as nothing; writers then
 * return silently.
 */
#include "settings.hpp"

#include <windows.h>

#include "oz/win32_handles.hpp"
#include "picture_type.hpp"

namespace oz::converter {

namespace {

constexpr wchar_t kKeyPath[] = L"Software\\Orven\\Orven ZENTRIX Software";
constexpr DWORD kValueCharacters = 260;

// The settings key, opened for one read or one write and closed again.
class SettingsKey {
 public:
  // Leaves key_ empty when the key is missing or access is denied, so callers ask open() before
  // text() or setText().
  explicit SettingsKey(REGSAM access) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKeyPath, 0, access, &key) == ERROR_SUCCESS) key_.reset(key);
  }

  bool open() const { return key_.valid(); }

  std::optional<std::wstring> text(const wchar_t* name) const {
    wchar_t buffer[kValueCharacters] = {};
    DWORD type = 0;
    DWORD bytes = sizeof buffer;
    if (RegQueryValueExW(key_.get(), name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &bytes) != ERROR_SUCCESS ||
        type != REG_SZ)
      return std::nullopt;
    // The stored size is in bytes and may include the terminator: "abc" saved by setText takes 8
    // bytes, giving 4 characters here, and the loop cuts them to 3.
    std::wstring value(buffer, bytes / sizeof(wchar_t));
    while (!value.empty() && value.back() == L'\0') value.pop_back();
    return value;
  }

  void setText(const wchar_t* name, const std::wstring& value) const {
    RegSetValueExW(key_.get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   DWORD((value.size() + 1) * sizeof(wchar_t)));
  }

 private:
  platform::RegistryKey key_;
};

}  // namespace

std::optional<int> ConverterSettings::readPictureType() const {
  SettingsKey key(KEY_READ);
  if (!key.open()) return std::nullopt;
  // An open key without a usable value still reaches parsePictureType, as nothing, so that
  // function settles what a missing value means.
  return parsePictureType(key.text(L"PictureType"));
}

void ConverterSettings::writePictureType(int pictureType) const {
  SettingsKey key(KEY_SET_VALUE);
  if (key.open()) key.setText(L"PictureType", pictureTypeText(pictureType));
}

std::optional<StoredPaths> ConverterSettings::readPaths(const std::wstring& fallback) const {
  SettingsKey key(KEY_READ);
  if (!key.open()) return std::nullopt;
  StoredPaths paths;
  paths.from = key.text(L"FromPath").value_or(fallback);
  paths.to = key.text(L"ToPath").value_or(fallback);
  return paths;
}

void ConverterSettings::writePaths(const StoredPaths& paths) const {
  SettingsKey key(KEY_SET_VALUE);
  if (!key.open()) return;
  if (!paths.from.empty()) key.setText(L"FromPath", paths.from);
  if (!paths.to.empty()) key.setText(L"ToPath", paths.to);
}

}  // namespace oz::converter
