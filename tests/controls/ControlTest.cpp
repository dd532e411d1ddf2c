/*
 * Checks one control's behaviour from its initial fields to the interface it shows a host:
 * visibility, listeners, value changes, copying, item templates, identity numbers and the register
 * of live controls. A value change is followed through a loaded container, whose effects, owner,
 * client, listeners and window port write into one shared log, so that their order can be
 * compared. Identity tests first set the texts and then compute the number, parents before
 * children. The slot test fixes the order of the virtual methods.
 */
#include "controls/Control.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "base/IdString.h"
#include "controls/ControlContainer.h"
#include "paramtree/HashedParamList.h"
#include "qel/ClientInstance.h"
#include "tests/TestSupport.h"
#include "tests/controls/ControlTestSupport.h"

namespace {

using qeltest::ProbeControl;
using qeltest::RecordingListener;

using Loaded = qeltest::LoadedContainer;

TEST(ControlTest, NewControlHasTheInitialFields) {
  ProbeControl c;
  EXPECT_EQ(c.getKey()->length(), 0);
  EXPECT_EQ(c.getWindow(), nullptr);
  EXPECT_EQ(c.getId(), 0u);
  // 0 stands for an identity not yet computed; computed ones are tested below to differ from 0.
  EXPECT_EQ(c.identity(), 0u);
  EXPECT_TRUE(c.isEnabled());
  EXPECT_TRUE(c.isVisible());
  EXPECT_EQ(c.getHeight(), 12);
  // The outer sizes add the spacing to the next control: 12 + 1 in height and 84 + 5 in width.
  EXPECT_EQ(c.getOuterHeight(), 13);
  EXPECT_EQ(c.getWidth(), 84);
  EXPECT_EQ(c.getOuterWidth(), 89);
  EXPECT_EQ(c.getItemCount(), 1);
  EXPECT_EQ(c.getUnits(), 0u);
  // Returns the next free id, so ids can be handed from control to control: one item at 40 leaves
  // 41.
  EXPECT_EQ(c.setId(40), 41u);
  EXPECT_EQ(c.currentDialog(), nullptr);
}

TEST(ControlTest, HiddenControlTakesNoSpaceBuildsNoTemplateAndIgnoresDispatch) {
  ProbeControl c;
  c.setVisible(false);
  // Hiding masks the sizes and does not overwrite them; a control shown again reports its height
  // once more.
  EXPECT_EQ(c.getHeight(), 0);
  EXPECT_EQ(c.getOuterHeight(), 0);
  EXPECT_EQ(c.getWidth(), 0);
  EXPECT_EQ(c.getOuterWidth(), 0);
  EXPECT_EQ(c.getItemCount(), 0);
  // Starts at 7 so that the check proves the refusal writes 0.
  int32_t size = 7;
  EXPECT_EQ(c.dialogItemTemplates(&size), nullptr);
  EXPECT_EQ(size, 0);
  EXPECT_EQ(c.dispatch(nullptr, QELcontrols::kWmInitDialog, 0, 0, nullptr), 0);
  c.setVisible(true);
  EXPECT_EQ(c.dispatch(nullptr, QELcontrols::kWmInitDialog, 0, 0, nullptr), 1);
}

TEST(ControlTest, ListenersAreKeptOnceAndHearCaptionAndEnabledEvenUnchanged) {
  std::vector<std::string> log;
  RecordingListener listener(&log);
  ProbeControl c;
  c.setKey("k");
  c.setCallback(&listener, true);
  // The second registration adds nothing: each change below is heard once.
  c.setCallback(&listener, true);
  c.setEnabled(true);
  c.setCaption("new");
  c.setVisible(false);
  c.setKey("k");
  // Code 2 is the enabled state and 3 the caption. Setting enabled to the value it already has is
  // still reported, while changing the visibility or setting the key is not.
  EXPECT_EQ(log, (std::vector<std::string>{"listener k 2", "listener k 3"}));
  c.setCallback(&listener, false);
  // Removing a listener that is no longer registered has no effect.
  c.setCallback(&listener, false);
  c.setEnabled(false);
  EXPECT_EQ(log.size(), 2u);
}

TEST(ControlTest, DisabledControlRefusesHostValues) {
  ProbeControl c;
  const PrimParam<int> one(1);
  c.setEnabled(false);
  // The refusal gives -1 and leaves the control without a value, not with a default one.
  EXPECT_EQ(c.setValueIfEnabled(&one), -1);
  EXPECT_EQ(c.getValue(), nullptr);
  c.setEnabled(true);
  EXPECT_EQ(c.setValueIfEnabled(&one), 0);
  EXPECT_EQ(c.intValue(), 1);
}

// The whole order of one value change: bracket, effects (which change
// another control inside the bracket), owner and client, listeners, then the
// two messages to the dialog.
TEST(ControlTest, ValueChangeRunsInTheDocumentedOrder) {
  std::vector<std::string> log;
  qeltest::RecordingPort port(&log);
  qeltest::RecordingOwner owner(&log);
  qeltest::RecordingClient client(&log);
  RecordingListener listener(&log);
  ProbeControl* source = qeltest::newProbe("source");
  ConditionalMultiEffect effect;
  effect.setValueType(6);
  const PrimParam<int> one(1), seven(7);
  // When the source becomes 1, the target is to become 7.
  effect.setCondition(&one, "target", &seven);
  source->addEffect(effect);
  Loaded loaded({source, qeltest::newProbe("target")});
  loaded.container.setOwner(&owner);
  loaded.container.setClient(&client);
  // The container works with its own controls, so the test goes on with those and no longer with
  // the pointer it passed in.
  ProbeControl* s = loaded.get("source");
  ProbeControl* t = loaded.get("target");
  s->setCallback(&listener, true);
  t->setCallback(&listener, true);
  s->setId(1150);
  // The messages go to the window that the port gives as the parent, recorded as 1005 for window
  // 5.
  s->attachWindow(reinterpret_cast<void*>(5), 1150);
  // Drops whatever the set-up recorded, so that the log holds the value change alone.
  log.clear();

  EXPECT_EQ(s->setValueIfEnabled(&one), 0);
  EXPECT_EQ(t->intValue(), 7);
  // The target's change runs nested in the source's, so its owner and listener lines come first.
  // The client hears of both keys in a single call, once the bracket closes. The target has no
  // window attached and sends nothing to a dialog.
  EXPECT_EQ(log, (std::vector<std::string>{
                     "owner target",
                     "listener target 1",
                     "owner source",
                     "changed target,source",
                     "listener source 1",
                     "register QELapi Update Control Display",
                     "send 1005 QELapi Update Control Display 1150 5",
                     "register QELapi Notify Parameter Change",
                     "send 1005 QELapi Notify Parameter Change 1150 source",
                 }));
  // The message numbers are registered once.
  log.clear();
  // The value 2 does not meet the condition of 1, but the change still sends its messages and
  // would show a second registration.
  const PrimParam<int> two(2);
  s->setValueIfEnabled(&two);
  EXPECT_EQ(
      std::count_if(log.begin(), log.end(), [](const std::string& l) { return l.starts_with("register"); }),
      0);
}

TEST(ControlTest, AssignCopiesTheStoredFieldsButNotTheDialogState) {
  ProbeControl a;
  a.setKey("key");
  a.setCaption("cap");
  a.setEnabled(false);
  a.setVisible(false);
  a.addTransform("t1");
  const PrimParam<int> v(3);
  a.setValue(&v, false);
  a.setDefault(&v);
  ConditionalMultiEffect effect;
  a.addEffect(effect);
  // The id, the user data and the height belong to the place in a dialog; the copy must start
  // without them.
  a.setId(9);
  a.setUserData(77);
  a.setHeight(30);
  ProbeControl b(a);
  EXPECT_EQ(*b.getKey(), TLabelArg("key"));
  EXPECT_EQ(*b.getCaption(), TLabelArg("cap"));
  EXPECT_FALSE(b.isEnabled());
  EXPECT_FALSE(b.isVisible());
  EXPECT_EQ(b.intValue(), 3);
  ASSERT_NE(b.getDefault(), nullptr);
  EXPECT_EQ(b.transformNames().size(), 1u);
  ASSERT_EQ(b.effects().size(), 1u);
  // Each control holds effect objects of its own, so changing or destroying one control leaves the
  // other's effects alone.
  EXPECT_NE(b.effects()[0], a.effects()[0]);
  EXPECT_EQ(b.getId(), 0u);
  EXPECT_EQ(b.userData(), 0u);
  // A hidden control reports a height of 0, so it has to be shown first. The 12 is then the
  // initial height and not the 30 set on the original.
  b.setVisible(true);
  EXPECT_EQ(b.getHeight(), 12);
}

// Texts viewed from literals stand for copies of them: listeners hear the
// caption, the stored form and the identity are the same, a copy of the
// control owns its texts, and later changes replace the views.
TEST(ControlTest, ViewedTextsReadAsCopiedOnes) {
  std::vector<std::string> log;
  RecordingListener listener(&log);
  ProbeControl viewed, copied;
  viewed.viewKey("key");
  copied.setKey("key");
  viewed.setCallback(&listener, true);
  copied.setCallback(&listener, true);
  viewed.viewCaption("caption");
  copied.setCaption("caption");
  viewed.viewTransform("scale");
  copied.addTransform("scale");
  EXPECT_EQ(log, (std::vector<std::string>{"listener key 3", "listener key 3"}));
  const auto stored = [](const Control& c) {
    std::ostringstream out;
    // Writing returns the number of bytes written, which must agree with the size the control
    // announces.
    EXPECT_EQ(c.toStream(out, 0), c.size());
    return out.str();
  };
  EXPECT_EQ(stored(viewed), stored(copied));
  viewed.computeIdentity(nullptr);
  copied.computeIdentity(nullptr);
  EXPECT_EQ(viewed.identity(), copied.identity());
  ProbeControl copy(viewed);
  // The copy may outlive the text that was viewed, so it must hold buffers of its own.
  EXPECT_TRUE(copy.getKey()->ownsBuffer());
  EXPECT_TRUE(copy.getCaption()->ownsBuffer());
  ASSERT_EQ(copy.transformNames().size(), 1u);
  EXPECT_TRUE(copy.transformNames()[0].ownsBuffer());
  viewed.setKey("another key");
  viewed.setCaption("another caption");
  // The copy was made before the change and keeps the old texts.
  EXPECT_EQ(*copy.getKey(), TLabelArg("key"));
  EXPECT_EQ(*copy.getCaption(), TLabelArg("caption"));
  EXPECT_EQ(*viewed.getKey(), TLabelArg("another key"));
  viewed.setCallback(&listener, false);
  copied.setCallback(&listener, false);
}

TEST(ControlTest, CollectTransformsPairsEachNameWithTheKey) {
  ProbeControl c;
  c.setKey("k");
  c.addTransform("a");
  c.addTransform("b");
  Control::LabelList keys, names;
  c.collectTransforms(&keys, &names);
  // The two lists run in parallel: the key is repeated for each name, so index 1 pairs k with b.
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[1], TLabelArg("k"));
  EXPECT_EQ(names[1], TLabelArg("b"));
}

