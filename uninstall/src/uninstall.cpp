// UninstInitialize: stops a running HotSync Manager, removes the camera conduit's
// registration from the Conduit Manager found in the HotSync folder, and starts the
// HotSync Manager again.
//
// The Conduit Manager is an outside library loaded by path; its two calls are looked up
// by name and either may be missing, which only skips the removal. The HotSync Manager
// is started again whenever the Conduit Manager could be loaded, whether or not it was
// running and whether or not a registration was removed, so that the user is left with
// a HotSync Manager as after a normal start.
#include <windows.h>

#include <cstdint>
#include <string>

#include "hotsync_folder.hpp"
#include "oz/shared_library.hpp"
#include "oz/win32_handles.hpp"
#include "ozuninst.h"
#include "resource.h"

namespace {

// Asks the HotSync Manager's main window to quit (first parameter 1, second 0).
constexpr UINT kQuitHotSyncMessage = 0xBEC5;
constexpr DWORD kQuitWaitMilliseconds = 1000;
constexpr char kCreator[] = "VOZA";
constexpr char kConduitFileName[] = "ozconduit.dll";
constexpr int32_t kCreatorNameBufferSize = 32;
constexpr int kTextBufferLength = 255;

// The Conduit Manager's calls, as this library uses them.
using GetCreatorNameCall = int32_t(WINAPI*)(const char* creator, char* fileName, int32_t* size);
using RemoveConduitCall = int32_t(WINAPI*)(const char* creator);

HINSTANCE libraryInstance = nullptr;

std::wstring loadText(UINT id) {
  wchar_t buffer[kTextBufferLength] = {};
  int length = LoadStringW(libraryInstance, id, buffer, kTextBufferLength);
  return std::wstring(buffer, length > 0 ? static_cast<std::size_t>(length) : 0);
}

void showInformation(UINT textId, UINT captionId) {
  MessageBoxW(GetFocus(), loadText(textId).c_str(), loadText(captionId).c_str(), MB_OK | MB_ICONINFORMATION);
}

bool isLeadByteOfSystemCodePage(unsigned char byte) { return IsDBCSLeadByte(byte) != 0; }

void stopRunningHotSync() {
  HWND hotSync = FindWindowW(loadText(IDS_HOTSYNC_WINDOW_CLASS).c_str(), nullptr);
  if (hotSync == nullptr) return;
  showInformation(IDS_HOTSYNC_RUNNING, IDS_HOTSYNC_CAPTION);
  PostMessageW(hotSync, kQuitHotSyncMessage, 1, 0);
}

// File names are compared ignoring the case of ASCII letters only, so that the answer
// does not hang on the user's locale.
bool namesOurConduit(const char* fileName) {
  auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
  const char* ours = kConduitFileName;
  for (; *fileName != '\0' && *ours != '\0'; ++fileName, ++ours) {
    if (lower(*fileName) != *ours) return false;
  }
  return *fileName == *ours;
}

void removeOurRegistration(const oz::platform::SharedLibrary& conduitManager) {
  auto getCreatorName = conduitManager.function<GetCreatorNameCall>("CmGetCreatorName");
  auto removeConduit = conduitManager.function<RemoveConduitCall>("CmRemoveConduitByCreatorID");
  if (getCreatorName == nullptr || removeConduit == nullptr) return;
  char fileName[kCreatorNameBufferSize] = {};
  int32_t size = kCreatorNameBufferSize;
  if (getCreatorName(kCreator, fileName, &size) != 0) return;
  // The outside library is not trusted to end the name inside the buffer.
  fileName[kCreatorNameBufferSize - 1] = '\0';
  if (namesOurConduit(fileName)) removeConduit(kCreator);
}

int32_t cannotLoadConduitManager() {
  showInformation(IDS_CANNOT_LOAD_CONDMGR, IDS_ERROR_CAPTION);
  return -1;
}

bool startHotSync(const std::string& folder) {
  std::string program = folder + "hotsync.exe";
  char commandLine[] = " -r";
  STARTUPINFOA startup;
  ZeroMemory(&startup, sizeof startup);
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_SHOWDEFAULT;
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(program.c_str(), commandLine, nullptr, nullptr, TRUE, NORMAL_PRIORITY_CLASS, nullptr, nullptr,
                      &startup, &process)) {
    return false;
  }
  // Not waited for: the HotSync Manager runs on after the uninstaller.
  oz::platform::KernelHandle thread(process.hThread);
  oz::platform::KernelHandle hotSync(process.hProcess);
  return true;
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    libraryInstance = instance;
    DisableThreadLibraryCalls(instance);
  }
  return TRUE;
}

extern "C" OZUNINST_API int32_t OZUNINST_CALL UninstInitialize(int32_t, int32_t, int32_t) {
  oz::uninstall::HotSyncFolder folder =
      oz::uninstall::hotSyncFolderFromCommandLine(GetCommandLineA(), isLeadByteOfSystemCodePage);
  stopRunningHotSync();
  Sleep(kQuitWaitMilliseconds);
  // A folder too long for the system's paths cannot hold a Conduit Manager we may load.
  if (folder.tooLong) return cannotLoadConduitManager();
  {
    std::string error;
    auto conduitManager = oz::platform::SharedLibrary::load(folder.path + "condmgr.dll", error);
    if (!conduitManager) return cannotLoadConduitManager();
    removeOurRegistration(*conduitManager);
  }
  if (!startHotSync(folder.path)) showInformation(IDS_CANNOT_START_HOTSYNC, IDS_ERROR_CAPTION);
  return 0;
}

extern "C" OZUNINST_API int32_t OZUNINST_CALL UninstUnInitialize(int32_t, int32_t, int32_t) { return 0; }
