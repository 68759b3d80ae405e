// POSIX side of message boxes: no desktop, so the message goes to standard error and the
// box's first button answers.
#include <cstdio>

#include "oz/message_box.hpp"

namespace oz::platform {

MessageAnswer showMessage(const std::string& text, const std::string& caption, MessageIcon, MessageButtons buttons,
                          void*) {
  std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
  return buttons == MessageButtons::YesNo ? MessageAnswer::Yes : MessageAnswer::Ok;
}

}  // namespace oz::platform
