/*
 * Binds a dialog host to a container of probe controls and checks what comes out: positions, item
 * ids, the dialog template bytes and the routing of messages. Binding comes first, because it
 * gives the controls the ids from 1150 upwards and the stacked positions that the template
 * carries. Incoming messages are then matched to controls through those same ids. A recording port
 * stands in for the window system where a test needs child windows or has to see what is sent on.
 */
#include "controls/ControlDialogHost.h"

#include <gtest/gtest.h>

#include "controls/ControlContainer.h"
#include "tests/TestSupport.h"
#include "tests/controls/ControlTestSupport.h"

namespace {

using QELcontrols::ControlDialogHost;
using qeltest::LoadedContainer;
using qeltest::newProbe;
using qeltest::ProbeControl;

// The key doubles as the caption. A height other than the 12 a control starts with has to be set
// again on the loaded control, as the first test does.
ProbeControl* probeOfHeight(const char* key, uint16_t height, bool visible = true) {
  ProbeControl* p = newProbe(key, key);
  p->setHeight(height);
  p->setVisible(visible);
  return p;
}

// Joins two bytes with the low one first, so 0x35 0x00 reads as 53. The caller must leave two
// readable bytes at the offset.
uint16_t u16At(const uint8_t* bytes, int32_t at) { return uint16_t(bytes[at] | bytes[at + 1] << 8); }

TEST(ControlDialogHostTest, ControlsAreNumberedAndStackedFromTheTop) {
  LoadedContainer a({probeOfHeight("a", 12), probeOfHeight("hidden", 30, false), probeOfHeight("b", 24),
                     probeOfHeight("c", 12)});
  // Heights belong to the dialog's layout and are not copied with a control.
  a.get("hidden")->setHeight(30);
  a.get("b")->setHeight(24);
  ControlDialogHost host;
  host.bind(&a.container);
  ASSERT_EQ(host.count(), 4);
  // Stacking starts at 5. The first control takes 12, giving 17; the hidden one takes nothing, so
  // the next also stands at 17; its 24 then puts the last at 41.
  const uint16_t ys[] = {5, 17, 17, 41};
  for (int32_t i = 0; i < 4; ++i) {
    uint16_t x = 0, y = 0;
    host.control(i)->getPosition(&x, &y);
    EXPECT_EQ(x, 5);
    EXPECT_EQ(y, ys[i]) << i;
    // The hidden control uses up an id as well, so ids follow the index in the host: 1150 to 1153.
    EXPECT_EQ(host.control(i)->getId(), 1150u + uint32_t(i));
  }
  int32_t size = 0;
  uint8_t* bytes = host.buildTemplate(&size);
  ASSERT_NE(bytes, nullptr);
  // Offsets follow DLGTEMPLATE: two 4-byte styles, the item count at 8, x and y at 10 and 12, the
  // width at 14 and the height at 16.
  EXPECT_EQ(u16At(bytes, 8), 3);  // items: the hidden control has none
  EXPECT_EQ(u16At(bytes, 14), 108);
  EXPECT_EQ(u16At(bytes, 16), 53);  // 5 + 12 + 24 + 12
  QELbase::release(bytes);
}

// The header written from the template layout, then the item blocks.
TEST(ControlDialogHostTest, TemplateHasTheDocumentedHeaderAndTheItemsAfterIt) {
  LoadedContainer a({probeOfHeight("a", 12)});
  ControlDialogHost host;
  host.bind(&a.container);
  int32_t size = 0;
  uint8_t* bytes = host.buildTemplate(&size);
  // The style 0x50810040 includes DS_SETFONT (0x40), which is why a point size, 8, and a font name
  // follow the empty menu, class and title. The height 17 is the top margin 5 plus one control of
  // 12.
  std::vector<uint8_t> golden = {0x40, 0x00, 0x81, 0x50, 0x00, 0x00, 0x01, 0x00, 1, 0, 0, 0, 0,
                                 0,    108,  0,    17,   0,    0,    0,    0,    0, 0, 0, 8, 0};
  for (char c : std::string("MS Sans Serif")) golden.insert(golden.end(), {uint8_t(c), 0});
  // A two-byte terminator and two bytes of padding. The fixed part has 26 bytes and the 13
  // characters of the name take 26 more, so 52 + 2 + 2 = 56 puts the first item on a 4-byte
  // boundary.
  golden.insert(golden.end(), {0, 0, 0, 0});
  int32_t itemSize = 0;
  // The control builds its block after binding, with its id and position in place, so the host
  // must have appended the same bytes unchanged.
  uint8_t* item = host.control(0)->dialogItemTemplates(&itemSize);
  golden.insert(golden.end(), item, item + itemSize);
  QELbase::release(item);
  ASSERT_EQ(size, int32_t(golden.size()));
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + size), golden);
  QELbase::release(bytes);
}

TEST(ControlDialogHostTest, TemplatesRefuseItemCountsBeyondSixteenBits) {
  LoadedContainer a({probeOfHeight("a", 12)});
  // The item count field has 16 bits, so 0x10000 would be stored as 0.
  a.get("a")->itemCount = 0x10000;
  ControlDialogHost host;
  host.bind(&a.container);
  // Starts at 5 so that the check below proves the refusal writes a size of 0.
  int32_t size = 5;
  EXPECT_EQ(host.buildTemplate(&size), nullptr);
  EXPECT_EQ(size, 0);
}

