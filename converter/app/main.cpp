// ZTXToPicture: converts saved camera pictures (.ZTX) into JPEG or BMP files. The
// program is its window: it starts it and ends when it closes.
#include <windows.h>

#include <commctrl.h>

#include "converter_window.hpp"
#include "image_library.hpp"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  // An empty removable drive probed by a tree fails quietly instead of asking the user.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  INITCOMMONCONTROLSEX controls{};
  controls.dwSize = sizeof controls;
  controls.dwICC = ICC_TREEVIEW_CLASSES | ICC_PROGRESS_CLASS;
  InitCommonControlsEx(&controls);

  try {
    oz::converter::ImageLibrary library;
    oz::converter::ConverterWindow window(library);
    // A loop of our own, so that the start-up picture sees every message first.
    window.RunModeless();
    return 0;
  } catch (...) {
    // A handler failed (out of memory): the window has closed; nothing is left to save.
    return 1;
  }
}
