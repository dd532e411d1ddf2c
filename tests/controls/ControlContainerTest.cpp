/*
 * Builds small containers of probe controls and checks how ControlContainer merges, finds,
 * reports, stores and reads them. addFrom(source, true) raises the source count and the count of
 * each matching entry; the same call with false takes both back. An entry is shared, and its
 * control shown, while its count equals the source count, so the tests look at the two together. A
 * change goes from the control to the container's owner and then to its client, or to the mass
 * edit client registered for that client. Reads by type code need the probe factory, which the
 * fixture registers around each test.
 */
#include "controls/ControlContainer.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <string>
#include <utility>

#include "base/BinaryIO.h"
#include "base/PrimParam.h"
#include "base/Types.h"
#include "controls/Control.h"
#include "paramtree/HashedParamList.h"
#include "tests/TestSupport.h"
#include "tests/controls/ControlTestSupport.h"

namespace {

using qeltest::LoadedContainer;
using qeltest::newProbe;
using qeltest::ProbeControl;

// Makes a probe for its one code and answers null for any other, so a stored code such as 9999
// finds no class here.
QELapi::Param* probeFactory(int32_t code) {
  return code == int32_t(ProbeControl::kTypeCode) ? QEL_NEW ProbeControl() : nullptr;
}

class ControlContainerTest : public ::testing::Test {
 protected:
  void SetUp() override { QELbase::Types::registerFactory(&probeFactory, true); }
  // The registration outlasts a single test unless it is taken back with the same function
  // pointer. This runs after the body's own containers and probes are gone.
  void TearDown() override { QELbase::Types::registerFactory(&probeFactory, false); }
};

// Returns the first entry with the key, or null when there is none. Two identities of one key have
// an entry each, so this suits only keys that are unique in the container. The entry stays the
// container's.
const ControlContainer::Entry* entryOf(const ControlContainer& c, const char* key) {
  for (const ControlContainer::Entry* e : c.orderedEntries()) {
    if (e->control->keyLabel() == TLabelArg(key)) return e;
  }
  return nullptr;
}

// The array of controls is the caller's to release. Only its length matters here, and the call has
// written that to n before the array is given back.
int32_t sharedCount(const ControlContainer& c) {
  int32_t n = 0;
  QELbase::release(c.sharedControls(&n));
  return n;
}

TEST_F(ControlContainerTest, MergedInstancesShareWhatEveryOneHolds) {
  LoadedContainer a({newProbe("x"), newProbe("y"), newProbe("onlyA")});
  LoadedContainer b({newProbe("x"), newProbe("y")});
  ControlContainer merged;
  merged.addFrom(a.container, true);
  merged.addFrom(b.container, true);
  EXPECT_EQ(merged.sourceCount(), 2);
  // With two sources in, x was found in both and counts 2, while onlyA counts 1 of 2 and is
  // neither shared nor shown. The two shared controls are x and y.
  EXPECT_EQ(entryOf(merged, "x")->count, 2u);
  EXPECT_EQ(entryOf(merged, "onlyA")->count, 1u);
  EXPECT_EQ(sharedCount(merged), 2);
  Control* onlyA = entryOf(merged, "onlyA")->control;
  EXPECT_FALSE(merged.isShared(onlyA));
  EXPECT_FALSE(onlyA->isShown());
  EXPECT_TRUE(merged.findByKey("x")->isShown());
  // The merged entries are the container's own copies.
  EXPECT_NE(merged.findByKey("x"), a.container.findByKey("x"));
  EXPECT_EQ(merged.findByKey("x")->container(), &merged);
}

TEST_F(ControlContainerTest, SameKeyWithAnotherIdentityIsNotUnique) {
  LoadedContainer a({newProbe("k", "one")});
  LoadedContainer b({newProbe("k", "two")});
  ControlContainer merged;
  merged.addFrom(a.container, true);
  merged.addFrom(b.container, true);
  // The caption is part of the identity, so "one" and "two" give two entries under k, each held by
  // one source of two. A lookup by such a key answers null instead of picking one of them.
  EXPECT_EQ(merged.findByKey("k"), nullptr);
  EXPECT_EQ(merged.entryCount(), 2);
  for (const ControlContainer::Entry* e : merged.orderedEntries()) EXPECT_FALSE(e->control->isShown());
  int32_t n = 0;
  const TLabel** names = merged.getNonUniqueNames(&n);
  ASSERT_EQ(n, 1);
  EXPECT_EQ(*names[0], TLabelArg("k"));
  QELbase::release(names);
  // With no control shared the result is null and the count 0, so there is no array to release,
  // unlike the names above.
  Control** all = merged.allControls(&n);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(all, nullptr);
}

TEST_F(ControlContainerTest, MergedFlagsAreTheConjunctionOfTheSources) {
  ProbeControl* hidden = newProbe("v");
  ProbeControl* disabled = newProbe("e");
  LoadedContainer a({newProbe("v"), newProbe("e")});
  LoadedContainer b({hidden, disabled});
  // Flags are not part of the identity, so the controls still match.
  b.get("v")->setVisible(false);
  b.get("e")->setEnabled(false);
  ControlContainer merged;
  merged.addFrom(a.container, true);
  merged.addFrom(b.container, true);
  // A merged flag holds only if it holds in every source: v is visible in a but hidden in b, hence
  // hidden. Each flag is joined on its own, as e loses enabled and keeps visible.
  EXPECT_FALSE(merged.findByKey("v")->isVisible());
  EXPECT_FALSE(merged.findByKey("e")->isEnabled());
  EXPECT_TRUE(merged.findByKey("e")->isVisible());
}

TEST_F(ControlContainerTest, RemovingASourceDeletesAnEntryOnlyAtZero) {
  LoadedContainer a({newProbe("x"), newProbe("onlyA")});
  LoadedContainer b({newProbe("x")});
  ControlContainer merged;
  merged.addFrom(a.container, true);
  merged.addFrom(b.container, true);
  Control* x = merged.findByKey("x");
  // Gives x two ids, its own and one registered beside it, so that the later removal has to clear
  // both. An id left in the index would lead to a deleted control.
  x->setId(1150);
  merged.registerId(1151, x);
  // Takes back what a brought: onlyA falls from 1 to 0 and is deleted, x falls from 2 to 1 and
  // keeps the same control object. The pointer x is therefore good until b leaves as well.
  merged.addFrom(a.container, false);
  EXPECT_EQ(merged.sourceCount(), 1);
  EXPECT_EQ(merged.findByKey("onlyA"), nullptr);
  EXPECT_EQ(merged.findByKey("x"), x);
  EXPECT_EQ(entryOf(merged, "x")->count, 1u);
  merged.addFrom(b.container, false);
  EXPECT_EQ(merged.entryCount(), 0);
  // No id hands out the deleted control.
  EXPECT_EQ(merged.findById(1150), nullptr);
  EXPECT_EQ(merged.findById(1151), nullptr);
}

// Both identities of a key are indexed, so removing the source of the first
// one removes it even after a second identity came.
TEST_F(ControlContainerTest, FirstEntryOfAKeyLeavesWithItsSource) {
  LoadedContainer a({newProbe("k", "one")});
  LoadedContainer b({newProbe("k", "two")});
  ControlContainer merged;
  merged.addFrom(a.container, true);
  merged.addFrom(b.container, true);
  // The entry with caption "one" falls to 0 and goes. One identity is left under k, counted once
  // for the one remaining source, so the key can be looked up again and its control is shown.
  merged.addFrom(a.container, false);
  ASSERT_NE(merged.findByKey("k"), nullptr);
  EXPECT_EQ(*merged.findByKey("k")->getCaption(), TLabelArg("two"));
  int32_t n = 0;
  EXPECT_EQ(merged.getNonUniqueNames(&n), nullptr);
  EXPECT_EQ(n, 0);
  EXPECT_TRUE(merged.findByKey("k")->isShown());
}

// A caption too long for a stored string leaves the identity uncomputed
// (0). Such a control is told apart within its own key like any other and
// never lands in the entry of another key that has no identity either.
TEST_F(ControlContainerTest, AControlWithoutIdentityMatchesOnlyItsOwnKey) {
  const std::string tooLong(QELbase::kMaxStoredStringLength + 1, 'x');
  ControlContainer container;
  // registerIn may answer with a control the container already had and then sets shared. The tests
  // go on with the control it returns and never with the new probe.
  const auto add = [&](const char* key, const char* caption) {
    bool shared = false;
    Control* held = newProbe(key, caption)->registerIn(&container, nullptr, true, true, &shared);
    return std::pair{held, shared};
  };
  const auto [a, aShared] = add("A", tooLong.c_str());
  ASSERT_EQ(a->identity(), 0u);
  EXPECT_FALSE(aShared);
  add("B", "one");
  add("B", "two");
  const auto [b, bShared] = add("B", tooLong.c_str());
  EXPECT_FALSE(bShared);
  EXPECT_NE(b, a);
  EXPECT_EQ(b->keyLabel(), TLabelArg("B"));
  // One entry for A and three for B: captions "one", "two" and the overlong one. The repeat below
  // raises the last one's count to 2 and adds no entry.
  EXPECT_EQ(container.entryCount(), 4);
  EXPECT_EQ(container.entryOf(a)->count, 1u);
  const auto [again, againShared] = add("B", tooLong.c_str());
  EXPECT_TRUE(againShared);
  EXPECT_EQ(again, b);
  EXPECT_EQ(container.entryOf(b)->count, 2u);
  EXPECT_EQ(container.entryCount(), 4);
}

// The published key rule is the one the key index applies: a lookup finds
// a registered key exactly when sameKey says the two keys match, in either
// encoding, and a prefix, a longer text or a change of case never does.
TEST_F(ControlContainerTest, SameKeyIsTheRuleLookupsFollow) {
  struct Case {
    TLabel registered;
    TLabel asked;
    bool found;
  };
  // A narrow byte matches the UTF-16 unit of the same value, so E9 matches U+00E9. U+0100 has a
  // low byte of 0: cut to eight bits it would look like the end of the text, and the longer key
  // would pass for "Height". The last row keeps an empty label apart from a default-made one.
  const Case cases[] = {
      {TLabel("Height"), TLabel("Height"), true},
      {TLabel(u"Height"), TLabel("Height"), true},
      {TLabel("Height"), TLabel(u"Height"), true},
      {TLabel(u"H\u00e9ight"), TLabel("H\xe9ight"), true},
      {TLabel("Height"), TLabel("Heigh"), false},
      {TLabel("Height"), TLabel("Heights"), false},
      {TLabel("Height"), TLabel("height"), false},
      {TLabel(u"Height\u0100"), TLabel("Height"), false},
      {TLabel(""), TLabel(""), true},
      {TLabel(""), TLabel(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(qeltest::text(c.registered) + " / " + qeltest::text(c.asked));
    EXPECT_EQ(ControlContainer::sameKey(c.asked, c.registered), c.found);
    EXPECT_EQ(ControlContainer::sameKey(c.registered, c.asked), c.found);
    ControlContainer container;
    ProbeControl* probe = newProbe("");
    // The key has to be in place before registerIn, which files the control under the key it has
    // at that moment.
    probe->setKey(TLabelArg(c.registered));
    bool shared = false;
    Control* held = probe->registerIn(&container, nullptr, true, true, &shared);
    EXPECT_EQ(container.findByKey(TLabelArg(c.asked)), c.found ? held : nullptr);
  }
}

TEST_F(ControlContainerTest, ClearTellsAttachedDialogsAndKeepsClientAndOwner) {
  struct Dialog final : QELcontrols::AttachedDialog {
    int drops = 0;
    void dropControls() override { ++drops; }
  } dialog;
  std::vector<std::string> log;
  qeltest::RecordingClient client(&log);
  LoadedContainer a({newProbe("x")});
  a.container.setClient(&client);
  a.container.attachDialog(true, &dialog);
  // Attaching the same dialog again has no further effect: the clear below calls dropControls
  // once, and a single detach is enough to stop later calls.
  a.container.attachDialog(true, &dialog);
  a.container.clear();
  EXPECT_EQ(dialog.drops, 1);
  EXPECT_EQ(a.container.entryCount(), 0);
  EXPECT_EQ(a.container.sourceCount(), 0);
  EXPECT_EQ(a.container.client(), &client);
  a.container.attachDialog(false, &dialog);
  a.container.clear();
  EXPECT_EQ(dialog.drops, 1);
}

// One control "x" in a container whose owner and client write to the log.
struct Watched : LoadedContainer {
  Watched() : LoadedContainer({newProbe("x")}) {
    container.setClient(&client);
    container.setOwner(&owner);
  }
  // Declared ahead of client and owner because both take its address. Members are built in the
  // order of declaration and destroyed in reverse, so the log is there for as long as they are.
  std::vector<std::string> log;
  qeltest::RecordingClient client{&log};
  qeltest::RecordingOwner owner{&log};
};

TEST_F(ControlContainerTest, LoweredNotificationsDropTheChanges) {
  Watched a;
  // Lowering silences the client alone; the owner still gets its line. The change made meanwhile
  // is not delivered later: after raising, only the second change produces "changed x".
  a.container.enableNotifications(false);
  const PrimParam<int> one(1), two(2);
  a.get("x")->setValueIfEnabled(&one);
  EXPECT_EQ(a.log, std::vector<std::string>{"owner x"});
  a.container.enableNotifications(true);
  a.get("x")->setValueIfEnabled(&two);
  EXPECT_EQ(a.log, (std::vector<std::string>{"owner x", "owner x", "changed x"}));
}

// Inside a bracket of another kind the value change is neither the owner's
// nor the client's business; the whole operation closes once.
TEST_F(ControlContainerTest, BracketsOfAnotherKindHideTheValueChange) {
  Watched a;
  ProbeControl* x = a.get("x");
  const PrimParam<int> one(1);
  x->reportChange(true, kChangeRandomPick);
  x->setValueIfEnabled(&one);
  // The close names the same kind as the opening. Neither the value set inside the bracket nor the
  // close itself writes a line, as the next check shows.
  x->reportChange(false, kChangeRandomPick);
  EXPECT_TRUE(a.log.empty());
  x->setValueIfEnabled(&one);
  const PrimParam<int> two(2);
  x->setValueIfEnabled(&two);
  // Only the last line is checked, so the test takes no stand on what setting 1 a second time
  // writes.
  EXPECT_EQ(a.log.back(), "changed x");
}

class MassEdit final : public QELcontrols::MassEditClient {
 public:
  void applyControlChange(Control* control, int32_t zero, uint32_t kind, va_list extra) override {
    std::string line = "apply " + std::to_string(zero) + " " + std::to_string(kind);
    // Only this kind brings extra arguments, two doubles with the low end first. Reading a
    // variadic argument that was not passed is undefined behaviour, so other kinds must stay out
    // of this branch.
    if (kind == kChangeRandomRange) {
      const double low = va_arg(extra, double);
      const double high = va_arg(extra, double);
      line += " " + std::to_string(int(low)) + ".." + std::to_string(int(high));
    }
    line += control ? " control" : "";
    calls.push_back(line);
  }
  std::vector<std::string> calls;
};

TEST_F(ControlContainerTest, MassEditClientsApplyEveryClosedBracket) {
  std::vector<std::string> log;
  qeltest::RecordingClient client(&log);
  MassEdit massEdit;
  QELcontrols::registerMassEditClient(&client, &massEdit, true);
  LoadedContainer a({newProbe("x")});
  a.container.setClient(&client);
  ProbeControl* x = a.get("x");
  // The ends are written as 1.0 and 5.0 because variadic arguments are not converted to the type
  // the receiver reads: a plain 1 would travel as an int and be taken for a double.
  x->reportChange(true, kChangeRandomRange, 1.0, 5.0);
  x->reportChange(false, kChangeRandomRange, 1.0, 5.0);
  const PrimParam<int> one(1);
  x->setValueIfEnabled(&one);
  // One line for each closed bracket and none for an opening: kind 3 is the random range with its
  // ends, kind 1 the value change. The plain client stays silent while a mass edit client is
  // registered for it.
  EXPECT_EQ(massEdit.calls, (std::vector<std::string>{"apply 0 3 1..5 control", "apply 0 1 control"}));
  EXPECT_TRUE(log.empty());
  // Once the registration is taken back, the same client in the same container gets its own calls
  // again.
  QELcontrols::registerMassEditClient(&client, &massEdit, false);
  const PrimParam<int> two(2);
  x->setValueIfEnabled(&two);
  EXPECT_EQ(log, std::vector<std::string>{"changed x"});
}

// Binary form.

std::vector<uint8_t> u32(uint32_t v) {
  return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}

TEST_F(ControlContainerTest, BinaryFormRoundTripsAndCountsAsOneSource) {
  LoadedContainer a({newProbe("x", "X"), newProbe("y", "Y")});
  const std::vector<uint8_t> form = qeltest::written(a.container);
  // The form opens with the count, 2, followed by the first control's type code, 37, each in four
  // bytes with the lowest first.
  EXPECT_EQ(std::vector<uint8_t>(form.begin(), form.begin() + 8),
            (std::vector<uint8_t>{2, 0, 0, 0, 37, 0, 0, 0}));
  auto in = qeltest::streamOf(form);
  ControlContainer back;
  EXPECT_EQ(back.fromStream(in, 0, ControlContainer::kTypeCode), int32_t(form.size()));
  // The read counts as one source and each entry as held once, so both controls are shared
  // straight after it.
  EXPECT_EQ(back.sourceCount(), 1);
  EXPECT_EQ(sharedCount(back), 2);
  EXPECT_EQ(qeltest::written(back), form);
  ControlContainer empty;
  EXPECT_EQ(qeltest::written(empty), u32(0));
}

TEST_F(ControlContainerTest, OlderPlainListsOfControlsConvert) {
  HashedParamList list;
  list.add("x", newProbe("x"), false);
  list.add("n", QEL_NEW PrimParam<int>(4), false);
  const std::vector<uint8_t> form = qeltest::written(list);
  auto in = qeltest::streamOf(form);
  ControlContainer back;
  // Code 12 says that the bytes are a plain list and not a container's own form. The whole list is
  // consumed, yet only x becomes an entry: the integer n is read past.
  EXPECT_EQ(back.fromStream(in, 0, 12), int32_t(form.size()));
  EXPECT_EQ(back.entryCount(), 1);
  EXPECT_NE(back.findByKey("x"), nullptr);
}

TEST_F(ControlContainerTest, HostileBinaryFormsGiveStreamCodes) {
  const std::vector<uint8_t> control = qeltest::written(*QELbase::Owned<ProbeControl>(newProbe("x")));
  auto join = [](std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int32_t code;
    int32_t entries;
  };
  // A count of FFFFFFFF is -1 as a signed number and reads as an empty container: the result is
  // the four bytes taken and no error. The 24 zero bytes leave something to read after the code,
  // so the refusal rests on the code and not on a lack of bytes. In the last row the second
  // control lacks its final byte, and the first, already read, remains as the one entry.
  const Case cases[] = {
      {"empty", {}, kStreamBeyondLimit, 0},
      {"negative count", u32(0xFFFFFFFF), 4, 0},
      {"count beyond the bytes", join({u32(1000), u32(37), control}), kStreamBeyondLimit, 0},
      {"a value, not a control", join({u32(1), u32(6), std::vector<uint8_t>(24, 0)}), kStreamNoClass, 0},
      {"a creation-only code", join({u32(1), u32(59), std::vector<uint8_t>(24, 0)}), kStreamInvalid, 0},
      {"a code without a class", join({u32(1), u32(9999), std::vector<uint8_t>(24, 0)}), kStreamNoClass, 0},
      {"second control cut short",
       join({u32(2), u32(37), control, u32(37), std::vector<uint8_t>(control.begin(), control.end() - 1)}),
       kStreamBeyondLimit, 1},
  };
  for (const Case& k : cases) {
    auto in = qeltest::streamOf(k.bytes);
    ControlContainer c;
    EXPECT_EQ(c.fromStream(in, 0, ControlContainer::kTypeCode), k.code) << k.name;
    EXPECT_EQ(c.entryCount(), k.entries) << k.name;
  }
}

TEST_F(ControlContainerTest, EveryTruncationIsRefused) {
  LoadedContainer a({newProbe("x", "X"), newProbe("y", "Y")});
  const std::vector<uint8_t> form = qeltest::written(a.container);
  // This includes the cut right after the first control, where the bytes so far are in order and
  // only the count of 2 tells that more is due.
  for (size_t n = 0; n < form.size(); ++n) {
    auto in = qeltest::streamOf(std::vector<uint8_t>(form.begin(), form.begin() + long(n)));
    ControlContainer c;
    EXPECT_LT(c.fromStream(in, 0, ControlContainer::kTypeCode), 0) << n;
  }
}

TEST_F(ControlContainerTest, DescriptionsMakeControlsOfTheirTypes) {
  HashedParamList descriptions;
  auto* good = QEL_NEW HashedParamList();
  good->add("type", QEL_NEW TLabel("checkbox"), false);
  good->add("caption", QEL_NEW TLabel("Shown"), false);
  good->add("enabled", QEL_NEW PrimParam<bool>(true), false);
  descriptions.add("box", good, false);
  auto* untyped = QEL_NEW HashedParamList();
  descriptions.add("untyped", untyped, false);
  auto* notAControl = QEL_NEW HashedParamList();
  notAControl->add("type", QEL_NEW TLabel("int"), false);
  descriptions.add("value", notAControl, false);
  descriptions.add("plain", QEL_NEW PrimParam<int>(1), false);
  ControlContainer c;
  // One of the four descriptions becomes a control. The empty list names no type, "int" is not a
  // control type, and "plain" is a number instead of a list; these are passed over without
  // stopping the others.
  c.addFromDescriptions(descriptions, true);
  EXPECT_EQ(c.entryCount(), 1);
  // The description's name in the outer list becomes the control's key, as the inner list gives
  // none.
  Control* box = c.findByKey("box");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(*box->getCaption(), TLabelArg("Shown"));
  EXPECT_TRUE(box->isEnabled());
  EXPECT_TRUE(box->isShown());
}

// Every allocation of a read, a write and a copy fails in turn: the slot
// reports failure and the container stays destroyable.
TEST_F(ControlContainerTest, FailedAllocationsLeaveContainersDestroyable) {
  LoadedContainer a({newProbe("x", "X"), newProbe("y", "Y")});
  const std::vector<uint8_t> form = qeltest::written(a.container);
  EXPECT_TRUE(qeltest::sweepAllocations([&](auto arm) {
    auto in = qeltest::streamOf(form);
    std::stringstream out(std::ios::in | std::ios::out | std::ios::binary);
    QELbase::Owned<ControlContainer> c(QEL_NEW ControlContainer());
    // Armed after the stream and the container exist, so the failures hit the read, the clone and
    // the write alone. The later steps run even after a failed read and so meet a half-filled
    // container.
    arm();
    const int32_t r = c->fromStream(in, 0, ControlContainer::kTypeCode);
    QELbase::Owned<QELapi::Param> copy(c->clone());
    const int32_t w = c->toStream(out, 0);
    // Both calls return a byte count, so w == r demands that the write gives back exactly as much
    // as the read took.
    return r == int32_t(form.size()) && copy && w == r;
  }));
}

}  // namespace