TEST(ControlDialogHostTest, ThePlaceholderStandsAloneWhenNothingIsShared) {
  ControlContainer empty;
  ControlDialogHost host;
  ProbeControl* placeholder = newProbe("No Controls", "There are no controls to display.");
  placeholder->setHeight(40);
  // Set before binding, so that binding an empty container has something to show: the count is 1,
  // not 0.
  host.setPlaceholder(placeholder);
  host.bind(&empty);
  ASSERT_EQ(host.count(), 1);
  int32_t size = 0;
  uint8_t* bytes = host.buildTemplate(&size);
  EXPECT_EQ(u16At(bytes, 8), 1);
  // The top margin 5 plus the placeholder's 40.
  EXPECT_EQ(u16At(bytes, 16), 45);
  QELbase::release(bytes);
}

TEST(ControlDialogHostTest, MessagesReachTheControlOfTheirId) {
  std::vector<std::string> log;
  qeltest::RecordingPort port(&log);
  LoadedContainer a({probeOfHeight("a", 12), probeOfHeight("b", 12)});
  ControlDialogHost host;
  host.bind(&a.container);
  ProbeControl* b = a.get("b");
  void* dialog = reinterpret_cast<void*>(7);
  // The low word holds the id 1151, the second control, and the high word a notification code of
  // 5. The id has to be cut out of the low word before it can match.
  EXPECT_EQ(host.handleMessage(dialog, QELcontrols::kWmCommand, (5u << 16) | 1151u, 0),
            QELcontrols::kWmCommand);
  ASSERT_EQ(b->messages, std::vector<uint32_t>{QELcontrols::kWmCommand});
  // The probe saw the host as its dialog while it handled the message; afterwards the control's
  // current dialog is null again.
  EXPECT_EQ(b->servedBy[0], &host);
  EXPECT_EQ(b->currentDialog(), nullptr);
  // No control has the id 9999, so the result is 0.
  EXPECT_EQ(host.handleMessage(dialog, QELcontrols::kWmNotify, 9999, 0), 0);
  const uint32_t update =
      QELcontrols::registeredMessage(QELcontrols::RegisteredMessage::kUpdateControlDisplay);
  EXPECT_EQ(host.handleMessage(dialog, update, 1151, 0), update);
  b->setVisible(false);
  EXPECT_EQ(host.handleMessage(dialog, QELcontrols::kWmCommand, 1151, 0), 0);
  b->setVisible(true);
  log.clear();
  // A button press carries no control id. It is sent on with both parameters unchanged; 513 is
  // WM_LBUTTONDOWN.
  EXPECT_EQ(host.handleMessage(dialog, QELcontrols::kWmLButtonDown, 1, 2), 0);
  EXPECT_EQ(log, std::vector<std::string>{"send 1007 513 1 2"});
  // After the container is cleared, no message reaches any control.
  a.container.clear();
  EXPECT_EQ(host.count(), 0);
  EXPECT_EQ(host.handleMessage(dialog, QELcontrols::kWmCommand, 1151, 0), 0);
}

// Knows a single key. Returning false leaves the output untouched, and the control then keeps its
// own caption.
class Translations final : public QELcontrols::TextLookup {
 public:
  bool getText(TLabelArg key, TLabel* text) const override {
    if (key != TLabelArg("a")) return false;
    *text = "Translated";
    return true;
  }
};

TEST(ControlDialogHostTest, InitDialogAttachesWindowsAndTranslatesCaptions) {
  qeltest::RecordingPort port;
  LoadedContainer a({probeOfHeight("a", 12), probeOfHeight("b", 12)});
  ControlDialogHost host;
  Translations translations;
  host.setTextLookup(&translations);
  host.bind(&a.container);
  // Two child windows carry the ids of the controls; 4000 matches neither and must be passed over.
  port.children = {{reinterpret_cast<void*>(100), 1150},
                   {reinterpret_cast<void*>(101), 1151},
                   {reinterpret_cast<void*>(102), 4000}};
  host.handleMessage(reinterpret_cast<void*>(7), QELcontrols::kWmInitDialog, 0, 0);
  EXPECT_EQ(a.get("a")->getWindow(), reinterpret_cast<void*>(100));
  EXPECT_EQ(a.get("b")->getWindow(), reinterpret_cast<void*>(101));
  EXPECT_EQ(*a.get("a")->getCaption(), TLabelArg("Translated"));
  EXPECT_EQ(*a.get("b")->getCaption(), TLabelArg("b"));
  TLabel text;
  EXPECT_FALSE(host.lookupText("a", &text));  // only while the dialog initialises
  host.handleMessage(reinterpret_cast<void*>(7), QELcontrols::kWmDestroy, 0, 0);
  // The destroy message names no control id, yet it reaches the control.
  EXPECT_EQ(a.get("b")->messages.back(), QELcontrols::kWmDestroy);
}

TEST(ControlDialogHostTest, AUnitChangeRedisplaysEveryShownControl) {
  qeltest::RecordingPort port;
  LoadedContainer a({probeOfHeight("a", 12), probeOfHeight("b", 12, false), probeOfHeight("c", 12)});
  ControlDialogHost host;
  host.bind(&a.container);
  host.setUnit(1, 2.54, "cm", reinterpret_cast<void*>(7));
  const uint32_t update =
      QELcontrols::registeredMessage(QELcontrols::RegisteredMessage::kUpdateControlDisplay);
  EXPECT_EQ(a.get("a")->messages, std::vector<uint32_t>{update});
  // The hidden control gets no update message.
  EXPECT_TRUE(a.get("b")->messages.empty());
  EXPECT_EQ(a.get("c")->messages, std::vector<uint32_t>{update});
  EXPECT_EQ(host.units()->getFactor(1), 2.54);
}

}  // namespace
