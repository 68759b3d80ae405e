// Registry string values (Windows only): read with read access, written with set-value
// access to a key that must already exist, as the converter keeps its settings; creating
// and deleting keys is for installers and tests.
#pragma once

#ifdef _WIN32

#include <optional>
#include <string>

namespace oz::platform {

enum class RegistryRoot { CurrentUser, LocalMachine };

// A REG_SZ (or REG_EXPAND_SZ, unexpanded) value; empty when the key or the value is
// missing or of another type.
std::optional<std::string> readRegistryString(RegistryRoot root, const std::string& key, const std::string& name);

// Sets a REG_SZ value in an existing key; false when the key is missing or not writable.
bool writeRegistryString(RegistryRoot root, const std::string& key, const std::string& name, const std::string& value);

bool createRegistryKey(RegistryRoot root, const std::string& key);
// Deletes the key and everything below it.
bool deleteRegistryTree(RegistryRoot root, const std::string& key);

}  // namespace oz::platform

#endif
