// Telling the user something and waiting for the answer: a modal message box on Windows
// (texts in UTF-8, shown through the wide calls so that accents survive any code page);
// on POSIX systems, which have no desktop of ours, the caption and text go to standard
// error and the answer is the box's first button.
#pragma once

#include <string>

namespace oz::platform {

enum class MessageIcon { Information, Warning, Error, Question };
enum class MessageButtons { Ok, OkCancel, YesNo };
enum class MessageAnswer { Ok, Cancel, Yes, No };

// `owner` is the owning window (an HWND on Windows), or null.
MessageAnswer showMessage(const std::string& text, const std::string& caption, MessageIcon icon,
                          MessageButtons buttons = MessageButtons::Ok, void* owner = nullptr);

}  // namespace oz::platform
