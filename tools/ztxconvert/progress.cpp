// The bar is drawn with a carriage return and blanks only, which every console knows.
#include "progress.hpp"

#include <cstdio>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace ztxconvert {

namespace {

constexpr std::size_t kBarWidth = 40;
constexpr std::size_t kLineWidth = 79;

std::string counter(std::size_t done, std::size_t total) { return std::to_string(done) + "/" + std::to_string(total); }

}  // namespace

bool standardStreamsAreTerminals() {
#ifdef _WIN32
  return _isatty(_fileno(stdout)) && _isatty(_fileno(stderr));
#else
  return isatty(fileno(stdout)) && isatty(fileno(stderr));
#endif
}

void ProgressDisplay::clearBar() {
  if (!barShown_) return;
  std::fprintf(stderr, "\r%*s\r", int(kLineWidth), "");
  barShown_ = false;
}

void ProgressDisplay::drawBar() {
  if (!bar_) return;
  const std::size_t filled = total_ == 0 ? kBarWidth : done_ * kBarWidth / total_;
  std::string bar(filled, '#');
  bar.append(kBarWidth - filled, '.');
  std::fprintf(stderr, "\r[%s] %s%s", bar.c_str(), counter(done_, total_).c_str(), stopShown_ ? " stopping..." : "");
  std::fflush(stderr);
  barShown_ = true;
}

void ProgressDisplay::skipped(const std::string& path, const std::string& reason) {
  clearBar();
  std::fprintf(stderr, "ztxconvert: %s: skipped: %s\n", path.c_str(), reason.c_str());
  drawBar();
}

void ProgressDisplay::fileFinished(const FileReport& report) {
  ++done_;
  clearBar();
  for (const std::string& message : report.messages) std::fprintf(stderr, "%s\n", message.c_str());
  if (!report.converted) {
    std::fprintf(stderr, "ztxconvert: [%s] %s: failed: %s%s%s\n", counter(done_, total_).c_str(), report.source.c_str(),
                 report.reason.c_str(), report.output.empty() ? "" : "; kept ", report.output.c_str());
  } else if (!bar_) {
    std::fprintf(stdout, "[%s] %s -> %s\n", counter(done_, total_).c_str(), report.source.c_str(),
                 report.output.c_str());
    std::fflush(stdout);
  }
  drawBar();
}

void ProgressDisplay::stopping() {
  if (stopShown_) return;
  stopShown_ = true;
  clearBar();
  std::fprintf(stderr, "ztxconvert: stopping after the pictures under way\n");
  drawBar();
}

void ProgressDisplay::finish() { clearBar(); }

}  // namespace ztxconvert
