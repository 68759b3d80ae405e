// Converting a list of picture files on several threads, with results that do not depend
// on the number of threads.
//
// Each worker has its own PictureConverter and takes the next file in list order. It
// reads the file and converts it into a scratch folder of its own inside the file's
// output folder, so that no two workers ever compete for an output name. The calling
// thread then takes the finished pictures strictly in list order and moves each into the
// output folder under the library's own free-name rule (NAME.JPG, NAME_01.JPG, ...): the
// names are exactly those a one-by-one run would choose, and no existing file is replaced.
//
// A stop request is looked at before each file is taken: the pictures under way are
// finished and moved into place, the rest are not started. A picture only ever reaches the
// output folder whole; the scratch folders are removed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ztxconvert {

struct BatchSettings {
  uint32_t type = 2;         // the library's output type
  std::string outputFolder;  // empty: beside each source file
  unsigned workers = 1;
};

struct FileReport {
  std::size_t index = 0;  // position in the list
  std::string source;
  bool converted = false;
  std::string output;                 // the file written, when one was (also on some failures)
  std::string reason;                 // why the file was not converted
  std::vector<std::string> messages;  // what the reading told the user (strings 112 and 120)
};

struct BatchCallbacks {
  std::function<void(const FileReport&)> fileFinished;  // called in list order
  std::function<bool()> stopRequested;
  std::function<void()> waiting;  // called now and then while the next picture is under way
};

// Returns the number of files that were not started because of a stop request. Every
// callback runs on the calling thread.
std::size_t convertAll(const std::vector<std::string>& sources, const BatchSettings& settings,
                       const BatchCallbacks& callbacks);

}  // namespace ztxconvert
