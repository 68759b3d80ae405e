// The bar is drawn with a carriage return and blanks only, which every console knows.
#include "progress.hpp"

#include <algorithm>
#include <cstdio>

namespace ztxconvert {

namespace {

constexpr std::size_t kLongestBar = 40;
constexpr std::size_t kShortestBar = 5;
constexpr unsigned kAssumedColumns = 80;

std::string counter(std::size_t done, std::size_t total) { return std::to_string(done) + "/" + std::to_string(total); }

}  // namespace

// The counter has priority over the bar, which gets what room is left up to 40 cells. With 3 of 10
// done on 20 columns, room is 19 and the tail " 3/10" takes 5, so the bar has 12 cells, 3 of them
// filled. On 12 columns only "3/10" is shown.
std::string ProgressDisplay::barLine(std::size_t done, std::size_t total, bool stopping,
                                     std::optional<unsigned> columns) {
  // The last column stays free: a line that fills it wraps on some terminals.
  const std::size_t room = std::size_t(columns.value_or(kAssumedColumns)) - 1;
  const std::string tail = " " + counter(done, total) + (stopping ? " stopping..." : "");
  std::string line;
  // The 2 stands for the brackets around the bar.
  if (room >= tail.size() + 2 + kShortestBar) {
    const std::size_t width = std::min(kLongestBar, room - tail.size() - 2);
    // An empty run shows a full bar instead of dividing by zero. `done` must not exceed `total`,
    // or `width - filled` below would wrap around.
    const std::size_t filled = total == 0 ? width : done * width / total;
    line = "[" + std::string(filled, '#') + std::string(width - filled, '.') + "]" + tail;
  } else {
    line = tail.substr(1);
  }
  if (line.size() > room) line.resize(room);
  return line;
}

void ProgressDisplay::clearBar() {
  if (shownWidth_ == 0) return;
  std::fprintf(stderr, "\r%s\r", std::string(shownWidth_, ' ').c_str());
  shownWidth_ = 0;
}

// The width is asked for at each draw, so a resized terminal is followed. Nothing is erased here:
// callers run clearBar() first, or a shorter line would leave the end of the old one standing.
void ProgressDisplay::drawBar() {
  if (!bar_) return;
  const std::string line = barLine(done_, total_, stopShown_, columns_ ? columns_() : std::nullopt);
  std::fprintf(stderr, "\r%s", line.c_str());
  std::fflush(stderr);
  shownWidth_ = line.size();
}

void ProgressDisplay::aboveBar(std::FILE* stream, const std::string& line) {
  clearBar();
  std::fprintf(stream, "%s\n", line.c_str());
  // Flushed before the bar returns, since `stream` may be buffered apart from stderr and its line
  // would otherwise land on the bar.
  std::fflush(stream);
  drawBar();
}

void ProgressDisplay::skipped(const std::string& path, const std::string& reason) {
  aboveBar(stderr, "ztxconvert: " + path + ": skipped: " + reason);
}

void ProgressDisplay::failed(const std::string& path, const std::string& reason) {
  aboveBar(stderr, "ztxconvert: " + path + ": failed: " + reason);
}

void ProgressDisplay::note(const std::string& text) {
  if (verbosity_ != Verbosity::Quiet) aboveBar(stderr, "ztxconvert: " + text);
}

void ProgressDisplay::fileFinished(const FileReport& report) {
  ++done_;
  clearBar();
  const std::string place = "[" + counter(done_, total_) + "] ";
  for (const std::string& message : report.messages) std::fprintf(stderr, "%s\n", message.c_str());
  // With a bar on screen, normal verbosity leaves successes to the counter; failures are printed
  // whatever this says.
  const bool lineForEach = verbosity_ == Verbosity::Verbose || (verbosity_ == Verbosity::Normal && !bar_);
  if (report.alreadyThere) {
    if (lineForEach)
      std::fprintf(stdout, "%s%s: already there: %s\n", place.c_str(), report.source.c_str(), report.output.c_str());
  } else if (!report.converted) {
    std::fprintf(stderr, "ztxconvert: %s%s: failed: %s%s%s\n", place.c_str(), report.source.c_str(),
                 report.reason.c_str(), report.output.empty() ? "" : "; kept ", report.output.c_str());
  } else if (lineForEach) {
    std::fprintf(stdout, "%s%s -> %s\n", place.c_str(), report.source.c_str(), report.output.c_str());
  }
  std::fflush(stdout);
  drawBar();
}

void ProgressDisplay::stopping() {
  if (stopShown_) return;
  // Set before note(), whose redraw then already carries " stopping...".
  stopShown_ = true;
  note("stopping after the pictures under way");
}

void ProgressDisplay::finish() { clearBar(); }

}  // namespace ztxconvert
