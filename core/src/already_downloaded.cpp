#include "ozcore/already_downloaded.hpp"

#include <optional>

#include "oz/files.hpp"
#include "ozcore/file_time.hpp"

namespace oz {

bool isAlreadyDownloaded(const std::string& path, const uint8_t* captureTime) {
  const std::optional<uint64_t> stamp = captureFileTime(captureTime);
  const std::optional<uint64_t> written = platform::lastWriteTime(path);
  if (!stamp || !written) return false;
  const uint64_t gap = *written > *stamp ? *written - *stamp : *stamp - *written;
  return gap <= kAlreadyDownloadedTolerance;
}

}  // namespace oz
