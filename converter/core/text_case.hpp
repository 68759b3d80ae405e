// Upper case as the converter compares names and paths: the ASCII letters always, and in
// wide texts the Latin-1 letters too (a narrow text may be UTF-8, whose bytes above 127
// are not letters on their own). Templates, so that the window's wide paths and the
// tools' narrow ones follow one rule.
#pragma once

#include <string>
#include <type_traits>

namespace oz::converter {

template <class Char>
Char upperCased(Char c) {
  if (c >= Char('a') && c <= Char('z')) return Char(c - Char('a') + Char('A'));
  if constexpr (sizeof(Char) > 1) {
    // Latin-1 small letters a-grave to thorn, except the division sign; y-diaeresis has
    // its capital outside Latin-1 and stays.
    if (c >= Char(0xE0) && c <= Char(0xFE) && c != Char(0xF7)) return Char(c - 0x20);
  }
  return c;
}

template <class Char>
std::basic_string<Char> upperCased(std::basic_string<Char> text) {
  for (Char& c : text) c = upperCased(c);
  return text;
}

// True when `text`, in upper case, contains `upperNeedle` (already in upper case).
template <class Char>
bool containsUpperCased(const std::basic_string<Char>& text, const std::basic_string<Char>& upperNeedle) {
  if (upperNeedle.size() > text.size()) return false;
  for (std::size_t at = 0; at + upperNeedle.size() <= text.size(); ++at) {
    std::size_t i = 0;
    while (i < upperNeedle.size() && upperCased(text[at + i]) == upperNeedle[i]) ++i;
    if (i == upperNeedle.size()) return true;
  }
  return false;
}

// Compares without regard to case; negative, zero or positive as the first text sorts
// before, with or after the second.
template <class Char>
int compareCaseless(const std::basic_string<Char>& a, const std::basic_string<Char>& b) {
  const std::size_t common = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < common; ++i) {
    using Unit = std::make_unsigned_t<Char>;
    const Unit x = Unit(upperCased(a[i]));
    const Unit y = Unit(upperCased(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

}  // namespace oz::converter