// Template bytes written out from the item template's layout.
TEST(ControlTest, ItemTemplateHasTheDocumentedBytes) {
  ProbeControl c;
  c.setCaption("Ab");
  c.setEnabled(false);
  c.setPosition(5, 17);
  c.setId(1150);
  int32_t size = 0;
  uint8_t* bytes = c.dialogItemTemplates(&size);
  // Numbers are stored low byte first, so 0x7E 0x04 is the id 0x047E, or 1150. The parts before
  // the padding add up to 4 + 4 + 10 + 4 + 6 + 2 = 30 bytes, and two more bring the block to 32, a
  // multiple of 4.
  const std::vector<uint8_t> golden = {
      0x00, 0x00, 0x01, 0x58,                            // style 0x50010000 | WS_DISABLED
      0,    0,    0,    0,                               // extended style
      5,    0,    17,   0,    84, 0, 12, 0, 0x7E, 0x04,  // id 1150
      0xFF, 0xFF, 0x80, 0x00,                            // button class
      'A',  0,    'b',  0,    0,  0,                     // caption
      0,    0,                                           // creation data
      0,    0,                                           // pad to 4
  };
  ASSERT_EQ(size, int32_t(golden.size()));
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + size), golden);
  QELbase::release(bytes);
}

TEST(ControlTest, CaptionsEnterTemplatesAsTheirOwnCharacters) {
  struct Case {
    TLabel caption;
    std::vector<uint16_t> units;
  };
  const Case cases[] = {
      {TLabel("\xE9t\xE9"), {0xE9, 't', 0xE9}},
      {TLabel(u"\u20AC\u4E2D"), {0x20AC, 0x4E2D}},
  };
  for (const Case& k : cases) {
    ProbeControl c;
    c.setCaption(TLabelArg(k.caption));
    int32_t size = 0;
    uint8_t* bytes = c.dialogItemTemplates(&size);
    for (size_t i = 0; i < k.units.size(); ++i) {
      // The caption starts at byte 22, after the two styles (8), position, size and id (10) and
      // the button class (4). A Latin-1 character widens to the same number, 0xE9 to 0x00E9.
      EXPECT_EQ(bytes[22 + 2 * i] | bytes[23 + 2 * i] << 8, k.units[i]) << i;
    }
    QELbase::release(bytes);
  }
}

