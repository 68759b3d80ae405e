// Message boxes on POSIX systems go to standard error and take the first button. (The
// Windows boxes are modal windows: the GUI tests meet them.)
#include <gtest/gtest.h>

#include "oz/message_box.hpp"

namespace {

#ifndef _WIN32
TEST(MessageBox, PosixTellsStandardErrorAndTakesTheFirstButton) {
  using oz::platform::MessageAnswer;
  using oz::platform::MessageButtons;
  using oz::platform::MessageIcon;
  testing::internal::CaptureStderr();
  EXPECT_EQ(oz::platform::showMessage("Erreur lors de la lecture de  x", "ZTXToPicture", MessageIcon::Warning),
            MessageAnswer::Ok);
  EXPECT_EQ(oz::platform::showMessage("Delete?", "Q", MessageIcon::Question, MessageButtons::YesNo),
            MessageAnswer::Yes);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "ZTXToPicture: Erreur lors de la lecture de  x\nQ: Delete?\n");
}
#endif

}  // namespace
