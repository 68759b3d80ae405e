// The converter's own texts, looked up by number as its string table numbers them. Texts
// are UTF-8. A "%s" in a text stands for one argument, filled in order by formatMessage.
#pragma once

#include <initializer_list>
#include <string>

namespace oz::converter {

namespace message {
constexpr int kSendingFile = 102;  // two %s: source path, destination path
constexpr int kConversionFinished = 110;
constexpr int kConversionCancelled = 111;
constexpr int kCannotOpenFile = 112;  // %s: full path of the file
constexpr int kNothingSelected = 115;
constexpr int kConversionFailed = 116;
constexpr int kErrorCaption = 117;
constexpr int kInformationCaption = 118;
constexpr int kCancelling = 119;
constexpr int kCannotReadFile = 120;  // %s: full path of the file
}  // namespace message

// The text of string `number`, or an empty text for a number the table does not hold.
const char* messageText(int number);

// `pattern` with each "%s" or "%d" replaced by the next argument, already written out
// (an empty text once the arguments run out). Arguments are inserted as they are: a '%'
// in a path stays a '%'. For the window's wide texts from its string table as for these.
template <class String>
String fillPlaceholders(const String& pattern, std::initializer_list<String> arguments) {
  using Char = typename String::value_type;
  const String* next = arguments.begin();
  String out;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == Char('%') && i + 1 < pattern.size() &&
        (pattern[i + 1] == Char('s') || pattern[i + 1] == Char('d'))) {
      if (next != arguments.end()) out += *next++;
      ++i;
    } else {
      out += pattern[i];
    }
  }
  return out;
}

// The text of string `number` with each "%s" replaced by the next argument (an empty
// text once the arguments run out). Arguments are inserted as they are: a '%' in a path
// stays a '%'.
std::string formatMessage(int number, std::initializer_list<std::string> arguments);

}  // namespace oz::converter