TEST(ControlTest, EqualIdentityBytesGiveEqualNumbersAndLateDifferencesCount) {
  ProbeControl a, b, c, d;
  // Equal keys leave the caption as the difference between these controls.
  for (ProbeControl* x : {&a, &b, &c, &d}) x->setKey("k");
  b.setCaption("same");
  c.setCaption("same");
  a.computeIdentity(nullptr);
  b.computeIdentity(nullptr);
  c.computeIdentity(nullptr);
  EXPECT_NE(a.identity(), 0u);
  EXPECT_NE(a.identity(), b.identity());
  EXPECT_EQ(b.identity(), c.identity());
  // A parent's number is part of a child's identity.
  ProbeControl child1, child2;
  // The parents must have their numbers by now, since the child's identity is built from the
  // parent's number. The children themselves are alike, so the parent alone makes the difference.
  child1.computeIdentity(&a);
  child2.computeIdentity(&b);
  EXPECT_NE(child1.identity(), child2.identity());
  // Controls that differ only beyond the first 2048 bytes are different.
  std::string longCaption(3000, 'x');
  ProbeControl e, f;
  e.setCaption(TLabel(longCaption.c_str()));
  // Changes the last of the 3000 characters, so the two captions agree up to there.
  longCaption.back() = 'y';
  f.setCaption(TLabel(longCaption.c_str()));
  e.computeIdentity(nullptr);
  f.computeIdentity(nullptr);
  EXPECT_NE(e.identity(), f.identity());
}

