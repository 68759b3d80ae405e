// Registry string values, Windows only.
#include <windows.h>

#include <vector>

#include "oz/registry.hpp"
#include "oz/win32_handles.hpp"

namespace oz::platform {

namespace {

// Reads, writes, creates and deletes registry entries under the two supported roots. Except for
// creation and the final deletion, the functions go through openKey, which asks just for the
// access needed and gives an empty RegistryKey on failure.
HKEY rootKey(RegistryRoot root) { return root == RegistryRoot::LocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER; }

RegistryKey openKey(RegistryRoot root, const std::string& key, REGSAM access) {
  HKEY opened = nullptr;
  if (RegOpenKeyExA(rootKey(root), key.c_str(), 0, access, &opened) != ERROR_SUCCESS) return RegistryKey();
  return RegistryKey(opened);
}

}  // namespace

std::optional<std::string> readRegistryString(RegistryRoot root, const std::string& key, const std::string& name) {
  const RegistryKey opened = openKey(root, key, KEY_READ);
  if (!opened) return std::nullopt;
  DWORD type = 0;
  DWORD bytes = 0;
  // The first query has no buffer and yields the type and size, so other types are turned away
  // before anything is allocated.
  if (RegQueryValueExA(opened.get(), name.c_str(), nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS)
    return std::nullopt;
  if (type != REG_SZ && type != REG_EXPAND_SZ) return std::nullopt;
  std::vector<char> data(std::size_t(bytes) + 1, '\0');
  if (RegQueryValueExA(opened.get(), name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &bytes) !=
      ERROR_SUCCESS)
    return std::nullopt;
  // The stored bytes need not end with a terminator; the extra zero byte ends them.
  return std::string(data.data());
}

// The key must exist already, since openKey does not create it. The size includes the terminator,
// as string values are stored with it.
bool writeRegistryString(RegistryRoot root, const std::string& key, const std::string& name, const std::string& value) {
  const RegistryKey opened = openKey(root, key, KEY_SET_VALUE);
  if (!opened) return false;
  return RegSetValueExA(opened.get(), name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                        DWORD(value.size() + 1)) == ERROR_SUCCESS;
}

// An existing key is opened and counts as success, so repeating the call does no harm.
bool createRegistryKey(RegistryRoot root, const std::string& key) {
  HKEY created = nullptr;
  if (RegCreateKeyExA(rootKey(root), key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &created, nullptr) !=
      ERROR_SUCCESS)
    return false;
  RegistryKey owned(created);
  return true;
}

bool deleteRegistryTree(RegistryRoot root, const std::string& key) {
  // RegDeleteTree is Vista's; a key's subkeys go first, one by one, in the older way.
  {
    RegistryKey opened = openKey(root, key, KEY_READ | KEY_WRITE);
    if (!opened) return false;
    char name[256];
    for (;;) {
      // The call overwrites length with the name's length, so it is set back to the full buffer
      // size each time.
      DWORD length = sizeof name;
      if (RegEnumKeyExA(opened.get(), 0, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
      // Index 0 is asked for every time because the deletion moves the next subkey into that
      // place. Giving up on the first failure keeps the loop from meeting the same subkey forever.
      if (!deleteRegistryTree(root, key + "\\" + name)) return false;
    }
  }
  return RegDeleteKeyA(rootKey(root), key.c_str()) == ERROR_SUCCESS;
}

}  // namespace oz::platform
