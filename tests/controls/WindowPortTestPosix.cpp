// The native build's port: no window exists, so nothing is registered or
// sent, and a control that was given a window still changes its value.
#include "controls/WindowPort.h"

#include <gtest/gtest.h>

#include "tests/controls/ControlTestSupport.h"

namespace {

TEST(WindowPortTestPosix, TheNativePortSendsNothing) {
  QELcontrols::WindowPort& port = QELcontrols::windowPort();
  EXPECT_EQ(&port, &QELcontrols::systemWindowPort());
  EXPECT_EQ(QELcontrols::registeredMessage(QELcontrols::RegisteredMessage::kUpdateControlDisplay), 0u);
  EXPECT_EQ(port.parent(reinterpret_cast<void*>(5)), nullptr);
  char16_t text[4] = {u'x', u'y', 0, 0};
  EXPECT_EQ(port.getText(nullptr, text, 4), 0);
  EXPECT_EQ(text[0], 0);
  qeltest::ProbeControl c;
  c.attachWindow(reinterpret_cast<void*>(5), 0);
  const PrimParam<int> one(1);
  EXPECT_EQ(c.setValueIfEnabled(&one), 0);
  EXPECT_EQ(c.intValue(), 1);
}

TEST(WindowPortTestPosix, AnInstalledPortTakesOverAndForgetsTheCachedNumbers) {
  {
    qeltest::RecordingPort port;
    EXPECT_EQ(&QELcontrols::windowPort(), &port);
    EXPECT_EQ(QELcontrols::registeredMessage(QELcontrols::RegisteredMessage::kEndKeyboardControl),
              qeltest::RecordingPort::kFirstMessage);
    EXPECT_EQ(port.names, std::vector<std::string>{"QELapi End Keyboard Control"});
  }
  EXPECT_EQ(QELcontrols::registeredMessage(QELcontrols::RegisteredMessage::kEndKeyboardControl), 0u);
}

}  // namespace