// Identity bytes of every length around the point where they leave the
// stack for the heap, some crossing it inside one piece: equal captions give
// equal numbers, and a difference in the key before the long caption or in
// the caption's last byte counts.
TEST(ControlTest, IdentitiesOfEveryLengthKeepAllTheirBytes) {
  for (size_t length = 200; length < 300; ++length) {
    const std::string caption(length, 'c');
    std::string late = caption;
    late.back() = 'd';
    ProbeControl first, same, lateOther, earlyOther;
    // The first two rows are equal. The third differs in the last byte of the caption and the
    // fourth in the key, so a loss of bytes on either side of the move to the heap shows up as
    // equal numbers.
    const std::tuple<ProbeControl*, const char*, const std::string*> controls[] = {
        {&first, "k", &caption}, {&same, "k", &caption}, {&lateOther, "k", &late}, {&earlyOther, "j", &caption}};
    for (const auto& [control, key, text] : controls) {
      control->setKey(key);
      control->setCaption(TLabel(text->c_str()));
      control->computeIdentity(nullptr);
    }
    EXPECT_EQ(first.identity(), same.identity()) << length;
    EXPECT_NE(first.identity(), lateOther.identity()) << length;
    EXPECT_NE(first.identity(), earlyOther.identity()) << length;
  }
}

