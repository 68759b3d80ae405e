// ZTXToPicture: converts saved camera pictures (.ZTX) into JPEG or BMP files. The
// program is its window: it starts it and ends when it closes.
#include <commctrl.h>
#include <windows.h>

#include "converter_window.hpp"
#include "image_library.hpp"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  // An empty removable drive probed by a tree fails quietly instead of asking the user.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  INITCOMMONCONTROLSEX controls{};
  controls.dwSize = sizeof controls;
  controls.dwICC = ICC_TREEVIEW_CLASSES | ICC_PROGRESS_CLASS;
  InitCommonControlsEx(&controls);

  oz::converter::ImageLibrary library;
  oz::converter::ConverterWindow window(library);
  window.RunModal();
  return 0;
}
