// One conversion run of the converter's window, apart from its thread and its window
// messages: the selected paths in display order, one after the other, into one folder.
// Paths that do not name a picture file (".ZTX" in the path, any case) are passed over.
// The run flag is read before each file, so a cancel never interrupts a file: the one
// under way is finished and the run stops before the next.
#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "folder_listing.hpp"
#include "image_calls.hpp"
#include "picture_file.hpp"

namespace oz::converter {

struct RunInput {
  std::vector<PathText> sources;  // full paths, in display order
  PathText destination;           // empty: the root of the current drive
  int pictureType = 0;
};

// How a run ends, as the window is told.
enum RunOutcome : int {
  kRunCompleted = 0,      // nothing failed: all converted, cancelled, or nothing to do
  kRunConvertFailed = 1,  // the library failed on a file; the run stopped after it
  kRunCannotOpen = 100,   // a file was not found or did not open; the user has been told
  kRunCannotRead = 101,   // a file did not read; the user has been told
};

// What the run needs of its program.
class RunEvents {
 public:
  virtual ~RunEvents() = default;
  // A file is about to be read: the window's status line names it and its destination.
  virtual void fileStarted(const PathText& source, const PathText& destination) = 0;
  // A file could not be taken (cannot open or cannot read); returns once the user has
  // been told.
  virtual void cannotTake(const PathText& source, ReadOutcome why) = 0;
  // A name or folder in the form the library takes; nothing when it cannot be expressed
  // in it (on Windows, a character outside the ANSI code page), and the file then fails.
  virtual std::optional<std::string> libraryText(const PathText& text) = 0;
};

// Runs over the input while the run flag is set; clears the flag when a conversion
// fails. Returns the outcome for the window.
RunOutcome runConversion(const RunInput& input, std::atomic<bool>& runFlag, ImageCalls& library, RunEvents& events);

}  // namespace oz::converter
