// ztxconvert: converts saved camera pictures (.ZTX files) into JPEG or BMP files, on
// every core, writing the same files under the same names as a one-by-one run would.
// Exit status: 0 when every picture was converted, 1 when one failed or was skipped, 2 on
// a usage error, 130 when Ctrl-C stopped the run.
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "batch.hpp"
#include "command_line.hpp"
#include "inputs.hpp"
#include "interrupt.hpp"
#include "progress.hpp"

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
constexpr int kExitInterrupted = 130;

int usageError(const std::string& problem) {
  std::fprintf(stderr, "ztxconvert: %s\nTry 'ztxconvert --help'.\n", problem.c_str());
  return kExitUsage;
}

unsigned workerCount(unsigned asked, std::size_t files) {
  unsigned workers = asked != 0 ? asked : std::thread::hardware_concurrency();
  if (workers == 0) workers = 1;
  if (files < workers) workers = unsigned(files == 0 ? 1 : files);
  return workers;
}

}  // namespace

int main(int argc, char** argv) {
  const ztxconvert::CommandLine commandLine = ztxconvert::parseCommandLine(argc, argv);
  switch (commandLine.action) {
    case ztxconvert::Action::Help: std::fputs(ztxconvert::usageText(), stdout); return 0;
    case ztxconvert::Action::Version: std::printf("ztxconvert %s\n", ZTXCONVERT_VERSION); return 0;
    case ztxconvert::Action::Error: return usageError(commandLine.error);
    case ztxconvert::Action::Convert: break;
  }
  const ztxconvert::Options& options = commandLine.options;
  if (!options.outputFolder.empty()) {
    std::error_code error;
    if (!std::filesystem::is_directory(std::filesystem::path(options.outputFolder), error))
      return usageError("the output folder " + options.outputFolder + " does not exist");
  }

  const std::vector<ztxconvert::Input> inputs = ztxconvert::collectInputs(options.operands, options.recursive);
  std::vector<std::string> sources;
  for (const ztxconvert::Input& input : inputs)
    if (input.skipReason.empty()) sources.push_back(input.path);

  ztxconvert::ProgressDisplay display(sources.size(), ztxconvert::standardStreamsAreTerminals());
  std::size_t skipped = 0;
  for (const ztxconvert::Input& input : inputs) {
    if (input.skipReason.empty()) continue;
    display.skipped(input.path, input.skipReason);
    ++skipped;
  }

  ztxconvert::BatchSettings settings;
  settings.type = options.type;
  settings.outputFolder = options.outputFolder;
  settings.workers = workerCount(options.jobs, sources.size());

  std::size_t converted = 0, failed = 0;
  ztxconvert::BatchCallbacks callbacks;
  callbacks.fileFinished = [&](const ztxconvert::FileReport& report) {
    ++(report.converted ? converted : failed);
    display.fileFinished(report);
  };
  callbacks.stopRequested = ztxconvert::interruptRequested;
  callbacks.waiting = [&] {
    if (ztxconvert::interruptRequested()) display.stopping();
  };

  ztxconvert::installInterruptHandler();
  const std::size_t notStarted = ztxconvert::convertAll(sources, settings, callbacks);
  display.finish();

  if (notStarted > 0)
    std::fprintf(stderr, "ztxconvert: stopped; %s pictures were not started\n", std::to_string(notStarted).c_str());
  std::printf("ztxconvert: %s converted, %s failed, %s skipped\n", std::to_string(converted).c_str(),
              std::to_string(failed).c_str(), std::to_string(skipped + notStarted).c_str());
  if (ztxconvert::interruptRequested()) return kExitInterrupted;
  return failed == 0 && skipped == 0 && notStarted == 0 ? 0 : kExitFailure;
}
