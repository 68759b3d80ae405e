/*
 * Cleans a name byte by byte, then tests the result as a whole, so the device test sees the
 * characters that will really be used.
 */
#include "file_names.hpp"

#include <cctype>
#include <cstring>

namespace oz::conduit {

bool isDeviceName(const std::string& name) {
  std::string stem = name.substr(0, name.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();  // "CON .txt" is the device too
  for (char& c : stem) c = char(std::toupper(static_cast<unsigned char>(c)));
  if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL") return true;
  return stem.size() == 4 && (stem.compare(0, 3, "COM") == 0 || stem.compare(0, 3, "LPT") == 0) && stem[3] >= '1' &&
         stem[3] <= '9';
}

std::string safePictureName(const std::string& name) {
  std::string safe = name;
  for (char& c : safe) {
    const unsigned char u = static_cast<unsigned char>(c);
    // The unsigned copy keeps bytes from 0x80 up out of the control range where char is signed.
    if (u < 0x20 || u == 0x7F || std::strchr("<>:\"/\\|?*", c) != nullptr) c = '_';
  }
  // "CON.txt" becomes "CON_.txt", and plain "CON" becomes "CON_".
  if (isDeviceName(safe)) safe.insert(safe.find('.') == std::string::npos ? safe.size() : safe.find('.'), "_");
  return safe;
}

}  // namespace oz::conduit