TEST(ControlTest, IdentityNumberBeforeStartUpMakesTheRegistry) {
  // Puts the registry in its state before start-up; the first request for a number then has to
  // create it.
  ControlContainer::initIdentityRegistry(false);
  const QELbase::IdString id("abc", 3);
  const uint32_t first = ControlContainer::identityNumber(id);
  EXPECT_NE(first, 0u);
  EXPECT_EQ(ControlContainer::identityNumber(id), first);
  const QELbase::IdString other("abd", 3);
  // New identities get consecutive numbers, and one already known keeps its own.
  EXPECT_EQ(ControlContainer::identityNumber(other), first + 1);
  ControlContainer::initIdentityRegistry(true);
  // Starting up after the registry was made on demand must keep the numbers already given out.
  EXPECT_EQ(ControlContainer::identityNumber(id), first);
}

TEST(ControlTest, OnlyTheLibrarysLiveControlsAreControls) {
  auto* c = QEL_NEW ProbeControl();
  PrimParam<int> value;
  EXPECT_EQ(Control::fromParam(c), c);
  EXPECT_FALSE(Control::isControl(&value));
  EXPECT_FALSE(Control::isControl(nullptr));
  const QELapi::Param* face = c;
  QELbase::destroy(c);
  // The object is gone, so the answer must come from its address alone, without reading through
  // the pointer.
  EXPECT_FALSE(Control::isControl(face));
}

// Controls stay known while others come and go in any order, however
// their addresses fall in the table; each one gone is no control any more.
TEST(ControlTest, LiveControlsStayKnownWhileOthersComeAndGo) {
  constexpr size_t kCount = 300;
  struct Order {
    const char* name;
    size_t (*at)(size_t i);
  };
  // Each order must visit every index once. Steps of 7 do so because 7 and 300 share no factor.
  // From the middle out the sequence runs 150, 149, 151, 148 and ends at 0.
  const Order orders[] = {
      {"first made first", [](size_t i) { return i; }},
      {"last made first", [](size_t i) { return kCount - 1 - i; }},
      {"every seventh", [](size_t i) { return i * 7 % kCount; }},
      {"from the middle out", [](size_t i) { return i % 2 ? kCount / 2 - 1 - i / 2 : kCount / 2 + i / 2; }},
  };
  for (const Order& order : orders) {
    SCOPED_TRACE(order.name);
    std::vector<ProbeControl*> controls(kCount);
    for (ProbeControl*& c : controls) c = QEL_NEW ProbeControl();
    // A control made while others go takes a slot among theirs.
    ProbeControl* late = nullptr;
    for (size_t i = 0; i < kCount; ++i) {
      ProbeControl*& gone = controls[order.at(i)];
      // Stops the test if an order names an index twice.
      ASSERT_NE(gone, nullptr);
      const QELapi::Param* face = gone;
      QELbase::destroy(gone);
      gone = nullptr;
      // Made after 101 of the 300 are gone, while the others are still known.
      if (i == kCount / 3) late = QEL_NEW ProbeControl();
      // The new control may be given the address just freed, and that address then rightly counts
      // as a control again.
      if (face != late) {
        EXPECT_FALSE(Control::isControl(face));
      }
      // Checks all the remaining controls after each removal, so a lookup broken by one removal is
      // caught at that step.
      for (const ProbeControl* c : controls) {
        if (c) {
          ASSERT_EQ(Control::fromParam(c), c);
        }
      }
      if (late) {
        ASSERT_EQ(Control::fromParam(late), late);
      }
    }
    QELbase::destroy(late);
  }
}

