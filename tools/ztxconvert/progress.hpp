// What ztxconvert shows while it runs. On a terminal (standard output and standard error
// both), a progress bar on standard error, redrawn in place within the terminal's width
// (so a narrow terminal never wraps it), with failures printed above it. Otherwise one
// plain line per picture: converted ones on standard output, failures on standard error.
// Quiet shows failures only; verbose shows every picture also with the bar. Every call
// comes from one thread.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "batch.hpp"
#include "command_line.hpp"

namespace ztxconvert {

class ProgressDisplay {
 public:
  using ColumnsQuery = std::function<std::optional<unsigned>()>;
  ProgressDisplay(std::size_t total, bool bar, Verbosity verbosity, ColumnsQuery columns)
      : total_(total),
        bar_(bar && verbosity != Verbosity::Quiet),
        verbosity_(verbosity),
        columns_(std::move(columns)) {}

  void skipped(const std::string& path, const std::string& reason);
  void failed(const std::string& path, const std::string& reason);
  void note(const std::string& text);  // not shown when quiet
  void fileFinished(const FileReport& report);
  // Shown once, when the stop request is first seen.
  void stopping();
  // Takes the bar off the screen.
  void finish();

  // The bar's line for a terminal of `columns`, never longer than columns - 1.
  static std::string barLine(std::size_t done, std::size_t total, bool stopping, std::optional<unsigned> columns);

 private:
  void clearBar();
  void drawBar();
  void aboveBar(std::FILE* stream, const std::string& line);

  std::size_t total_;
  std::size_t done_ = 0;
  bool bar_;
  Verbosity verbosity_;
  ColumnsQuery columns_;
  std::size_t shownWidth_ = 0;  // of the bar on screen; 0 when none is
  bool stopShown_ = false;
};

}  // namespace ztxconvert
