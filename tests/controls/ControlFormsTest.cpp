/*
 * Takes a control through its three outer forms, the text read by a creator, the description list
 * and the binary stream, and checks both good input and refusals. The fixture registers a factory
 * so that a creator can make probe controls from text, and it keeps the reports in a log. Round
 * trips write a control, read the result into a new one and compare what that writes. The last
 * tests cut a stored control short at each length and make allocations fail while forms are read
 * and written.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "base/BinaryIO.h"
#include "base/Creator.h"
#include "base/PrimParam.h"
#include "base/Types.h"
#include "controls/Control.h"
#include "controls/MultiEffect.h"
#include "paramtree/HashedParamList.h"
#include "tests/TestSupport.h"
#include "tests/controls/ControlTestSupport.h"

namespace {

using qeltest::ProbeControl;

// Answers for the probe's code and gives null for other codes, so it makes no objects of foreign
// types.
QELapi::Param* probeFactory(int32_t code) {
  return code == int32_t(ProbeControl::kTypeCode) ? QEL_NEW ProbeControl() : nullptr;
}

class ControlFormsTest : public ::testing::Test {
 protected:
  // The registration is global, so TearDown must take it back; otherwise the factory would still
  // answer in tests outside this fixture.
  void SetUp() override { QELbase::Types::registerFactory(&probeFactory, true); }
  void TearDown() override { QELbase::Types::registerFactory(&probeFactory, false); }

  // The control that the creator reads under the name "key" ("checkbox" is
  // the probe's code here), or null; the reports land in log.
  QELbase::Owned<ProbeControl> read(const std::string& text) {
    QELbase::Creator creator;
    creator.setInputText(text.c_str());
    creator.setLogStream(&log);
    return QELbase::Owned<ProbeControl>(static_cast<ProbeControl*>(creator.create("key", "checkbox")));
  }

  std::ostringstream log;
};

// Writes at indent level 1, which is why the expected texts have three spaces before the brackets
// and six before the entries.
std::string textOf(const Control& c) {
  std::ostringstream out;
  c.writeText(out, 1, nullptr);
  return out.str();
}

TEST_F(ControlFormsTest, TextFormsReadOrFailWithTheirReports) {
  // The two counts are compared after a successful read, the report after a failed one.
  struct Case {
    const char* text;
    bool ok;
    const char* report;  // part of the log, when the read fails
    int names;
    int effects;
  };
  // An effect is a condition, a quoted target and a typed value, with nothing between one effect
  // and the next: 1 "t" int 5 2 "u" string "x" counts as two. NULL may stand for the condition and
  // for the value, and such an entry still counts as one effect.
  const Case cases[] = {
      {R"("Cap" visible enabled <> doesNotAffectOthers)", true, "", 0, 0},
      {R"("Cap" invisible disabled < "t1" > doesNotAffectOthers)", true, "", 1, 0},
      {R"("Cap" visible enabled < "a" "b" > doesNotAffectOthers)", true, "", 2, 0},
      {R"("Cap" visible enabled <  > affectsOthers <>)", true, "", 0, 0},
      {R"("Cap" visible enabled <> affectsOthers < >)", true, "", 0, 0},
      {R"("Cap" visible enabled <> affectsOthers < 1  "t" int 5 >)", true, "", 0, 1},
      {R"("Cap" visible enabled <> affectsOthers < 1  "t" int 5 2  "u" string "x" >)", true, "", 0, 2},
      {R"("Cap" visible enabled <> affectsOthers < NULL  "t" NULL >)", true, "", 0, 1},
      {R"("Cap" visible enabled <> affectsOthers <)", false, "Expected closing '>'", 0, 0},
      {R"("Cap" visible enabled <> affectsOthers < 1  "t" int 5)", false, "Expected closing '>'", 0, 0},
      {R"("Cap" shown enabled <> doesNotAffectOthers)", false, "Expected visible or invisible", 0, 0},
      {R"("Cap" visible on <> doesNotAffectOthers)", false, "Expected enabled or disabled", 0, 0},
      {R"("Cap" visible enabled <> sometimes)", false, "Expected affectsOthers or doesNotAffectOthers", 0, 0},
      {R"("Cap" visible enabled <> affectsOthers x)", false, "Expected <>, but got:", 0, 0},
      {R"("Cap" visible enabled [] doesNotAffectOthers)", false, "Expected <>, but got:", 0, 0},
      {R"("Cap" visible enabled <> affectsOthers < 1  "t" >)", false, "", 0, 0},
      {R"(visible enabled <> doesNotAffectOthers)", false, "Expected quoted string", 0, 0},
  };
  for (const Case& k : cases) {
    // The log belongs to the fixture, so it is emptied here; an earlier row's report could
    // otherwise satisfy the search.
    log.str("");
    auto c = read(k.text);
    EXPECT_EQ(c != nullptr, k.ok) << k.text << "\n" << log.str();
    if (!k.ok) {
      // An empty report is found in whatever was logged, so the row without one checks just that
      // the read fails.
      EXPECT_NE(log.str().find(k.report), std::string::npos) << k.text << "\n" << log.str();
      continue;
    }
    // The expectation above does not stop the test, so a read that failed against its row must not
    // be dereferenced.
    if (!c) continue;
    // The key comes from the name given to the creator; the text form holds the caption but no
    // key.
    EXPECT_EQ(*c->getKey(), TLabelArg("key"));
    EXPECT_EQ(*c->getCaption(), TLabelArg("Cap"));
    EXPECT_EQ(int(c->transformNames().size()), k.names) << k.text;
    EXPECT_EQ(int(c->effects().size()), k.effects) << k.text;
  }
}

TEST_F(ControlFormsTest, ClassWithoutEffectsFailsOnAnEffectList) {
  // The last argument makes a probe that creates no effects, so the well-formed effect list below
  // has nothing to be read into.
  ProbeControl c(6, false, false);
  QELbase::Creator creator;
  creator.setInputText(R"("Cap" visible enabled <> affectsOthers < 1  "t" int 5 >)");
  creator.setLogStream(&log);
  EXPECT_FALSE(c.readText(creator));
  // The read fails without a report, unlike the syntax errors in the table above.
  EXPECT_EQ(log.str(), "");
  qeltest::HostCreator host(true);
  EXPECT_FALSE(c.readText(host));
}

TEST_F(ControlFormsTest, WrittenTextHasTheDocumentedLayout) {
  ProbeControl c;
  c.setCaption("Cap \"q\"");
  // Quotes inside the caption are escaped, lines end in CR LF, and an empty name list is written
  // with two spaces between its brackets.
  EXPECT_EQ(textOf(c), "\"Cap \\\"q\\\"\" visible enabled\r\n   <  > doesNotAffectOthers");
  c.addTransform("one");
  c.setEnabled(false);
  // A single name stays on the line of its brackets; with two names, as below, each gets a line of
  // its own.
  EXPECT_EQ(textOf(c), "\"Cap \\\"q\\\"\" visible disabled\r\n   < \"one\" > doesNotAffectOthers");
  c.addTransform("a\\b");
  ConditionalMultiEffect effect;
  effect.setValueType(6);
  const PrimParam<int> one(1), five(5);
  effect.setCondition(&one, "t", &five);
  c.addEffect(effect);
  // The backslash in a\b is written once, not doubled, although quotes are escaped. The first
  // effect also turns doesNotAffectOthers into affectsOthers with a list.
  EXPECT_EQ(textOf(c),
            "\"Cap \\\"q\\\"\" visible disabled\r\n"
            "   <\r\n"
            "      \"one\"\r\n"
            "      \"a\\b\"\r\n"
            "   >\r\n"
            "   affectsOthers <\r\n"
            "      1  \"t\" int 5\r\n"
            "   >");
}

TEST_F(ControlFormsTest, WrittenTextReadsBackToTheSameText) {
  const char* texts[] = {
      R"("Cap" visible enabled <> doesNotAffectOthers)",
      R"("Cap" invisible disabled < "t1" > affectsOthers < 1  "t" int 5 >)",
      R"("C a p" visible enabled < "a" "b" > affectsOthers < 1  "t" string "myValue" 3  "u" NULL >)",
  };
  for (const char* text : texts) {
    auto first = read(text);
    ASSERT_NE(first, nullptr) << text << log.str();
    const std::string written = textOf(*first);
    auto again = read(written);
    ASSERT_NE(again, nullptr) << written << log.str();
    // The two written forms are compared, not the source text, because writing sets its own
    // spacing and line breaks: <> comes out as <  >.
    EXPECT_EQ(textOf(*again), written);
  }
}

// Description lists: wrong types fall back to the defaults of each key.
TEST_F(ControlFormsTest, DescriptionListFallsBackPerKey) {
  struct Case {
    bool caption, visibleFalse, enabledTrue, enabledAsInt;
    bool wantEnabled, wantVisible;
  };
  // An empty list gives the key as caption, visible and not enabled, although a new control starts
  // enabled. In the last row the integer 1 is no bool, so enabled falls back to false as if the
  // entry were absent.
  const Case cases[] = {
      {false, false, false, false, false, true},
      {true, true, true, false, true, false},
      {true, false, false, true, false, true},
  };
  for (const Case& k : cases) {
    HashedParamList list;
    if (k.caption) list.add("caption", QEL_NEW TLabel("Shown"), false);
    if (k.visibleFalse) list.add("visible", QEL_NEW PrimParam<bool>(false), false);
    if (k.enabledTrue) list.add("enabled", QEL_NEW PrimParam<bool>(true), false);
    if (k.enabledAsInt) list.add("enabled", QEL_NEW PrimParam<int>(1), false);
    ProbeControl c;
    c.setKey("theKey");
    EXPECT_TRUE(c.readParamList(list));
    EXPECT_EQ(*c.getCaption(), TLabelArg(k.caption ? "Shown" : "theKey"));
    EXPECT_EQ(c.isEnabled(), k.wantEnabled);
    EXPECT_EQ(c.isVisible(), k.wantVisible);
  }
}

TEST_F(ControlFormsTest, DescriptionListReadsTransformsAndEffects) {
  HashedParamList list;
  auto* transforms = QEL_NEW HashedParamList();
  transforms->add("a", QEL_NEW TLabel("first"), false);
  // An integer is no transform name, so it is passed over and two names remain.
  transforms->add("b", QEL_NEW PrimParam<int>(3), false);
  transforms->add("c", QEL_NEW TLabel("second"), false);
  list.add("transforms", transforms, false);
  auto* effects = QEL_NEW HashedParamList();
  auto* good = QEL_NEW HashedParamList();
  good->add("condition", QEL_NEW PrimParam<int>(1), false);
  good->add("target", QEL_NEW TLabel("t"), false);
  good->add("effect", QEL_NEW TLabel("enable"), false);
  effects->add("e1", good, false);
  // An entry that is not a list makes no effect, which leaves two effects from three entries.
  effects->add("skipped", QEL_NEW PrimParam<int>(0), false);
  auto* bad = QEL_NEW HashedParamList();
  bad->add("condition", QEL_NEW PrimParam<int>(1), false);
  // The target has to be a label; the integer makes this effect fail.
  bad->add("target", QEL_NEW PrimParam<int>(1), false);
  effects->add("e2", bad, false);
  list.add("effects", effects, false);
  ProbeControl c;
  EXPECT_FALSE(c.readParamList(list));  // the second effect failed, and is kept
  ASSERT_EQ(c.transformNames().size(), 2u);
  EXPECT_EQ(c.transformNames()[1], TLabelArg("second"));
  ASSERT_EQ(c.effects().size(), 2u);
  EXPECT_EQ(c.effects()[0]->targetKey(), TLabelArg("t"));
}

// The stored form is a 4-byte length, low byte first, and the characters without a terminator:
// "Cap" becomes 3 0 0 0 C a p. Just the lowest length byte is filled, so the text may have at most
// 255 characters.
std::vector<uint8_t> storedLabel(const std::string& text) {
  std::vector<uint8_t> out = {uint8_t(text.size()), 0, 0, 0};
  out.insert(out.end(), text.begin(), text.end());
  return out;
}

std::vector<uint8_t> concat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The base part written from its byte table.
TEST_F(ControlFormsTest, BinaryFormHasTheDocumentedBytesAndReadsBack) {
  ProbeControl c;
  c.setCaption("Cap");
  c.setKey("k");
  c.setVisible(false);
  // The caption takes 4 + 3 bytes and the key 4 + 1. The other 10 are two flag bytes and two
  // 4-byte counts, both 0 here.
  EXPECT_EQ(c.size(), 7 + 5 + 10);
  c.addTransform("tr");
  RangeMultiEffect range;
  range.setValueType(6);
  const PrimParam<int> lo(0), hi(10);
  range.setRange(&lo, &hi, "t", nullptr);
  ProbeControl withRange(6, true);
  // The flags are enabled, then visible, so a shown control made invisible gives 1, 0. After them
  // come one name and an effect count of 0.
  const std::vector<uint8_t> golden =
      concat({storedLabel("Cap"), storedLabel("k"), {1, 0}, {1, 0, 0, 0}, storedLabel("tr"), {0, 0, 0, 0}});
  EXPECT_EQ(qeltest::written(c), golden);
  auto in = qeltest::streamOf(golden);
  ProbeControl back;
  // Reading returns the number of bytes used, so equality with the size shows that nothing is left
  // over.
  EXPECT_EQ(back.fromStream(in, 0, ProbeControl::kTypeCode), int32_t(golden.size()));
  EXPECT_EQ(qeltest::written(back), golden);
  EXPECT_FALSE(back.isVisible());
  EXPECT_TRUE(back.isEnabled());

  withRange.addEffect(range);
  const std::vector<uint8_t> form = qeltest::written(withRange);
  auto in2 = qeltest::streamOf(form);
  // Built with the same arguments as the writer, so that it takes up the range effect the form
  // holds.
  ProbeControl back2(6, true);
  EXPECT_EQ(back2.fromStream(in2, 0, ProbeControl::kTypeCode), int32_t(form.size()));
  EXPECT_EQ(qeltest::written(back2), form);
}

// Hostile base parts: each row is built byte by byte with the code it gives.
TEST_F(ControlFormsTest, HostileBinaryFormsGiveStreamCodes) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int32_t code;
  };
  // A valid start of 12 bytes: two labels of 5 bytes and two flags. The rows built on it go wrong
  // at a count or later.
  const std::vector<uint8_t> head = concat({storedLabel("C"), storedLabel("k"), {1, 1}});
  // The codes tell the reasons apart. A length of 200 with one byte behind it runs past the end,
  // while 0x7FFFFFFF is refused as a length in itself. The count 0x80000000 is negative as a
  // signed number and so invalid, not merely too long. The bytes 0x39 0x30 give the code 12345.
  const Case cases[] = {
      {"empty", {}, kStreamBeyondLimit},
      {"caption longer than the file", {200, 0, 0, 0, 'a'}, kStreamBeyondLimit},
      {"caption beyond the longest record", {0xFF, 0xFF, 0xFF, 0x7F}, kStreamLengthOutOfRange},
      {"name count beyond the bytes", concat({head, {0xFF, 0xFF, 0, 0}}), kStreamBeyondLimit},
      {"name count beyond the signed range", concat({head, {0, 0, 0, 0x80}}), kStreamInvalid},
      {"effect count beyond the bytes", concat({head, {0, 0, 0, 0}, {9, 0, 0, 0}}), kStreamBeyondLimit},
      {"effect of a code without a class",
       concat({head, {0, 0, 0, 0}, {1, 0, 0, 0}, {6, 0, 0, 0}, storedLabel("t"), {0x39, 0x30, 0, 0}}),
       kStreamInvalid},
      {"effect value of a creation-only code",
       concat({head, {0, 0, 0, 0}, {1, 0, 0, 0}, {6, 0, 0, 0}, storedLabel("t"), {59, 0, 0, 0}}),
       kStreamInvalid},
  };
  for (const Case& k : cases) {
    auto in = qeltest::streamOf(k.bytes);
    ProbeControl c(6, false);
    EXPECT_EQ(c.fromStream(in, 0, ProbeControl::kTypeCode), k.code) << k.name;
  }
  // A class that makes no effects meets an effect count.
  auto in = qeltest::streamOf(concat({head, {0, 0, 0, 0}, {1, 0, 0, 0}, std::vector<uint8_t>(16, 0)}));
  // Sixteen zero bytes follow the count, so the refusal comes from the class that makes no effects
  // and not from running out of input.
  ProbeControl none(6, false, false);
  EXPECT_EQ(none.fromStream(in, 0, ProbeControl::kTypeCode), kStreamInvalid);
}

// A stored integer control with a name and one condition effect.
std::vector<uint8_t> storedControl() {
  ProbeControl c(6);
  c.setCaption("Caption");
  c.setKey("key");
  c.addTransform("a");
  ConditionalMultiEffect effect;
  effect.setValueType(6);
  const PrimParam<int> one(1);
  effect.setCondition(&one, "t", &one);
  c.addEffect(effect);
  return qeltest::written(c);
}

TEST_F(ControlFormsTest, EveryTruncationOfAStoredControlIsRefused) {
  const std::vector<uint8_t> form = storedControl();
  // Stops before the full size, since the whole form is valid. Each shorter prefix must give a
  // negative code, the empty one included.
  for (size_t n = 0; n < form.size(); ++n) {
    auto in = qeltest::streamOf(std::vector<uint8_t>(form.begin(), form.begin() + long(n)));
    ProbeControl back(6);
    EXPECT_LT(back.fromStream(in, 0, ProbeControl::kTypeCode), 0) << n;
  }
}

// The base part's host-visible slots under failing allocations.
TEST_F(ControlFormsTest, FailedAllocationsLeaveControlsDestroyable) {
  const std::vector<uint8_t> form = storedControl();
  const std::string text = R"("Cap" visible enabled < "t" > affectsOthers < 1  "t" int 5 >)";
  EXPECT_TRUE(qeltest::sweepAllocations([&](auto arm) {
    auto in = qeltest::streamOf(form);
    // Both probes are destroyed when the lambda ends, in whatever half-read state a failed
    // allocation left them.
    ProbeControl back(6), fromText(6);
    std::stringstream out(std::ios::in | std::ios::out | std::ios::binary);
    std::ostringstream printed;
    QELbase::Creator creator;
    creator.setInputText(text.c_str());
    // Armed after the streams, the probes and the creator are set up, so that the failures fall on
    // the four calls that follow.
    arm();
    const int32_t r = back.fromStream(in, 0, ProbeControl::kTypeCode);
    const int32_t w = back.toStream(out, 0);
    const bool readText = fromText.readText(creator);
    fromText.writeText(printed, 0, nullptr);
    // True when both stream calls handled the full form and the text was read. The printed text is
    // not judged; that call is there to run under failure.
    return r == int32_t(form.size()) && w == r && readText;
  }));
}

}  // namespace