TEST(ControlTest, SlotsStandInTheirDocumentedOrder) {
  using qeltest::slotOf;
  // A slot is a method's place in the virtual table. Code built against these classes calls by
  // that place, so adding, removing or moving a virtual method ahead of others shifts them and
  // breaks such callers.
  EXPECT_EQ(slotOf(&Control::cloneControl), 9);
  EXPECT_EQ(slotOf(&Control::writeIdentity), 10);
  EXPECT_EQ(slotOf(&Control::isShown), 11);
  EXPECT_EQ(slotOf(&Control::registerIn), 12);
  EXPECT_EQ(slotOf(&Control::readParamList), 13);
  EXPECT_EQ(slotOf(&Control::getWindow), 14);
  EXPECT_EQ(slotOf(&Control::collectControlsSecond), 17);
  EXPECT_EQ(slotOf(&Control::setId), 19);
  EXPECT_EQ(slotOf(&Control::getCaption), 20);
  EXPECT_EQ(slotOf(&Control::isEnabledSecond), 24);
  EXPECT_EQ(slotOf(&Control::setKey), 28);
  EXPECT_EQ(slotOf(&Control::getValue), 30);
  EXPECT_EQ(slotOf(&Control::setValueIfEnabled), 33);
  EXPECT_EQ(slotOf(&Control::getHeight), 36);
  EXPECT_EQ(slotOf(&Control::getItemCount), 43);
  EXPECT_EQ(slotOf(&Control::dialogItemTemplates), 47);
  EXPECT_EQ(slotOf(&Control::getClassName), 50);
  EXPECT_EQ(slotOf(&Control::dispatch), 53);
  EXPECT_EQ(slotOf(&Control::handleMessage), 55);
  EXPECT_EQ(slotOf(&Control::createEffect), 57);

  // The host interface is a base with a table of its own, so its slots start again at 0.
  EXPECT_EQ(slotOf(&QELcon::BaseControl::destroy), 0);
  EXPECT_EQ(slotOf(&QELcon::BaseControl::getCaption), 1);
  EXPECT_EQ(slotOf(&QELcon::BaseControl::getType), 2);
  EXPECT_EQ(slotOf(&QELcon::BaseControl::getUserData), 4);
  EXPECT_EQ(slotOf(&QELcon::BaseControl::getKey), 6);
  EXPECT_EQ(slotOf(&QELcon::BaseControl::setCallback), 8);
  EXPECT_EQ(slotOf(&QELcon::Callback::notify), 1);
  EXPECT_EQ(slotOf(&QELapi::ClientInstance::getName), 2);
  EXPECT_EQ(slotOf(&QELapi::ClientInstance::getTime), 4);
  EXPECT_EQ(slotOf(&QELapi::ClientInstance::parametersChanged), 6);
  EXPECT_EQ(slotOf(&QELapi::ClientInstance::setSelected), 7);

  EXPECT_EQ(slotOf(&ControlContainer::changeBracket), 9);
  EXPECT_EQ(slotOf(&ControlContainer::isShared), 15);
  EXPECT_EQ(slotOf(&MultiEffect::setEffect), 9);
  EXPECT_EQ(slotOf(&MultiEffect::test), 13);
  // Both kinds of effect add their own method right after test, the shared slot 13, so 14 means a
  // different method in each.
  EXPECT_EQ(slotOf(&ConditionalMultiEffect::setCondition), 14);
  EXPECT_EQ(slotOf(&RangeMultiEffect::setRange), 14);
}

// The host face answers from the control; a host listener sees that face.
TEST(ControlTest, HostFaceAnswersFromTheControl) {
  ProbeControl c;
  c.setKey("k");
  c.setCaption("cap");
  QELcon::BaseControl& host = c;
  // Compares pointers: the host gets the control's own label and not a copy.
  EXPECT_EQ(host.getCaption(), c.getCaption());
  EXPECT_EQ(host.getKey(), c.getKey());
  host.setUserData(12);
  EXPECT_EQ(host.getUserData(), 12u);
  c.setEnabled(false);
  EXPECT_FALSE(host.isEnabled());
  // The host face can lie at another address than the control itself, so listeners must be given
  // this pointer and not a cast of the raw address.
  EXPECT_EQ(c.hostControl(), &host);
}

}  // namespace
