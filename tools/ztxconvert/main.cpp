// ztxconvert: converts saved camera pictures (.ZTX files) into JPEG or BMP files, on
// every processor it may use, writing the same files under the same names as a one-by-one
// run would. Exit status: 0 when every picture was converted (or was there already), 1
// when one failed or was skipped, 2 on a usage error, 128 + the signal's number when a
// signal stopped the run.
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "batch.hpp"
#include "command_line.hpp"
#include "inputs.hpp"
#include "oz/files.hpp"
#include "progress.hpp"
#include "scratch.hpp"
#include "system.hpp"

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

int usageError(const std::string& problem) {
  std::fprintf(stderr, "ztxconvert: %s\nTry 'ztxconvert --help'.\n", problem.c_str());
  return kExitUsage;
}

unsigned workerCount(unsigned asked, std::size_t pictures) {
  unsigned workers = asked != 0 ? asked : ztxconvert::usableProcessors();
  if (pictures < workers) workers = unsigned(pictures == 0 ? 1 : pictures);
  return workers;
}

// Makes the output folder with its parents; the reason when it cannot be one.
std::string prepareOutputFolder(const std::string& folder) {
  if (oz::platform::isFolder(folder)) return "";
  if (oz::platform::isFile(folder)) return "the output folder " + folder + " is not a folder";
  if (!oz::platform::createFolders(folder)) return "cannot create the output folder " + folder;
  return "";
}

std::string count(std::size_t n) { return std::to_string(n); }

}  // namespace

int main(int argc, char** argv) {
  const ztxconvert::CommandLine commandLine = ztxconvert::parseCommandLine(argc, argv);
  switch (commandLine.action) {
    case ztxconvert::Action::Help: std::fputs(ztxconvert::usageText().c_str(), stdout); return 0;
    case ztxconvert::Action::Version: std::printf("ztxconvert %s\n", ZTXCONVERT_VERSION); return 0;
    case ztxconvert::Action::Error: return usageError(commandLine.error);
    case ztxconvert::Action::Convert: break;
  }
  const ztxconvert::Options& options = commandLine.options;
  if (!options.outputFolder.empty()) {
    const std::string problem = prepareOutputFolder(options.outputFolder);
    if (!problem.empty()) return usageError(problem);
  }
  // From here on a stop request is a request, not the end of the process.
  ztxconvert::installStopHandlers();

  const ztxconvert::Inputs inputs = ztxconvert::collectInputs(options.operands, options.recursive);
  ztxconvert::ProgressDisplay display(
      inputs.pictures.size(),
      options.verbosity != ztxconvert::Verbosity::Quiet && ztxconvert::standardStreamsAreTerminals(), options.verbosity,
      ztxconvert::terminalColumns);
  for (const ztxconvert::Skipped& input : inputs.skipped) display.skipped(input.path, input.reason);
  for (const ztxconvert::Skipped& input : inputs.failed) display.failed(input.path, input.reason);

  ztxconvert::BatchSettings settings;
  settings.type = options.type;
  settings.outputFolder = options.outputFolder;
  settings.workers = workerCount(options.jobs, inputs.pictures.size());
  settings.skipExisting = options.skipExisting;

  // What a killed run in one of our destinations had finished reaches the user first.
  std::set<std::string> destinations;
  for (const ztxconvert::PictureRef& picture : inputs.pictures) {
    const std::string destination = ztxconvert::destinationOf(picture, settings);
    if (!destinations.insert(destination).second) continue;
    const ztxconvert::Recovery recovery = ztxconvert::recoverStoppedRuns(destination);
    for (const std::string& file : recovery.recovered)
      display.note("recovered " + file + ", which a stopped run had finished");
    if (recovery.abandoned > 0)
      display.note(destination + ": removed " + count(recovery.abandoned) + " unfinished pictures of a stopped run");
    for (const std::string& problem : recovery.problems) display.failed(destination, problem);
  }

  if (options.verbosity == ztxconvert::Verbosity::Verbose)
    display.note("converting " + count(inputs.pictures.size()) + " pictures, " + count(settings.workers) +
                 " at a time");

  std::size_t converted = 0, failed = inputs.failed.size(), alreadyThere = 0;
  ztxconvert::BatchCallbacks callbacks;
  callbacks.fileFinished = [&](const ztxconvert::FileReport& report) {
    ++(report.alreadyThere ? alreadyThere : report.converted ? converted : failed);
    display.fileFinished(report);
  };
  callbacks.stopRequested = ztxconvert::stopRequested;
  callbacks.waiting = [&] {
    if (ztxconvert::stopRequested()) display.stopping();
  };

  const std::size_t notStarted = ztxconvert::convertAll(inputs.pictures, settings, callbacks);
  display.finish();
  ztxconvert::stopHandled();

  const std::size_t skipped = inputs.skipped.size() + notStarted;
  if (options.verbosity != ztxconvert::Verbosity::Quiet) {
    if (notStarted > 0)
      std::fprintf(stderr, "ztxconvert: stopped; %s pictures were not started\n", count(notStarted).c_str());
    const std::string there = options.skipExisting ? ", " + count(alreadyThere) + " already there" : "";
    std::printf("ztxconvert: %s converted, %s failed, %s skipped%s\n", count(converted).c_str(), count(failed).c_str(),
                count(skipped).c_str(), there.c_str());
  }
  std::fflush(stdout);
  if (ztxconvert::stopRequested()) return ztxconvert::stopExitStatus();
  return failed == 0 && skipped == 0 ? 0 : kExitFailure;
}
