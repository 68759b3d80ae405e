// Profile files: sections in square brackets and key=value lines, the settings-file kind
// of the Windows profile functions. On Windows these are GetPrivateProfileStringA and
// WritePrivateProfileStringA (a file named without a folder lives in the Windows folder);
// the POSIX reader and writer follow their rules, so that settings logic built on them
// is tested natively: section and key names match without regard to case, blanks around
// keys and values are dropped, one pair of quotes around a value is removed, lines
// beginning with ';' are comments, and lines end with CR LF.
#pragma once

#include <cstddef>
#include <string>

namespace oz::platform {

// The value of `key` in `section`, or `fallback` when the file, the section or the key is
// missing; at most `capacity` - 1 characters of either, as a buffer of that size holds.
std::string readProfileString(const std::string& file, const std::string& section, const std::string& key,
                              const std::string& fallback, std::size_t capacity = 512);

// Sets `key` in `section` to `value`, creating the file, the section or the key as needed
// and keeping every other line. False when the file cannot be written.
bool writeProfileString(const std::string& file, const std::string& section, const std::string& key,
                        const std::string& value);

}  // namespace oz::platform
