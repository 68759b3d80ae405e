// hotsync.exe, the stand-in HotSync Manager as the uninstall library meets it: a
// top-level window of class "KittyHawk" that ends when asked to quit. It appends
// "start COMMANDLINE" to hotsync.log beside the program once its window exists, and
// "quit" when the quit message arrives, so that a test sees both the request and the
// restart.
//   hotsync.exe [ANYTHING...]   runs, as above
//   hotsync.exe --quit-all      asks every running stand-in to quit, as the uninstall
//                               library does, and waits until their windows are gone
#include <windows.h>

#include <string>

#include "oz/win32_handles.hpp"
#include "resource.h"

namespace {

// Asks the HotSync Manager to quit when its first parameter is 1.
constexpr UINT kQuitHotSyncMessage = 0xBEC5;

void appendToLog(const std::string& line) {
  char program[MAX_PATH];
  DWORD length = GetModuleFileNameA(nullptr, program, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return;
  std::string path(program, length);
  path.erase(path.find_last_of('\\') + 1);
  path += "hotsync.log";
  oz::platform::FileHandle log(CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                          OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!log) return;
  std::string text = line + "\r\n";
  DWORD written = 0;
  WriteFile(log.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kQuitHotSyncMessage && wParam == 1) {
    appendToLog("quit");
    DestroyWindow(window);
    return 0;
  }
  if (message == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

std::wstring loadText(HINSTANCE instance, UINT id) {
  wchar_t buffer[256] = {};
  int length = LoadStringW(instance, id, buffer, 256);
  return std::wstring(buffer, length > 0 ? static_cast<std::size_t>(length) : 0);
}

// Exit status 0 once no window of the class is left, 1 when one is still there after
// a generous wait.
int quitAll(const std::wstring& className) {
  constexpr int kTries = 300;
  for (int i = 0; i < kTries; ++i) {
    HWND running = FindWindowW(className.c_str(), nullptr);
    if (running == nullptr) return 0;
    PostMessageW(running, kQuitHotSyncMessage, 1, 0);
    Sleep(100);
  }
  return 1;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR arguments, int show) {
  std::wstring className = loadText(instance, IDS_WINDOW_CLASS);
  if (std::string(arguments) == "--quit-all") return quitAll(className);
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = windowProcedure;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  windowClass.lpszClassName = className.c_str();
  if (!RegisterClassW(&windowClass)) return 1;
  HWND window = CreateWindowW(className.c_str(), loadText(instance, IDS_WINDOW_TITLE).c_str(), WS_OVERLAPPEDWINDOW,
                              CW_USEDEFAULT, CW_USEDEFAULT, 320, 120, nullptr, nullptr, instance, nullptr);
  if (window == nullptr) return 1;
  ShowWindow(window, show);
  appendToLog(std::string("start ") + GetCommandLineA());
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return 0;
}
