// What ztxconvert shows while it runs. On a terminal (standard output and standard error
// both), a progress bar on standard error, redrawn in place, with failures printed above
// it. Otherwise one plain line per file: converted files on standard output, failures on
// standard error. Every call comes from one thread.
#pragma once

#include <cstddef>
#include <string>

#include "batch.hpp"

namespace ztxconvert {

bool standardStreamsAreTerminals();

class ProgressDisplay {
 public:
  ProgressDisplay(std::size_t total, bool bar) : total_(total), bar_(bar) {}

  void skipped(const std::string& path, const std::string& reason);
  void fileFinished(const FileReport& report);
  // Shown once, when the stop request is first seen.
  void stopping();
  // Takes the bar off the screen.
  void finish();

 private:
  void clearBar();
  void drawBar();

  std::size_t total_;
  std::size_t done_ = 0;
  bool bar_;
  bool barShown_ = false;
  bool stopShown_ = false;
};

}  // namespace ztxconvert
