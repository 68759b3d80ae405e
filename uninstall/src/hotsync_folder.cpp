// Finding the HotSync folder in the command line, one multibyte character at a time.
#include "hotsync_folder.hpp"

namespace oz::uninstall {
namespace {

// Length in bytes of the character that starts at `at`; a lead byte at the very end of
// the text (a cut character) counts as one character of its own.
std::size_t characterLength(std::string_view text, std::size_t at, LeadByteTest isLeadByte) {
  return (isLeadByte(static_cast<unsigned char>(text[at])) && at + 1 < text.size()) ? 2 : 1;
}

// Offset of the first character of `text` that is "-" followed by a "c" character, or npos.
std::size_t findSwitch(std::string_view text, LeadByteTest isLeadByte) {
  for (std::size_t at = 0; at < text.size(); at += characterLength(text, at, isLeadByte)) {
    if (text[at] == '-' && at + 1 < text.size() && text[at + 1] == 'c') return at;
  }
  return std::string_view::npos;
}

}  // namespace

HotSyncFolder hotSyncFolderFromCommandLine(std::string_view commandLine, LeadByteTest isLeadByte) {
  HotSyncFolder folder;
  std::size_t start = findSwitch(commandLine, isLeadByte);
  if (start == std::string_view::npos) return folder;
  std::string_view rest = commandLine.substr(start + 2);
  // Character boundaries are only known walking forward, so one walk finds both the last
  // character (a closing quote is dropped) and the last backslash.
  if (!rest.empty() && rest.front() == '"') rest.remove_prefix(1);
  std::size_t lastCharacter = std::string_view::npos;
  std::size_t lastBackslash = std::string_view::npos;
  for (std::size_t at = 0; at < rest.size(); at += characterLength(rest, at, isLeadByte)) {
    lastCharacter = at;
    if (rest[at] == '\\') lastBackslash = at;
  }
  if (lastCharacter != std::string_view::npos && rest[lastCharacter] == '"') rest.remove_suffix(1);
  // A backslash in the first position alone names no folder.
  if (lastBackslash == std::string_view::npos || lastBackslash == 0) return folder;
  std::size_t length = lastBackslash + 1;
  if (length > kMaxHotSyncFolderLength) {
    folder.tooLong = true;
    return folder;
  }
  folder.path.assign(rest.substr(0, length));
  return folder;
}

}  // namespace oz::uninstall
