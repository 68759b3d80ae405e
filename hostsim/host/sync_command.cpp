// ozhotsync.exe sync CONDUIT.DLL --handheld FILE.PDB --user NAME --user-folder DIR
//               [--database NAME] [--action N] [--log FILE] [--fail OPERATION:K:CODE]...
// Serves the handheld from FILE.PDB through the stand-in Sync Manager, fills the sync
// request record and runs OpenConduit; afterwards the file holds the handheld as the run
// left it.
#include <cstring>
#include <vector>

#include "handheld_session.hpp"
#include "host_program.hpp"
#include "ozconduit.h"
#include "standin_setup.h"

namespace ozhotsync {

namespace {

// Layout of the request: the action at 0, the folder in bytes 4 to 515, the user's name in 516 to
// 771, and at 772 a pointer to the database's name. The widths below follow from these offsets,
// 512 and 256 bytes with the NUL.
constexpr std::size_t kUserFolderOffset = 4, kUserNameOffset = 516, kDatabaseNameOffset = 772;
constexpr std::size_t kUserFolderWidth = kUserNameOffset - kUserFolderOffset;
constexpr std::size_t kUserNameWidth = kDatabaseNameOffset - kUserNameOffset;

struct Fault {
  std::string operation;
  uint32_t callNumber;
  int32_t code;
};

// The flags tell an option given with an empty value from one left out, so --user "" is accepted.
// The handheld has no flag because an empty file name is refused anyway.
struct SyncOptions {
  std::string handheld, user, userFolder, database, log;
  bool userGiven = false, folderGiven = false, databaseGiven = false;
  int32_t action = 2;
  std::vector<Fault> faults;
};

// Returns an error text, or an empty one after adding the fault; a value refused at any step adds
// nothing. "read:3:-5" becomes the operation read, call number 3 and code -5.
std::string parseFault(const std::string& value, std::vector<Fault>& faults) {
  const std::string::size_type first = value.find(':');
  // When the first colon is missing, second becomes npos as well, so the one test below covers
  // both.
  const std::string::size_type second = first == std::string::npos ? first : value.find(':', first + 1);
  const std::string bad = "--fail takes OPERATION:K:CODE, not '" + value + "'";
  if (second == std::string::npos) return bad;
  Fault fault;
  fault.operation = value.substr(0, first);
  // Checked while the options are parsed, so that a misspelt operation ends as a usage error
  // before any library is loaded.
  if (!oz::hostsim::operationNamed(fault.operation))
    return "unknown operation '" + fault.operation + "' (open, count, appinfo, read, delete, end, close)";
  // In "read:3:-5" the colons are at 4 and 6, so this takes one character from 5. Everything after
  // the second colon must be the code, which makes a third colon an error.
  const auto k = parseNumber(value.substr(first + 1, second - first - 1));
  const auto code = parseNumber(value.substr(second + 1));
  if (!k || *k < 1 || !code) return bad;
  fault.callNumber = uint32_t(*k);
  // Going through uint32_t keeps the bit pattern of codes written in hexadecimal: 0xFFFFFFFF
  // becomes -1, the same as writing -1.
  fault.code = int32_t(uint32_t(*code));
  faults.push_back(fault);
  return {};
}

// Gives null when the library does not export the name, so the caller has to test the result. The
// step through void (*)() avoids compiler warnings about casting between unlike function types.
template <typename Function>
Function hostFunction(HMODULE module, const char* name) {
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

}  // namespace

int runSync(const Arguments& arguments) {
  SyncOptions options;
  const std::string problem =
      arguments.forEachOption({"--handheld", "--user", "--user-folder", "--database", "--action", "--log", "--fail"},
                              {}, [&](const std::string& option, const std::string& value) -> std::string {
                                if (option == "--handheld") {
                                  options.handheld = value;
                                } else if (option == "--user") {
                                  options.user = value;
                                  options.userGiven = true;
                                } else if (option == "--user-folder") {
                                  options.userFolder = value;
                                  options.folderGiven = true;
                                } else if (option == "--database") {
                                  options.database = value;
                                  options.databaseGiven = true;
                                } else if (option == "--action") {
                                  const auto action = parseNumber(value);
                                  if (!action) return "--action takes a number, not '" + value + "'";
                                  options.action = int32_t(uint32_t(*action));
                                } else if (option == "--log") {
                                  options.log = value;
                                } else {
                                  // forEachOption passes on listed options only, so what is left
                                  // here is --fail. It may be repeated, and each use adds one
                                  // fault.
                                  return parseFault(value, options.faults);
                                }
                                return {};
                              });
  if (!problem.empty()) return usageError(problem);
  if (options.handheld.empty() || !options.userGiven || !options.folderGiven)
    return usageError("sync needs --handheld, --user and --user-folder");
  // An exact fit is refused too, because one byte of the field must remain for the NUL: 255
  // characters fit in 256 bytes.
  if (options.user.size() >= kUserNameWidth) return usageError("the user name is longer than 255 characters");
  if (options.userFolder.size() >= kUserFolderWidth) return usageError("the user folder is longer than 511 characters");

  // The host's own libraries, the same ones the conduit imports.
  HMODULE sync = LoadLibraryA("SYNC20.dll");
  HMODULE log = LoadLibraryA("HSLOG20.dll");
  // Windows keeps one instance of a DLL per process, so what is set through these handles also
  // holds for the conduit's imports. This function never frees them, which keeps that state alive
  // through the conduit's call.
  if (sync == nullptr || log == nullptr) return failure("cannot load the stand-in SYNC20.dll and HSLOG20.dll");
  const auto serve = hostFunction<decltype(&HostSimServeHandheld)>(sync, "HostSimServeHandheld");
  const auto failCall = hostFunction<decltype(&HostSimFailCall)>(sync, "HostSimFailCall");
  const auto syncLog = hostFunction<decltype(&HostSimSetLogFile)>(sync, "HostSimSetLogFile");
  // Both libraries export a call of this name, so each is looked up in its own module and both are
  // given the same path below.
  const auto entryLog = hostFunction<decltype(&HostSimSetLogFile)>(log, "HostSimSetLogFile");
  const auto endSession = hostFunction<decltype(&HostSimEndSession)>(sync, "HostSimEndSession");
  const auto handheldName = hostFunction<decltype(&HostSimHandheldName)>(sync, "HostSimHandheldName");
  const auto lastProblem = hostFunction<decltype(&HostSimLastProblem)>(sync, "HostSimLastProblem");
  if (!serve || !failCall || !syncLog || !entryLog || !endSession || !handheldName || !lastProblem)
    return failure("the stand-in libraries lack their set-up calls");

  if (serve(options.handheld.c_str()) != 0) return failure(lastProblem());
  for (const Fault& fault : options.faults) failCall(fault.operation.c_str(), fault.callNumber, fault.code);
  syncLog(options.log.c_str());
  entryLog(options.log.c_str());
  // Kept in a string of this function because the request stores only its address; it has to stay
  // alive and unchanged until OpenConduit returns.
  const std::string databaseName = options.databaseGiven ? options.database : handheldName();

  LoadedConduit conduit(arguments.conduitPath());
  int status = kExitCalled;
  const auto openConduit =
      conduitEntryPoint<decltype(&OpenConduit)>(conduit, arguments.conduitPath(), "OpenConduit", status);
  if (!openConduit) return status;

  // The zero fill ends the texts: the copies below leave out the NUL, and the width checks above
  // leave at least one zero byte after each.
  std::vector<uint8_t> request(OZCONDUIT_SYNC_REQUEST_SIZE, 0);
  std::memcpy(request.data(), &options.action, sizeof options.action);
  std::memcpy(request.data() + kUserFolderOffset, options.userFolder.data(), options.userFolder.size());
  std::memcpy(request.data() + kUserNameOffset, options.user.data(), options.user.size());
  const char* databaseNameAddress = databaseName.c_str();
  // Copies the pointer itself into the record, not the characters it points to.
  std::memcpy(request.data() + kDatabaseNameOffset, &databaseNameAddress, sizeof databaseNameAddress);
  int hostProgress = 0;  // what the host hands every conduit; ours only checks that it is there
  printResult((*openConduit)(&hostProgress, request.data()));

  // Ends the session only after the conduit has returned. The result line is already printed by
  // then, and the exit status tells whether the session ended well, not what the conduit returned.
  if (endSession() != 0) return failure(lastProblem());
  return kExitCalled;
}

}  // namespace ozhotsync
