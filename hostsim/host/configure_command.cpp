// ozhotsync.exe configure CONDUIT.DLL [--action N]
// ozhotsync.exe cfg CONDUIT.DLL --user NAME --user-folder DIR [--action N]
//               [--type T] [--version V] [--size S] [--no-record] [--no-size]
//
// configure passes a preference record whose action (offset 520) is N, 2 unless given,
// and whose kind (offset 516) starts as -1, so that the output shows what the conduit
// wrote; it prints "result R", "kind K" and "action A" (offsets 516 and 520 afterwards).
// cfg passes a configuration record of 352 bytes (or S, when larger) with version V (1),
// the user's name and folder and the current action N (2) at offsets 0, 16, 80 and 336,
// and -1 at offsets 344 and 348; the size passed is S (352) and the type T (0). It prints
// "result R", "action A", "chosen C" and "kind K" (offsets 336, 344 and 348 afterwards).
#include <cstring>
#include <vector>

#include "host_program.hpp"
#include "ozconduit.h"

namespace ozhotsync {

namespace {

constexpr std::size_t kPreferenceRecordSize = 1024;
constexpr std::size_t kPreferenceKind = 516, kPreferenceAction = 520;
constexpr std::size_t kConfigRecordSize = 352;
constexpr std::size_t kConfigVersion = 0, kConfigUserName = 16, kConfigUserNameSize = 64, kConfigUserFolder = 80,
                      kConfigUserFolderSize = 256, kConfigAction = 336, kConfigChosen = 344, kConfigKind = 348;

void put(std::vector<unsigned char>& record, std::size_t offset, int32_t value) {
  std::memcpy(record.data() + offset, &value, sizeof value);
}

int32_t get(const std::vector<unsigned char>& record, std::size_t offset) {
  int32_t value;
  std::memcpy(&value, record.data() + offset, sizeof value);
  return value;
}

// The text and its NUL, cut to fit the field.
void putText(std::vector<unsigned char>& record, std::size_t offset, std::size_t size, const std::string& text) {
  const std::size_t length = text.size() < size ? text.size() : size - 1;
  std::memcpy(record.data() + offset, text.data(), length);
  record[offset + length] = 0;
}

void printValue(const char* name, int32_t value) {
  std::printf("%s %ld\n", name, long(value));
  std::fflush(stdout);
}

std::string numberOption(const std::string& option, const std::string& value, int64_t& into) {
  const auto number = parseNumber(value);
  if (!number) return option + " takes a number, not '" + value + "'";
  into = *number;
  return {};
}

}  // namespace

int runConfigure(const Arguments& arguments) {
  int64_t action = 2;
  const std::string problem = arguments.forEachOption(
      {"--action"}, {}, [&](const std::string& option, const std::string& value) -> std::string {
        return numberOption(option, value, action);
      });
  if (!problem.empty()) return usageError(problem);

  LoadedConduit conduit(arguments.conduitPath());
  int status = kExitCalled;
  const auto configure =
      conduitEntryPoint<decltype(&ConfigureConduit)>(conduit, arguments.conduitPath(), "ConfigureConduit", status);
  if (!configure) return status;
  std::vector<unsigned char> record(kPreferenceRecordSize, 0);
  put(record, kPreferenceKind, -1);
  put(record, kPreferenceAction, int32_t(action));
  printResult((*configure)(record.data()));
  printValue("kind", get(record, kPreferenceKind));
  printValue("action", get(record, kPreferenceAction));
  return kExitCalled;
}

int runCfg(const Arguments& arguments) {
  std::string user, userFolder;
  bool haveUser = false, haveFolder = false, noRecord = false, noSize = false;
  int64_t action = 2, type = 0, version = 1, size = int64_t(kConfigRecordSize);
  const std::string problem = arguments.forEachOption(
      {"--user", "--user-folder", "--action", "--type", "--version", "--size"}, {"--no-record", "--no-size"},
      [&](const std::string& option, const std::string& value) -> std::string {
        if (option == "--user") {
          user = value;
          haveUser = true;
        } else if (option == "--user-folder") {
          userFolder = value;
          haveFolder = true;
        } else if (option == "--action") {
          return numberOption(option, value, action);
        } else if (option == "--type") {
          return numberOption(option, value, type);
        } else if (option == "--version") {
          return numberOption(option, value, version);
        } else if (option == "--size") {
          std::string bad = numberOption(option, value, size);
          if (bad.empty() && size < 0) bad = "--size takes a number of bytes, not '" + value + "'";
          return bad;
        } else if (option == "--no-record") {
          noRecord = true;
        } else {
          noSize = true;
        }
        return {};
      });
  if (!problem.empty()) return usageError(problem);
  if (!haveUser || !haveFolder) return usageError("cfg needs --user and --user-folder");

  LoadedConduit conduit(arguments.conduitPath());
  int status = kExitCalled;
  const auto cfg = conduitEntryPoint<decltype(&CfgConduit)>(conduit, arguments.conduitPath(), "CfgConduit", status);
  if (!cfg) return status;
  std::vector<unsigned char> record(std::size_t(size) > kConfigRecordSize ? std::size_t(size) : kConfigRecordSize, 0);
  put(record, kConfigVersion, int32_t(version));
  putText(record, kConfigUserName, kConfigUserNameSize, user);
  putText(record, kConfigUserFolder, kConfigUserFolderSize, userFolder);
  put(record, kConfigAction, int32_t(action));
  put(record, kConfigChosen, -1);
  put(record, kConfigKind, -1);
  uint32_t sizeValue = uint32_t(size);
  printResult((*cfg)(int32_t(type), noRecord ? nullptr : record.data(), noSize ? nullptr : &sizeValue));
  printValue("action", get(record, kConfigAction));
  printValue("chosen", get(record, kConfigChosen));
  printValue("kind", get(record, kConfigKind));
  return kExitCalled;
}

}  // namespace ozhotsync
