#include "conversion_run.hpp"

#include "convert_picture.hpp"
#include "oz/platform.hpp"
#include "ozcore/output_name.hpp"
#include "picture_type.hpp"

namespace oz::converter {

RunOutcome runConversion(const RunInput& input, std::atomic<bool>& runFlag, ImageCalls& library, RunEvents& events) {
  RunOutcome outcome = kRunCompleted;
  const uint32_t outputType = outputTypeFor(input.pictureType);
  for (const PathText& source : input.sources) {
    if (!runFlag.load()) break;
    if (!isPictureFilePath(source)) continue;
    events.fileStarted(source, input.destination);

    ReadResult read = readPictureFile(std::filesystem::path(source));
    if (!read.read()) {
      events.cannotTake(source, read.outcome);
      return read.outcome == ReadOutcome::CannotOpen ? kRunCannotOpen : kRunCannotRead;
    }

    // Only the file's own name is handed over, so that a folder's name the library could
    // not be given does not matter.
    const std::optional<std::string> fileName = events.libraryText(std::filesystem::path(source).filename().native());
    const std::optional<std::string> baseName =
        fileName ? std::optional<std::string>(outputBaseName(*fileName)) : std::nullopt;
    // No destination is the root of the current drive, not the current folder.
    const std::optional<std::string> folder =
        input.destination.empty() ? std::optional<std::string>(std::string(1, platform::folderSeparator()))
                                  : events.libraryText(input.destination);
    const bool converted =
        baseName && folder &&
        ConvertPicture(*baseName, *folder, outputType, read.picture.headerRecord, read.picture.data, library) == 0;
    if (!converted) {
      outcome = kRunConvertFailed;
      runFlag.store(false);
    }
  }
  return outcome;
}

}  // namespace oz::converter
