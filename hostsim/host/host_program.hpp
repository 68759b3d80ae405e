// ozhotsync.exe, the stand-in HotSync Manager: loads a conduit from the path given, as
// the host does, calls one of its entry points and prints what came back. Our tests and
// outside checks drive it; its command line stays as it is:
//
//   ozhotsync.exe sync CONDUIT.DLL --handheld FILE.PDB --user NAME --user-folder DIR
//                 [--database NAME] [--action N] [--log FILE] [--fail OPERATION:K:CODE]...
//   ozhotsync.exe name CONDUIT.DLL [--size N]
//   ozhotsync.exe version CONDUIT.DLL
//   ozhotsync.exe info CONDUIT.DLL --type T [--size N] [--no-buffer] [--no-size] [--arg A,B | --no-arg]
//   ozhotsync.exe configure CONDUIT.DLL [--action N]
//   ozhotsync.exe cfg CONDUIT.DLL --user NAME --user-folder DIR [--action N]
//                 [--type T] [--version V] [--size S] [--no-record] [--no-size]
//
// Each command prints "result N" (signed decimal), and `name` and `info` a line "output
// ..." with what the entry point wrote; `configure` the lines "kind K" and "action A",
// `cfg` the lines "action A", "chosen C" and "kind K" (the record's fields afterwards). Exit status 0 when the conduit was loaded and
// called, 2 for a usage error, 1 otherwise. Every command lives in a file of its own
// (*_command.cpp) and is listed once, in main.cpp.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <windows.h>

namespace ozhotsync {

constexpr int kExitCalled = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// The arguments after the command's name; options and their values in order.
class Arguments {
 public:
  explicit Arguments(std::vector<std::string> items) : items_(std::move(items)) {}
  // The conduit's path (the first argument); empty when missing.
  std::string conduitPath() const { return items_.empty() ? std::string() : items_[0]; }
  // Walks the options after the conduit's path. `takesValue` says which ones have a value.
  // Returns an error text for an unknown option or a missing value.
  template <typename OnOption>
  std::string forEachOption(const std::vector<std::string>& withValue, const std::vector<std::string>& flags,
                            OnOption&& onOption) const;

 private:
  std::vector<std::string> items_;
};

// Decimal, or hexadecimal after 0x; a leading '-' for negative values. Empty when the
// whole text is not such a number or it does not fit 32 bits.
std::optional<int64_t> parseNumber(const std::string& text);

int usageError(const std::string& problem);
int failure(const std::string& problem);
void printResult(int32_t result);
void printOutput(const std::string& text);

// The conduit loaded with LoadLibraryA from its path, freed at the end.
class LoadedConduit {
 public:
  explicit LoadedConduit(const std::string& path) : module_(LoadLibraryA(path.c_str())) {}
  ~LoadedConduit() {
    if (module_ != nullptr) FreeLibrary(module_);
  }
  LoadedConduit(const LoadedConduit&) = delete;
  LoadedConduit& operator=(const LoadedConduit&) = delete;
  bool loaded() const { return module_ != nullptr; }
  // The entry point of that name as `Function`, or null.
  template <typename Function>
  Function entryPoint(const char* name) const {
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module_, name)));
  }

 private:
  HMODULE module_;
};

// Loads the conduit and finds one entry point, or says why not (exit status 1).
template <typename Function>
std::optional<Function> conduitEntryPoint(const LoadedConduit& conduit, const std::string& path, const char* name,
                                          int& exitStatus);

int runSync(const Arguments& arguments);
int runName(const Arguments& arguments);
int runVersion(const Arguments& arguments);
int runInfo(const Arguments& arguments);
int runConfigure(const Arguments& arguments);
int runCfg(const Arguments& arguments);

// ---- template definitions

template <typename OnOption>
std::string Arguments::forEachOption(const std::vector<std::string>& withValue, const std::vector<std::string>& flags,
                                     OnOption&& onOption) const {
  auto listed = [](const std::vector<std::string>& list, const std::string& item) {
    for (const std::string& entry : list)
      if (entry == item) return true;
    return false;
  };
  for (std::size_t i = 1; i < items_.size(); ++i) {
    const std::string& option = items_[i];
    if (listed(withValue, option)) {
      if (i + 1 >= items_.size()) return option + " needs a value";
      const std::string problem = onOption(option, items_[++i]);
      if (!problem.empty()) return problem;
    } else if (listed(flags, option)) {
      const std::string problem = onOption(option, std::string());
      if (!problem.empty()) return problem;
    } else {
      return "unknown argument " + option;
    }
  }
  return {};
}

template <typename Function>
std::optional<Function> conduitEntryPoint(const LoadedConduit& conduit, const std::string& path, const char* name,
                                          int& exitStatus) {
  if (!conduit.loaded()) {
    exitStatus = failure("cannot load the conduit " + path + " (error " + std::to_string(GetLastError()) + ")");
    return std::nullopt;
  }
  Function function = conduit.entryPoint<Function>(name);
  if (function == nullptr) {
    exitStatus = failure(path + " has no entry point " + name);
    return std::nullopt;
  }
  return function;
}

}  // namespace ozhotsync
