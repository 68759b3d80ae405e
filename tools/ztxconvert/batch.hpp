// Converting a list of pictures on several threads, with results that do not depend on
// the number of threads.
//
// Each worker has its own PictureConverter and takes the next picture in list order. It
// reads the picture and converts it into a scratch folder of its own inside the picture's
// output folder (scratch.hpp), so that no two workers ever compete for an output name.
// The calling thread then takes the finished pictures strictly in list order and moves
// each into the output folder under the library's own free-name rule (NAME.JPG,
// NAME_01.JPG, ...): the names are exactly those a one-by-one run would choose, and no
// existing file is replaced.
//
// A stop request is looked at before each picture is taken: the pictures under way are
// finished and moved into place, the rest are not started. A picture only ever reaches
// the output folder whole; the scratch space is removed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "output_types.hpp"
#include "sources.hpp"

namespace ztxconvert {

struct BatchSettings {
  const OutputType* type = &defaultOutputType();
  std::string outputFolder;  // empty: beside each source file
  unsigned workers = 1;
  // Leave out a picture whose file is in the output folder already, stamped with its
  // capture time (the conduit's already-downloaded rule, ozcore/already_downloaded.hpp).
  bool skipExisting = false;
};

// Where a picture's file goes.
std::string destinationOf(const PictureRef& picture, const BatchSettings& settings);

struct FileReport {
  std::size_t index = 0;  // position in the list
  std::string source;     // the picture's label
  bool converted = false;
  bool alreadyThere = false;          // left out by skipExisting; `output` names the file
  std::string output;                 // the file written, when one was (also on some failures)
  std::string reason;                 // why the picture was not converted
  std::vector<std::string> messages;  // what the reading told the user (strings 112 and 120)
};

struct BatchCallbacks {
  std::function<void(const FileReport&)> fileFinished;  // called in list order
  std::function<bool()> stopRequested;
  std::function<void()> waiting;  // called now and then while the next picture is under way
};

// Returns the number of pictures that were not started because of a stop request. Every
// callback runs on the calling thread.
std::size_t convertAll(const std::vector<PictureRef>& pictures, const BatchSettings& settings,
                       const BatchCallbacks& callbacks);

}  // namespace ztxconvert
