// uninsthost: the uninstaller's side of the uninstall library.
//   uninsthost [ANYTHING...]
//     loads ozuninst.dll from its own folder, calls UninstInitialize (which reads this
//     program's command line, so what is given here is what the library sees) and then
//     UninstUnInitialize, and prints "result N" with UninstInitialize's result.
//   uninsthost --command-line TEXT
//     starts this program again with exactly TEXT as its whole command line and waits for
//     it: a caller whose own way of passing arguments would quote or escape them (a Unix
//     shell through Wine, an installer script) can still hand the library any command
//     line, byte for byte.
// Exit status 0 when the library was called, 1 when it could not be loaded or the
// program could not be started again, 2 on a usage error.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "oz/shared_library.hpp"
#include "oz/win32_handles.hpp"
#include "ozuninst.h"

namespace {

std::wstring thisProgram() {
  wchar_t program[MAX_PATH];
  DWORD length = GetModuleFileNameW(nullptr, program, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return std::wstring();
  return std::wstring(program, length);
}

std::string besideThisProgram(const char* fileName) {
  char program[MAX_PATH];
  DWORD length = GetModuleFileNameA(nullptr, program, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return fileName;
  std::string path(program, length);
  path.erase(path.find_last_of('\\') + 1);
  return path + fileName;
}

int callLibrary() {
  // By full path: the library must be ours, not one found along the search path.
  std::string error;
  auto library = oz::platform::SharedLibrary::load(besideThisProgram("ozuninst.dll"), error);
  if (!library) {
    std::fprintf(stderr, "uninsthost: cannot load ozuninst.dll: %s\n", error.c_str());
    return 1;
  }
  auto initialize = library->function<OzUninstEntry>("UninstInitialize");
  auto uninitialize = library->function<OzUninstEntry>("UninstUnInitialize");
  if (initialize == nullptr || uninitialize == nullptr) {
    std::fprintf(stderr, "uninsthost: ozuninst.dll lacks its entry points\n");
    return 1;
  }
  int32_t result = initialize(0, 0, 0);
  uninitialize(0, 0, 0);
  std::printf("result %ld\n", static_cast<long>(result));
  std::fflush(stdout);
  return 0;
}

int startAgainWith(std::wstring commandLine) {
  std::wstring program = thisProgram();
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // The program is named apart from the command line, so nothing in TEXT can make
  // another program start.
  if (!CreateProcessW(program.c_str(), &commandLine[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                      &process)) {
    std::fprintf(stderr, "uninsthost: cannot start itself again\n");
    return 1;
  }
  oz::platform::KernelHandle thread(process.hThread);
  oz::platform::KernelHandle child(process.hProcess);
  WaitForSingleObject(child.get(), INFINITE);
  DWORD status = 1;
  GetExitCodeProcess(child.get(), &status);
  return static_cast<int>(status);
}

}  // namespace

int main() {
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  if (arguments != nullptr && count >= 2 && std::wcscmp(arguments[1], L"--command-line") == 0) {
    if (count != 3) {
      std::fprintf(stderr, "usage: uninsthost [ANYTHING...] | uninsthost --command-line TEXT\n");
      LocalFree(arguments);
      return 2;
    }
    std::wstring commandLine = arguments[2];
    LocalFree(arguments);
    return startAgainWith(commandLine);
  }
  LocalFree(arguments);
  return callLibrary();
}
