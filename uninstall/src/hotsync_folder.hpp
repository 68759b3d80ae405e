// The HotSync folder named on the uninstaller's command line.
//
// The uninstaller is started with "-c", optionally a double quote, and a path in the
// HotSync folder (the folder itself with its backslash, or a file in it). The folder is
// everything up to the path's last backslash. The command line is in the system's
// multibyte code page, whose double-byte characters may carry a backslash or other
// ASCII byte as their second byte: the search walks whole characters, so such a byte is
// never taken for a separator or a quote. The caller supplies the code page's lead-byte
// test; this file knows nothing of the system.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace oz::uninstall {

// True when the byte starts a double-byte character in the code page of the text.
using LeadByteTest = bool (*)(unsigned char byte);

// Longest folder, its trailing backslash included, that the system's path calls take
// with the file names appended; counted in bytes of the multibyte text.
constexpr std::size_t kMaxHotSyncFolderLength = 259;

struct HotSyncFolder {
  // Ends in a backslash, or empty: the library and program are then looked for where the
  // system looks for them by plain name.
  std::string path;
  // The command line named a folder longer than kMaxHotSyncFolderLength. `path` is then
  // empty and must not be used as "no folder": a shortened folder would be a different
  // folder, so the caller treats the Conduit Manager as not loadable.
  bool tooLong = false;
};

HotSyncFolder hotSyncFolderFromCommandLine(std::string_view commandLine, LeadByteTest isLeadByte);

}  // namespace oz::uninstall
