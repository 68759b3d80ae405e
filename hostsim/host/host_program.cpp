/*
 * Gives the commands their shared parsing of numbers and their output. Results go to stdout as
 * labelled lines, errors to stderr, and both error calls hand back the exit status so that a
 * command can report and return in one statement.
 */
#include "host_program.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace ozhotsync {

namespace {
constexpr const char* kUsage =
    "usage: ozhotsync.exe sync CONDUIT.DLL --handheld FILE.PDB --user NAME --user-folder DIR\n"
    "                     [--database NAME] [--action N] [--log FILE] [--fail OPERATION:K:CODE]...\n"
    "       ozhotsync.exe name CONDUIT.DLL [--size N]\n"
    "       ozhotsync.exe version CONDUIT.DLL\n"
    "       ozhotsync.exe info CONDUIT.DLL --type T [--size N] [--no-buffer] [--no-size] [--arg A,B | --no-arg]\n"
    "       ozhotsync.exe configure CONDUIT.DLL [--action N]\n"
    "       ozhotsync.exe cfg CONDUIT.DLL --user NAME --user-folder DIR [--action N]\n"
    "                     [--type T] [--version V] [--size S] [--no-record] [--no-size]\n";
}

std::optional<int64_t> parseNumber(const std::string& text) {
  if (text.empty()) return std::nullopt;
  // strtoll sets errno on overflow but never clears it, so an older error would otherwise be taken
  // for this one.
  errno = 0;
  char* end = nullptr;
  const long long value = std::strtoll(text.c_str(), &end, 0);
  if (errno != 0 || end == text.c_str() || *end != '\0') return std::nullopt;
  // The range joins signed and unsigned 32-bit values: -1 and 0xFFFFFFFF both pass, 0x100000000
  // does not. Callers narrow the result to the type they need.
  if (value < INT32_MIN || value > int64_t(UINT32_MAX)) return std::nullopt;
  return int64_t(value);
}

int usageError(const std::string& problem) {
  std::fprintf(stderr, "ozhotsync: %s\n%s", problem.c_str(), kUsage);
  return kExitUsage;
}

int failure(const std::string& problem) {
  std::fprintf(stderr, "ozhotsync: %s\n", problem.c_str());
  return kExitFailure;
}

void printResult(int32_t result) {
  std::printf("result %ld\n", long(result));
  // Flushed at once so that the line is out before the conduit is unloaded.
  std::fflush(stdout);
}

void printOutput(const std::string& text) {
  std::printf("output %s\n", text.c_str());
  std::fflush(stdout);
}

}  // namespace ozhotsync
