// Windows side of profile files: the system's own functions.
#include <windows.h>

#include <vector>

#include "oz/profile.hpp"

namespace oz::platform {

// Passes profile reads and writes to the system. The capacity counts the terminator, so 10 yields
// at most 9 characters; the returned count leaves it out.
std::string readProfileString(const std::string& file, const std::string& section, const std::string& key,
                              const std::string& fallback, std::size_t capacity) {
  if (capacity == 0) return std::string();
  std::vector<char> buffer(capacity, '\0');
  const DWORD count = GetPrivateProfileStringA(section.c_str(), key.c_str(), fallback.c_str(), buffer.data(),
                                               DWORD(capacity), file.c_str());
  return std::string(buffer.data(), count);
}

bool writeProfileString(const std::string& file, const std::string& section, const std::string& key,
                        const std::string& value) {
  // The value pointer is never null, so an empty value is stored as empty instead of removing the
  // key.
  return WritePrivateProfileStringA(section.c_str(), key.c_str(), value.c_str(), file.c_str()) != 0;
}

}  // namespace oz::platform
