// Windows side of message boxes: the wide call, so that UTF-8 texts with accents show
// under any ANSI code page.
#include <windows.h>

#include <string>

#include "oz/message_box.hpp"
#include "oz/win32_text.hpp"

namespace oz::platform {

namespace {

// Translates between the portable message box types and the system's. The icon and button choices
// are combined into one style word, which showMessage passes to the call, and the identifier of
// the pressed button is mapped back to an answer.
UINT styleOf(MessageIcon icon, MessageButtons buttons) {
  UINT style = 0;
  switch (icon) {
    case MessageIcon::Information: style |= MB_ICONINFORMATION; break;
    case MessageIcon::Warning: style |= MB_ICONWARNING; break;
    case MessageIcon::Error: style |= MB_ICONERROR; break;
    case MessageIcon::Question: style |= MB_ICONQUESTION; break;
  }
  switch (buttons) {
    case MessageButtons::Ok: style |= MB_OK; break;
    case MessageButtons::OkCancel: style |= MB_OKCANCEL; break;
    case MessageButtons::YesNo: style |= MB_YESNO; break;
  }
  return style;
}

}  // namespace

MessageAnswer showMessage(const std::string& text, const std::string& caption, MessageIcon icon, MessageButtons buttons,
                          void* owner) {
  // The widened strings are temporaries that live until the whole call expression ends, so their
  // pointers stay valid while the box is open. A null owner gives a box without an owner window.
  // IDOK is answered by the default case.
  switch (MessageBoxW(static_cast<HWND>(owner), widen(CP_UTF8, text).c_str(), widen(CP_UTF8, caption).c_str(),
                      styleOf(icon, buttons))) {
    case IDCANCEL: return MessageAnswer::Cancel;
    case IDYES: return MessageAnswer::Yes;
    case IDNO: return MessageAnswer::No;
    default: return MessageAnswer::Ok;
  }
}

}  // namespace oz::platform
