// The stand-in Conduit Manager's registrations, one registry key per creator.
#include <windows.h>

#include <cstring>
#include <string>

#include "condmgr.h"
#include "oz/win32_handles.hpp"

namespace {

// Relative to HKEY_LOCAL_MACHINE and without a closing backslash, which keyOf puts in before the
// creator.
constexpr char kRegistrationsKey[] = "Software\\Orven\\Conduit Manager";
constexpr char kFileValue[] = "File";
constexpr char kNameValue[] = "Name";
constexpr char kFolderValue[] = "Folder";

// A creator becomes the name of a registry key, so it must not name a path of keys.
bool validCreator(const char* creator) {
  if (creator == nullptr) return false;
  for (int i = 0; i < 4; ++i) {
    // A text shorter than four characters fails here at its NUL, which is below a space, so the
    // loop never reads past the end of the string. Bytes above '~' fail too, whether char is
    // signed or not.
    char c = creator[i];
    if (c < ' ' || c > '~' || c == '\\') return false;
  }
  // Only a fifth byte of NUL makes the length exactly four, so "abcd" passes and "abcde" does not.
  return creator[4] == '\0';
}

// Call it only after validCreator has accepted the creator: a null pointer cannot be appended, and
// a backslash would lead to a deeper key.
std::string keyOf(const char* creator) { return std::string(kRegistrationsKey) + "\\" + creator; }

// The three read calls differ only in the value they name. The creator is checked before the
// buffer, so a call with both wrong gets CM_ERR_BAD_CREATOR.
int32_t readValue(const char* creator, const char* value, char* buffer, int32_t* size) {
  if (!validCreator(creator)) return CM_ERR_BAD_CREATOR;
  if (buffer == nullptr || size == nullptr || *size < 0) return CM_ERR_BAD_ARGUMENT;
  HKEY openedKey = nullptr;
  LONG opened = RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyOf(creator).c_str(), 0, KEY_QUERY_VALUE, &openedKey);
  oz::platform::RegistryKey key(openedKey);
  if (opened == ERROR_FILE_NOT_FOUND) return CM_ERR_NOT_REGISTERED;
  if (opened != ERROR_SUCCESS) return CM_ERR_REGISTRY;
  DWORD type = 0;
  DWORD bytes = 0;
  // This first query passes no buffer and learns just the type and the size in bytes. A key that
  // exists but lacks the value, or holds another type, gives CM_ERR_REGISTRY;
  // CM_ERR_NOT_REGISTERED is kept for a missing key.
  if (RegQueryValueExA(key.get(), value, nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS || type != REG_SZ) {
    return CM_ERR_REGISTRY;
  }
  std::string text(bytes, '\0');
  if (bytes > 0 && RegQueryValueExA(key.get(), value, nullptr, &type, reinterpret_cast<BYTE*>(&text[0]), &bytes) !=
                       ERROR_SUCCESS) {
    return CM_ERR_REGISTRY;
  }
  // The stored value may or may not carry its terminating NUL.
  text.resize(std::strlen(text.c_str()));
  auto needed = static_cast<int32_t>(text.size() + 1);
  // The size counts the NUL: "a.dll" needs 6, so a caller with 5 gets 6 back and an untouched
  // buffer, while one with 6 gets the text. A size of 0 is a way to ask for the length, though the
  // buffer pointer must still not be null.
  if (needed > *size) {
    *size = needed;
    return CM_ERR_BUFFER_TOO_SMALL;
  }
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  *size = needed;
  return CM_OK;
}

bool writeValue(HKEY key, const char* value, const char* text) {
  // The count includes the NUL, as the registry expects for REG_SZ.
  return RegSetValueExA(key, value, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                        static_cast<DWORD>(std::strlen(text) + 1)) == ERROR_SUCCESS;
}

}  // namespace

extern "C" {

CONDMGR_API int32_t CONDMGR_CALL CmGetCreatorName(const char* creator, char* fileName, int32_t* size) {
  return readValue(creator, kFileValue, fileName, size);
}

CONDMGR_API int32_t CONDMGR_CALL CmGetConduitName(const char* creator, char* name, int32_t* size) {
  return readValue(creator, kNameValue, name, size);
}

CONDMGR_API int32_t CONDMGR_CALL CmGetConduitFolder(const char* creator, char* folder, int32_t* size) {
  return readValue(creator, kFolderValue, folder, size);
}

CONDMGR_API int32_t CONDMGR_CALL CmRegisterConduit(const char* creator, const char* fileName, const char* name,
                                                   const char* folder) {
  if (!validCreator(creator)) return CM_ERR_BAD_CREATOR;
  // Just the file name has to hold text; an empty name or folder is stored and reads back as an
  // empty string of size 1.
  if (fileName == nullptr || *fileName == '\0' || name == nullptr || folder == nullptr) return CM_ERR_BAD_ARGUMENT;
  HKEY created = nullptr;
  // RegCreateKeyExA opens the key when it already exists, which is how a second registration
  // replaces the first.
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, keyOf(creator).c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &created,
                      nullptr) != ERROR_SUCCESS) {
    return CM_ERR_REGISTRY;
  }
  oz::platform::RegistryKey key(created);
  // The chain stops at the first value the registry refuses, and CM_OK needs all three stored.
  bool written =
      writeValue(key.get(), kFileValue, fileName) && writeValue(key.get(), kNameValue, name) &&
      writeValue(key.get(), kFolderValue, folder);
  return written ? CM_OK : CM_ERR_REGISTRY;
}

CONDMGR_API int32_t CONDMGR_CALL CmRemoveConduitByCreatorID(const char* creator) {
  if (!validCreator(creator)) return CM_ERR_BAD_CREATOR;
  // RegDeleteKeyA takes the key's values with it but refuses a key that has subkeys;
  // validCreator's ban on backslashes keeps registrations from nesting.
  LONG removed = RegDeleteKeyA(HKEY_LOCAL_MACHINE, keyOf(creator).c_str());
  if (removed == ERROR_FILE_NOT_FOUND) return CM_ERR_NOT_REGISTERED;
  return removed == ERROR_SUCCESS ? CM_OK : CM_ERR_REGISTRY;
}

}  // extern "C"
