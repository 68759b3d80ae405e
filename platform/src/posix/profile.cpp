// POSIX side of profile files: a reader and writer that follow the Windows profile
// functions' rules (see profile.hpp), editing the file in place: the other lines, blank
// lines and comments stay as they were.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

#include "oz/profile.hpp"

namespace oz::platform {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string trimmed(const std::string& text) {
  std::string::size_type first = 0, last = text.size();
  while (first < last && isBlank(text[first])) ++first;
  while (last > first && isBlank(text[last - 1])) --last;
  return text.substr(first, last - first);
}

bool sameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::string::size_type i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = char(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = char(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

std::vector<std::string> readLines(const std::string& file, bool* exists) {
  std::vector<std::string> lines;
  std::ifstream in(file, std::ios::binary);
  *exists = bool(in);
  if (!in) return lines;
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string::size_type start = 0;
  while (start < text.size()) {
    std::string::size_type end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// The name of a section line ("[name]"), or nothing for any other line.
std::optional<std::string> sectionName(const std::string& line) {
  const std::string text = trimmed(line);
  if (text.empty() || text[0] != '[') return std::nullopt;
  const std::string::size_type close = text.find(']');
  return trimmed(text.substr(1, close == std::string::npos ? std::string::npos : close - 1));
}

struct KeyLine {
  std::string key;
  std::string value;
};

// A key line of a section ("key=value"); comments and lines without '=' are none.
std::optional<KeyLine> keyLine(const std::string& line) {
  const std::string text = trimmed(line);
  if (text.empty() || text[0] == ';') return std::nullopt;
  const std::string::size_type equals = text.find('=');
  if (equals == std::string::npos) return std::nullopt;
  return KeyLine{trimmed(text.substr(0, equals)), trimmed(text.substr(equals + 1))};
}

struct Found {
  std::size_t sectionLine = 0;
  std::size_t sectionEnd = 0;  // one past the section's last line that is not blank
  std::optional<std::size_t> keyLine;
};

std::optional<Found> find(const std::vector<std::string>& lines, const std::string& section, const std::string& key) {
  std::optional<Found> found;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::optional<std::string> name = sectionName(lines[i]);
    if (name) {
      if (found) break;  // the next section: the first one of the name is the one
      if (sameName(*name, section)) found = Found{i, i + 1, std::nullopt};
      continue;
    }
    if (!found) continue;
    if (!trimmed(lines[i]).empty()) found->sectionEnd = i + 1;
    const std::optional<KeyLine> entry = keyLine(lines[i]);
    if (entry && !found->keyLine && sameName(entry->key, key)) found->keyLine = i;
  }
  return found;
}

std::string withoutQuotes(const std::string& value) {
  if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
    return value.substr(1, value.size() - 2);
  return value;
}

std::string fitted(std::string text, std::size_t capacity) {
  if (capacity == 0) return std::string();
  if (text.size() > capacity - 1) text.resize(capacity - 1);
  return text;
}

}  // namespace

std::string readProfileString(const std::string& file, const std::string& section, const std::string& key,
                              const std::string& fallback, std::size_t capacity) {
  bool exists = false;
  const std::vector<std::string> lines = readLines(file, &exists);
  const std::optional<Found> found = find(lines, section, key);
  if (!found || !found->keyLine) {
    // The system drops the blanks at the end of a default too.
    std::string value = fallback;
    while (!value.empty() && value.back() == ' ') value.pop_back();
    return fitted(value, capacity);
  }
  return fitted(withoutQuotes(keyLine(lines[*found->keyLine])->value), capacity);
}

bool writeProfileString(const std::string& file, const std::string& section, const std::string& key,
                        const std::string& value) {
  bool exists = false;
  std::vector<std::string> lines = readLines(file, &exists);
  const std::string newValue = trimmed(value);
  const std::optional<Found> found = find(lines, section, key);
  if (!found) {
    lines.push_back("[" + section + "]");
    lines.push_back(key + "=" + newValue);
  } else if (found->keyLine) {
    // The key keeps its spelling in the file.
    lines[*found->keyLine] = keyLine(lines[*found->keyLine])->key + "=" + newValue;
  } else {
    lines.insert(lines.begin() + std::ptrdiff_t(found->sectionEnd), key + "=" + newValue);
  }

  // Written beside the file and renamed over it, so that a failed write loses nothing.
  const std::string scratch = file + ".oz-new";
  {
    std::ofstream out(scratch, std::ios::binary | std::ios::trunc);
    for (const std::string& line : lines) out << line << "\r\n";
    out.flush();
    if (!out) {
      std::remove(scratch.c_str());
      return false;
    }
  }
  if (std::rename(scratch.c_str(), file.c_str()) != 0) {
    std::remove(scratch.c_str());
    return false;
  }
  return true;
}

}  // namespace oz::platform
