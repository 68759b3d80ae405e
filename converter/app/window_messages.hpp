// The converter window's private messages. The worker posts the first two with value
// payloads only; the trees post the last two after each selection change by mouse.
#pragma once

#include <windows.h>

namespace oz::converter {

// The worker has written the status text for the next file and starts reading it.
constexpr UINT MSG_FILE_STARTED = WM_USER + 1;
// The worker has ended; wParam carries the run's outcome (0, 1, 100 or 101).
constexpr UINT MSG_RUN_FINISHED = WM_USER + 2;
// The source tree's selection was changed with the mouse.
constexpr UINT MSG_SOURCE_SELECTION = WM_USER + 3;
// The destination tree's selection was changed with the mouse.
constexpr UINT MSG_TARGET_SELECTION = WM_USER + 4;
// The window is on the screen: the start-up picture goes over it now, since a picture
// owned by a window that is still hidden is not shown everywhere (Wine leaves it unmapped).
constexpr UINT MSG_SHOW_START_UP_PICTURE = WM_USER + 5;

}  // namespace oz::converter
