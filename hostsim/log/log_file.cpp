/*
 * Escapes line feeds in log text and appends finished lines to a file.
 */
#include "log_file.hpp"

#include <cstdio>

namespace oz::hostsim {

std::string escapedLogText(const std::string& text) {
  std::string escaped;
  for (char c : text) {
    if (c == '\n')
      escaped += "\\n";
    else
      escaped += c;
  }
  return escaped;
}

void appendLogLine(const std::string& path, const std::string& line) {
  if (path.empty()) return;
  // Binary mode keeps the line feed a single byte; a failed open drops the line silently.
  if (std::FILE* file = std::fopen(path.c_str(), "ab")) {
    std::fprintf(file, "%s\n", line.c_str());
    std::fclose(file);
  }
}

}  // namespace oz::hostsim
