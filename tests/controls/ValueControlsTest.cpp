// The text-valued and on/off control classes and the buttons: their values,
// readers, random picks, host faces and dialog messages through a recording
// window port.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/Random.h"
#include "controls/BoxControl.h"
#include "controls/ButtonControl.h"
#include "controls/CheckBoxControl.h"
#include "controls/ConstantControl.h"
#include "controls/ControlDialogHost.h"
#include "controls/DialogItems.h"
#include "controls/FileChooserButtonControl.h"
#include "controls/FilterControl.h"
#include "controls/StaticTextControl.h"
#include "controls/TextEditControl.h"
#include "controls/UpDownControl.h"
#include "tests/TestSupport.h"
#include "tests/controls/ClassTestSupport.h"
#include "tests/controls/ControlTestSupport.h"
#include "tests/controls/ItemPortTestSupport.h"

namespace {

using Log = std::vector<std::string>;
using qeltest::kBasePart;
using qeltest::narrow;
using qeltest::readAs;

constexpr uint32_t kCommand = QELcontrols::kWmCommand;
// Packs the item id into the low word and the notification code into the bits above it, as
// WM_COMMAND carries them: command(1150, 3) is 0x3047E.
QELcontrols::WParam command(uint32_t id, uint16_t code) { return QELcontrols::WParam(id) | (uint64_t(code) << 16); }
// A made-up handle that is merely passed along; no window stands behind it.
const auto kDialog = reinterpret_cast<QELcontrols::WindowHandle>(uintptr_t(5000));

// A check box's state and default (its control and host faces share the name getValue).
int stateOf(const CheckBoxControl& box) { return static_cast<const QELcon::CheckBox&>(box).getValue(); }
// The cast is unchecked and relies on the box keeping its default as an int parameter, even when
// it was read from a word or a boolean.
int defaultOf(const CheckBoxControl& box) {
  return static_cast<const PrimParam<int>*>(static_cast<const Control&>(box).getDefault())->get();
}

// Each test starts with a new factory and an empty log. Helpers keep a pointer to the log, so they
// must be locals of the test body, which end before the fixture does.
class ValueControlsTest : public ::testing::Test {
 protected:
  qeltest::ApiFactory factory;
  Log log;
};

// The dialogs the controls open, recorded; the file dialog answers chosen.
class FakeDialogs final : public QELcontrols::ControlDialogs {
 public:
  // Registration is global and the destructor resets it to null, so two of these must not be alive
  // at once.
  explicit FakeDialogs(Log* log) : m_log(log) { QELcontrols::setControlDialogs(this); }
  ~FakeDialogs() { QELcontrols::setControlDialogs(nullptr); }
  FakeDialogs(const FakeDialogs&) = delete;
  FakeDialogs& operator=(const FakeDialogs&) = delete;
  void runRandomizeNumber(Control* c) override { m_log->push_back(std::string("number ") + c->getClassName()); }
  void runRandomizeText(Control* c) override { m_log->push_back(std::string("text ") + c->getClassName()); }
  // Reads pairs[0] and pairs[1] without looking at count, so the caller has to pass at least one
  // pair. The path is written each time; an empty chosen plays the part of a dialog left without a
  // pick.
  void runFileDialog(bool open, QELcontrols::WindowHandle, TLabelArg title, const TLabel* pairs, int32_t count,
                     TLabel* out) override {
    m_log->push_back("file " + std::to_string(open) + " " + narrow(TLabel(title)) + " " + narrow(pairs[0]) + " " +
                     narrow(pairs[1]) + " " + std::to_string(count));
    *out = chosen.c_str();
  }
  std::string chosen;

 private:
  Log* m_log;
};

// Translations for the keys of a parameters dialog.
class Translations final : public QELcontrols::TextLookup {
 public:
  // An unknown key returns false and leaves the text as it was, so the caller's own wording can
  // stay.
  bool getText(TLabelArg key, TLabel* text) const override {
    const std::string k = narrow(TLabel(key));
    if (k == "key") *text = "Translated";
    else if (k == "key-b") *text = "Bee";
    else return false;
    return true;
  }
};

// A dialog host serving one control with translations, so WM_INITDIALOG
// sees the parameters dialog while it initialises.
struct ServedControl {
  // The control passed in is not the one served later: the container keeps its own copy, so tests
  // must fetch it again through get() before they change or check it.
  explicit ServedControl(Control* control) {
    control->setKey("key");
    HashedParamList list;
    list.add("key", control, false);
    container.addFromParamList(list, true);
    host.setTextLookup(&translations);
    host.bind(&container);
  }
  Control* get() { return container.findByKey("key"); }
  QELcontrols::LResult send(uint32_t message, QELcontrols::WParam w = 0, QELcontrols::LParam l = 0) {
    return host.handleMessage(kDialog, message, w, l);
  }
  // The host is declared last and therefore destroyed first, while the container and the
  // translations it was given still exist.
  ControlContainer container;
  Translations translations;
  QELcontrols::ControlDialogHost host;
};

// Check box.

TEST_F(ValueControlsTest, CheckBoxDefaultWordsAndFailures) {
  struct Case {
    const char* word;
    int value;
  };
  for (const Case& c : {Case{"on", 1}, {"true", 1}, {"1", 1}, {"off", 0}, {"false", 0}, {"0", 0}}) {
    auto box = readAs<CheckBoxControl>("checkbox", std::string(kBasePart) + c.word);
    ASSERT_NE(box, nullptr) << c.word;
    EXPECT_EQ(stateOf(*box), c.value) << c.word;
    EXPECT_EQ(defaultOf(*box), c.value) << c.word;
  }
  std::string reports;
  // The word "yes" is not accepted: the read gives null and the report quotes the word that
  // failed.
  EXPECT_EQ(readAs("checkbox", std::string(kBasePart) + "yes", &reports), nullptr);
  EXPECT_NE(reports.find("checkbox did not have a valid default setting.\n\tread default setting yes"), std::string::npos)
      << reports;
  auto box = readAs<CheckBoxControl>("checkbox", std::string(kBasePart) + "off");
  // Changing the value leaves the default alone. The text form carries both: "# true" for the
  // state 1 and "false" for the default that was read.
  const PrimParam<int> one(1);
  box->setValue(&one, false);
  EXPECT_EQ(qeltest::textOf(*box), "\"Cap\" visible enabled\r\n   <  > doesNotAffectOthers\r\n    # true\r\n   false");
}

TEST_F(ValueControlsTest, CheckBoxDescriptionsTakeBooleansAndIntegersAsGiven) {
  struct Case {
    QELapi::Param* value;
    int expected;
  };
  // A description does not normalise: the integer 5 stays 5. The text "on" counts as 0 here,
  // although the text form reads it as 1, and a missing default also gives 0. The read succeeds in
  // all four cases.
  for (const Case& c : {Case{QEL_NEW PrimParam<bool>(true), 1}, {QEL_NEW PrimParam<int>(5), 5},
                        {QEL_NEW TLabel("on"), 0}, {nullptr, 0}}) {
    auto list = c.value ? qeltest::described({{"default", c.value}}) : qeltest::described({});
    CheckBoxControl box;
    ASSERT_TRUE(box.readParamList(*list));
    EXPECT_EQ(stateOf(box), c.expected);
    EXPECT_EQ(defaultOf(box), c.expected);
  }
}

TEST_F(ValueControlsTest, CheckBoxHostAndDialogMessages) {
  qeltest::RecordingPort port(&log);
  ServedControl served(QEL_NEW CheckBoxControl());
  auto* box = static_cast<CheckBoxControl*>(served.get());
  box->setRandomButton(true);
  // The host was bound before the random button existed. Binding again gives the button its own
  // id, 1151, next to the box's 1150.
  served.host.bind(&served.container);
  EXPECT_EQ(box->getId(), 1150u);
  EXPECT_EQ(box->randomButton().button()->getId(), 1151u);
  // The button's id leads to the box that owns it, which is how a click on 1151 finds its control.
  EXPECT_EQ(served.container.findById(1151), box);
  QELcon::CheckBox& face = *box;
  // The host's setter stores 3 as it is. Once the box is disabled the setter answers -1 and the
  // old value stays.
  EXPECT_EQ(face.setValue(3), 0);
  EXPECT_EQ(face.getValue(), 3);
  box->setEnabled(false);
  EXPECT_EQ(face.setValue(0), -1);
  EXPECT_EQ(face.getValue(), 3);
  box->setEnabled(true);

  log.clear();
  EXPECT_EQ(served.send(QELcontrols::kWmInitDialog), 0);
  // The check state goes to the item (the port has no item windows: 0).
  EXPECT_NE(std::find(log.begin(), log.end(), "send 0 241 1 0"), log.end());
  // The item reports unchecked: the click stores 0.
  EXPECT_EQ(served.send(kCommand, command(1150, 0), 0), 1);
  EXPECT_EQ(face.getValue(), 0);
  // The generator is seeded twice with the same number: the first run predicts the draw, the
  // second replays it for the click. This holds as long as the click uses the first number drawn
  // and reduces it to 0 or 1 in the same way.
  QELbase::Random::seed(7);
  const int32_t draw = QELbase::Random::next() % 2;
  QELbase::Random::seed(7);
  served.send(kCommand, command(1151, 0), 0);
  EXPECT_EQ(face.getValue(), draw);
}

// Static text.

TEST_F(ValueControlsTest, StaticTextWidthReachesToOneHundredUnits) {
  StaticTextControl text;
  // The width is 100 minus x, held between 1 and 100: x = 30 gives 70, while 100 and 120 give 1.
  // 0xFFF6 is -10 as a signed 16-bit number, and the resulting 110 is cut to 100.
  for (auto [x, width] : {std::pair{30, 70}, {0, 100}, {99, 1}, {100, 1}, {120, 1}, {0xFFF6, 100}}) {
    text.setPosition(uint16_t(x), 0);
    EXPECT_EQ(text.getWidth(), width) << x;
  }
  EXPECT_EQ(text.getHeight(), 9);
}

TEST_F(ValueControlsTest, StaticTextValueIsItsCaptionAndItsDefaultWhatWasRead) {
  auto text = readAs<StaticTextControl>("static", kBasePart);
  ASSERT_NE(text, nullptr);
  const TLabel changed("New");
  // Setting the value replaces the caption, as the two are one text here, but the default remains
  // the "Cap" that was read.
  EXPECT_EQ(text->setValue(&changed, true), 0);
  EXPECT_EQ(narrow(*text->getCaption()), "New");
  EXPECT_EQ(narrow(*static_cast<TLabel*>(text->getValue())), "New");
  EXPECT_EQ(narrow(*static_cast<TLabel*>(text->getDefault())), "Cap");
  // The stored form does not bring the default back: after writing and reading it is empty.
  auto in = qeltest::streamOf(qeltest::written(*text));
  StaticTextControl stored;
  ASSERT_GT(stored.fromStream(in, 0, 33), 0);
  EXPECT_EQ(narrow(*static_cast<TLabel*>(stored.getDefault())), "");

  qeltest::ItemPort port;
  // Ownership moves on here, so text is null afterwards and later checks go through served.
  ServedControl served(text.release());
  served.send(QELcontrols::kWmInitDialog);
  // The item shows the translation; the caption stays.
  EXPECT_EQ(port.calls, std::vector<std::string>{"text 6150 Translated"});
  EXPECT_EQ(narrow(*served.get()->getCaption()), "New");
}

// Buttons.

TEST_F(ValueControlsTest, ButtonsNotifyOnEveryPressWhileEnabled) {
  ButtonControl button;
  button.setKey("b");
  qeltest::RecordingListener listener(&log);
  button.setCallback(&listener, true);
  // A button has no value to compare, so a second press notifies again just like the first.
  EXPECT_EQ(button.press(), 0);
  EXPECT_EQ(button.press(), 0);
  EXPECT_EQ(log, (Log{"listener b 1", "listener b 1"}));
  button.setEnabled(false);
  log.clear();
  // A disabled button refuses the press with -1 and tells the listener nothing.
  EXPECT_EQ(button.press(), -1);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(button.getValue(), nullptr);
  // The command message is still answered with 1 while the button is disabled.
  EXPECT_EQ(button.handleMessage(kDialog, kCommand, command(9, 0), 0), 1);
}

TEST_F(ValueControlsTest, BitmapButtonsSizeStyleAndBitmaps) {
  BitmapButtonControl bitmap;
  bitmap.setWidth(7);
  bitmap.setHeight(11);
  EXPECT_EQ(bitmap.getWidth(), 7);
  EXPECT_EQ(bitmap.getHeight(), 11);
  EXPECT_EQ(bitmap.getStyle(), 0x50010080u);
  bitmap.setTabStop(false);
  // Clearing the tab stop removes the bit 0x10000 and leaves the rest of the style alone.
  EXPECT_EQ(bitmap.getStyle(), 0x50000080u);
  bitmap.setVisible(false);
  // A hidden button reports no size, whatever was set before. The clone made now is hidden too, so
  // its width is 0 as well.
  EXPECT_EQ(bitmap.getWidth(), 0);
  EXPECT_EQ(bitmap.getHeight(), 0);
  QELbase::Owned<QELapi::Param> copy(bitmap.clone());
  EXPECT_EQ(Control::fromParam(copy.get())->getWidth(), 0);
  bitmap.setVisible(true);
  // The clone does not follow its source's style: it has the tab stop bit that was switched off
  // above and lacks the bit 0x80.
  EXPECT_EQ(Control::fromParam(copy.get())->getStyle(), 0x50010000u);
}

// List controls.

TEST_F(ValueControlsTest, ListTextFormsTakeTheDefaultPosition) {
  struct Case {
    const char* part;
    bool ok;
    int items;
    const char* value;
  };
  // The leading number is a zero-based position: 1 picks "b", and 2 is past the two items, so the
  // value is empty. Without the closing bracket the read fails and no items are kept, yet the
  // value is already "a".
  const Case cases[] = {
      {R"(2 < "a" "b" >)", true, 2, ""},  {R"(0 < "a" "b" >)", true, 2, "a"}, {R"(1 < "a" "b" >)", true, 2, "b"},
      {"0 <>", true, 0, ""},                {"0 < >", true, 0, ""},             {R"(0 < "a" "b")", false, 0, "a"},
      {"x < >", false, 0, ""},
  };
  for (const Case& c : cases) {
    ComboBoxControl box;
    QELbase::Creator creator;
    const std::string text = std::string(kBasePart) + c.part;
    creator.setInputText(text.c_str());
    std::ostringstream sink;
    creator.setLogStream(&sink);
    EXPECT_EQ(box.readText(creator), c.ok) << c.part;
    EXPECT_EQ(int(box.items().size()), c.items) << c.part;
    EXPECT_EQ(narrow(*box.getValue()), c.value) << c.part;
    // Of the two failing rows, the one starting with 0 lacks the bracket. The "x" row already
    // fails at the position, so this message is not expected there.
    if (!c.ok && c.part[0] == '0') {
      EXPECT_NE(sink.str().find("Expected closing '>'"), std::string::npos);
    }
  }
  ComboBoxControl empty;
  // The text form of a list without items must itself be readable.
  auto back = readAs<ComboBoxControl>("combobox", qeltest::textOf(empty));
  ASSERT_NE(back, nullptr);
  EXPECT_TRUE(back->items().empty());
}

// A default that names no item, beside an empty item: the stored form
// keeps no difference between a null and an empty text, so neither may
// the text form's default position.
template <class Box>
void expectTextAfterStoredRoundTrip(const char* keyword) {
  // Position 5 is past the two items, so the default names none of them, while the second item is
  // a real but empty text.
  auto made = readAs<Box>(keyword, std::string(kBasePart) + R"(5 < "a" "" >)");
  ASSERT_NE(made, nullptr) << keyword;
  const std::vector<uint8_t> form = qeltest::written(*made);
  auto in = qeltest::streamOf(form);
  Box back;
  // fromStream returns the number of bytes it used, so equality with the form's size shows that
  // nothing was left over or read beyond the end.
  ASSERT_EQ(back.fromStream(in, 0, made->typeCode()), int32_t(form.size())) << keyword;
  EXPECT_EQ(qeltest::textOf(back), qeltest::textOf(*made)) << keyword;
}

TEST_F(ValueControlsTest, ListTextFormsReadTheSameAfterAStoredRoundTrip) {
  expectTextAfterStoredRoundTrip<ComboBoxControl>("combobox");
  expectTextAfterStoredRoundTrip<ListBoxControl>("listbox");
}

TEST_F(ValueControlsTest, ListDescriptionsTakeStringsAndTheirDefault) {
  {
    // The integer 3 is passed over without failing the read, which leaves "x" and "y". With no
    // default given, the first item becomes the value.
    auto values = std::make_unique<HashedParamList>();
    values->add("1", QEL_NEW TLabel("x"), false);
    values->add("2", QEL_NEW PrimParam<int>(3), false);
    values->add("3", QEL_NEW TLabel("y"), false);
    auto list = qeltest::described({{"values", values.release()}});
    ListBoxControl box;
    ASSERT_TRUE(box.readParamList(*list));
    ASSERT_EQ(box.items().size(), 2u);
    EXPECT_EQ(narrow(*box.getValue()), "x");
  }
  {
    auto values = std::make_unique<HashedParamList>();
    values->add("1", QEL_NEW TLabel("x"), false);
    // A default that is not among the items is kept as the default, but the value stays empty,
    // since "z" is not an item.
    auto list = qeltest::described({{"values", values.release()}, {"default", QEL_NEW TLabel("z")}});
    ListBoxControl box;
    ASSERT_TRUE(box.readParamList(*list));
    EXPECT_EQ(narrow(*static_cast<TLabel*>(box.getDefault())), "z");
    EXPECT_EQ(narrow(*box.getValue()), "");
  }
  // Without any values the default is dropped too, and the read still succeeds.
  auto list = qeltest::described({{"default", QEL_NEW TLabel("z")}});
  ListBoxControl box;
  ASSERT_TRUE(box.readParamList(*list));
  EXPECT_EQ(narrow(*static_cast<TLabel*>(box.getDefault())), "");
}

TEST_F(ValueControlsTest, ListValuesAreItemsAndRandomPicksDrawFromThem) {
  auto box = readAs<ComboBoxControl>("combobox", std::string(kBasePart) + R"(0 < "a" "b" "a" >)");
  ASSERT_NE(box, nullptr);
  const TLabel none("q"), b("b");
  // A text that is no item is refused with -1 and the selection does not move.
  EXPECT_EQ(box->setValue(&none, true), -1);
  EXPECT_EQ(box->getSelectedIndex(), 0);
  EXPECT_EQ(box->setValue(&b, true), 0);
  EXPECT_EQ(box->getSelectedIndex(), 1);
  // Both -1 and 3 lie outside the positions 0 to 2 and are ignored, so position 1 stays selected.
  box->setSelectedIndex(-1);
  box->setSelectedIndex(3);
  EXPECT_EQ(box->getSelectedIndex(), 1);
  box->setEnabled(false);
  // Selecting by position works on a disabled box, while the host's setValue below is refused with
  // -1.
  box->setSelectedIndex(0);
  EXPECT_EQ(narrow(*box->getValue()), "a");
  EXPECT_EQ(static_cast<QELcon::ComboBox&>(*box).setValue(QELapi::TextRef("b")), -1);
  box->setEnabled(true);
  // The same argument must give the same pick, so the draw cannot depend on earlier calls.
  EXPECT_EQ(narrow(*box->randomItem(11)), narrow(*box->randomItem(11)));
  int32_t count = 0;
  // The caller owns the result in two layers: each string is destroyed first, then the array is
  // released. The repeated "a" counts as an item of its own, hence 3.
  QELapi::TString** items = box->getItems(&count);
  ASSERT_EQ(count, 3);
  for (int32_t i = 0; i < count; ++i) QELbase::destroy(items[i]);
  QELbase::release(items);

  ComboBoxControl empty;
  // With nothing to draw from, the box returns its current value, the same pointer. getItems
  // answers null with a count of 0, so there is nothing to free.
  EXPECT_EQ(empty.randomItem(3), empty.getValue());
  EXPECT_EQ(empty.getItems(&count), nullptr);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(empty.getSelectedIndex(), -1);
}

TEST_F(ValueControlsTest, ComboBoxFillsItsWindowByPositionAndTranslatesItems) {
  qeltest::RecordingPort port(&log);
  // The container keeps a copy: the control is the copy from here on.
  ServedControl served(readAs<ComboBoxControl>("combobox", std::string(kBasePart) + R"(1 < "a" "b" >)").release());
  auto* box = static_cast<ComboBoxControl*>(served.get());
  box->setRandomButton(true);
  served.host.bind(&served.container);
  log.clear();
  served.send(QELcontrols::kWmInitDialog);
  // No item windows here: the entries go to window 0 with their positions as data.
  Log fills;
  for (const std::string& line : log) {
    // The first 13 characters run through the third number of the line. The last field is cut off,
    // so the comparison does not depend on it.
    if (line.rfind("send 0 323", 0) == 0) fills.push_back(line.substr(0, 13));
  }
  EXPECT_EQ(fills, (Log{"send 0 323 0 ", "send 0 323 0 "}));
  log.clear();
  // Code 3 sends the Begin message and is answered with 0; code 8 sends the End message and is
  // answered with 1. The two have to stay paired, or the dialog would be left in its keyboard
  // state.
  EXPECT_EQ(served.send(kCommand, command(1150, 3)), 0);
  EXPECT_EQ(served.send(kCommand, command(1150, 8)), 1);
  Log sent;
  for (const std::string& line : log) {
    if (line.rfind("send", 0) == 0) sent.push_back(line);
  }
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_NE(sent[0].find("QELapi Begin Keyboard Control"), std::string::npos);
  EXPECT_NE(sent[1].find("QELapi End Keyboard Control"), std::string::npos);
  // Code 1 takes the selection from the window. Data 0 stands for position 0, so the value moves
  // from "b" to "a".
  EXPECT_EQ(served.send(kCommand, command(1150, 1)), 1);
  EXPECT_EQ(narrow(*box->getValue()), "a");  // nothing selected: entry data 0
}

// Text edit.

TEST_F(ValueControlsTest, TextEditFormsReadOnlyFlagAndOlderLayout) {
  auto ro = readAs<TextEditControl>("textedit", std::string(kBasePart) + R"(readOnly "s")");
  ASSERT_NE(ro, nullptr);
  EXPECT_TRUE(ro->isReadOnly());
  EXPECT_EQ(narrow(*ro->getValue()), "s");
  EXPECT_EQ(ro->getStyle(), 0x50810880u);
  auto editable = readAs<TextEditControl>("textedit", std::string(kBasePart) + R"("s")");
  EXPECT_FALSE(editable->isReadOnly());

  std::vector<uint8_t> form = qeltest::written(*editable);
  // Two texts follow the flag, each a 4-byte length and one character, so 10 bytes. The flag is
  // the byte before them, 11 from the end; removing it gives the older layout.
  const size_t flagAt = form.size() - 2 * (4 + 1) - 1;
  form.erase(form.begin() + long(flagAt));
  auto in = qeltest::streamOf(form);
  TextEditControl older;
  // Type code 38 makes the reader expect no flag, and the control comes out editable. Writing it
  // again uses the newer layout, one byte longer, under type code 76.
  ASSERT_EQ(older.fromStream(in, 0, 38), int32_t(form.size()));
  EXPECT_FALSE(older.isReadOnly());
  EXPECT_EQ(qeltest::written(older).size(), form.size() + 1);
  EXPECT_EQ(older.typeCode(), 76u);

  struct Case {
    QELapi::Param* readOnly;
    bool expected;
  };
  // Booleans and the integer 0 go by their value, while the text "yes" switches the flag on.
  for (const Case& c : {Case{QEL_NEW PrimParam<bool>(false), false}, {QEL_NEW PrimParam<bool>(true), true},
                        {QEL_NEW PrimParam<int>(0), false}, {QEL_NEW TLabel("yes"), true}}) {
    auto list = qeltest::described({{"default", QEL_NEW TLabel("d")}, {"readOnly", c.readOnly}});
    TextEditControl text;
    ASSERT_TRUE(text.readParamList(*list));
    EXPECT_EQ(text.isReadOnly(), c.expected);
  }
  // The default has to be a text; an integer makes the whole read fail.
  auto wrong = qeltest::described({{"default", QEL_NEW PrimParam<int>(1)}});
  TextEditControl text;
  EXPECT_FALSE(text.readParamList(*wrong));
}

TEST_F(ValueControlsTest, TextEditCommitsTypedTextWhenTheFieldIsLeft) {
  Log sent;
  qeltest::TypingPort port(&sent);
  ServedControl served(readAs<TextEditControl>("textedit", std::string(kBasePart) + R"("old")").release());
  auto* text = static_cast<TextEditControl*>(served.get());
  port.typed = u"typed";
  // Leaving the field fetches the item's text and stores it. The End message is the last one sent,
  // so whoever receives it can already see the new value.
  EXPECT_EQ(served.send(kCommand, command(1150, QELcontrols::kEnKillFocus)), 0);
  EXPECT_EQ(narrow(*text->getValue()), "typed");
  EXPECT_EQ(sent.back(), "0 QELapi End Keyboard Control 0 0");
  // A read-only field ignores what the item holds when focus leaves.
  text->setReadOnly(true);
  port.typed = u"other";
  served.send(kCommand, command(1150, QELcontrols::kEnKillFocus));
  EXPECT_EQ(narrow(*text->getValue()), "typed");
}

// A mass-edit client that records the whole changes it is handed.
class RecordingMassEdit final : public QELcontrols::MassEditClient {
 public:
  explicit RecordingMassEdit(Log* log) : m_log(log) {}
  // Logs the key and the kind alone; the variable arguments are not read.
  void applyControlChange(Control* control, int32_t, uint32_t kind, va_list) override {
    m_log->push_back(narrow(control->keyLabel()) + " kind " + std::to_string(kind));
  }

 private:
  Log* m_log;
};

TEST_F(ValueControlsTest, TextRandomPicksBracketTheirChange) {
  qeltest::RecordingClient client(&log);
  RecordingMassEdit massEdit(&log);
  // The registration holds pointers to locals of this test, so the matching call with false at the
  // end must run before they go out of scope.
  QELcontrols::registerMassEditClient(&client, &massEdit, true);
  auto* text = QEL_NEW TextEditControl();
  text->setKey("t");
  HashedParamList list;
  list.add("t", text, false);
  ControlContainer container;
  container.addFromParamList(list, true);
  // Changes are matched to the mass-edit client through the container's client, so this must be
  // the one registered above.
  container.setClient(&client);
  auto* held = static_cast<TextEditControl*>(container.findByKey("t"));
  // An empty list has nothing to draw, so no change is made and none is reported.
  held->randomizeFromList(nullptr, 0);
  EXPECT_TRUE(log.empty());
  const TLabel only[] = {TLabel("only")};
  // A list of one makes the outcome certain without seeding the generator.
  held->randomizeFromList(only, 1);
  EXPECT_EQ(narrow(*held->getValue()), "only");
  // Both recorders were given this log, and a single line arrives: the change is handed over
  // whole, not as separate steps.
  EXPECT_EQ(log, Log{"t kind 5"});
  QELcontrols::registerMassEditClient(&client, &massEdit, false);
}

// File chooser.

TEST_F(ValueControlsTest, FileChooserOffersItsFileTypeAndTakesTheChosenPath) {
  FakeDialogs dialogs(&log);
  // The four texts are, in order, the value, the dialog's title, the name of the file type and its
  // pattern.
  auto chooser = readAs<FileChooserButtonControl>("fileChooser", std::string(kBasePart) + R"("d.txt" "Open" "Texts" "*.txt")");
  ASSERT_NE(chooser, nullptr);
  EXPECT_EQ(narrow(*chooser->getValue()), "d.txt");
  EXPECT_EQ(narrow(chooser->title()), "Open");
  int32_t count = 0;
  QELapi::TString** names = nullptr;
  QELapi::TString** patterns = nullptr;
  // The caller receives two parallel arrays and owns both the strings and the arrays, as the four
  // calls after the checks show.
  chooser->getFilters(&count, &names, &patterns);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(qeltest::text(*names[0]), "Texts");
  EXPECT_EQ(qeltest::text(*patterns[0]), "*.txt");
  QELbase::destroy(names[0]);
  QELbase::destroy(patterns[0]);
  QELbase::release(names);
  QELbase::release(patterns);

  dialogs.chosen = "picked.txt";
  chooser->browse();
  EXPECT_EQ(log, Log{"file 1 Open Texts *.txt 1"});
  EXPECT_EQ(narrow(*chooser->getValue()), "picked.txt");
  // An empty answer from the dialog counts as no choice, so the earlier path stays.
  dialogs.chosen = "";
  chooser->browse();
  EXPECT_EQ(narrow(*chooser->getValue()), "picked.txt");
  chooser->setEnabled(false);
  dialogs.chosen = "ignored.txt";
  chooser->browse();
  EXPECT_EQ(narrow(*chooser->getValue()), "picked.txt");
  // The chooser is still disabled here, and the host's setter works all the same. Check boxes and
  // combo boxes refuse it in that state.
  EXPECT_EQ(static_cast<QELcon::FileChooser&>(*chooser).setValue(QELapi::TextRef("host.txt")), 0);
  EXPECT_EQ(narrow(*chooser->getValue()), "host.txt");

  FileChooserButtonControl plain;
  // An empty pattern means there is no filter to offer. Both pointers still hold the arrays
  // released above, so the null checks prove that getFilters overwrites them.
  plain.setFileType("t", "Texts", "");
  plain.getFilters(&count, &names, &patterns);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(names, nullptr);
  EXPECT_EQ(patterns, nullptr);
  // A failed read is not rolled back: the default "v" has been taken over before the failure.
  auto missingTitle = qeltest::described({{"default", QEL_NEW TLabel("v")}, {"filter", QEL_NEW TLabel("f")}});
  EXPECT_FALSE(plain.readParamList(*missingTitle));
  EXPECT_EQ(narrow(*plain.getValue()), "v");
}

TEST_F(ValueControlsTest, RandomButtonsOpenTheirDialogs) {
  FakeDialogs dialogs(&log);
  qeltest::ItemPort port;
  // One input serves both controls: the chooser needs all four texts, the text edit just the
  // first.
  for (const char* keyword : {"textedit", "fileChooser"}) {
    ServedControl served(Control::fromParam(readAs(keyword, std::string(kBasePart) + R"("a" "b" "c" "d")").release()));
    Control* control = served.get();
    ASSERT_NE(control, nullptr) << keyword;
    control->setRandomButton(true);
    // The random button was added after the first binding, so the host is bound again before 1151
    // can be clicked.
    served.host.bind(&served.container);
    served.send(kCommand, command(1151, 0));
  }
  EXPECT_EQ(log, (Log{"text TextEditControl", "text FileChooserButtonControl"}));
}

// Constant.

TEST_F(ValueControlsTest, ConstantsCarryAnyValueAndStayInvisible) {
  // A constant can hold a value of any type, so its text form names the type before the value.
  // With the base part alone the read fails for want of that name.
  auto number = readAs<ConstantControl>("constantcontrol", std::string(kBasePart) + "int 5");
  ASSERT_NE(number, nullptr);
  EXPECT_EQ(static_cast<PrimParam<int>*>(number->getValue())->get(), 5);
  // The base part says visible, but a constant stays invisible regardless.
  EXPECT_FALSE(number->isVisible());
  EXPECT_FALSE(ConstantControl().isEnabled());
  std::string reports;
  EXPECT_EQ(readAs("constantcontrol", kBasePart, &reports), nullptr);
  EXPECT_NE(reports.find("Expected type name"), std::string::npos);
  const TLabel text("s");
  // A new value may change the type: the integer gives way to a text, and the type code follows
  // it.
  number->setValue(&text, true);
  EXPECT_EQ(number->getValue()->typeCode(), 11u);
  ConstantControl real;
  const PrimParam<double> half(2.5);
  real.setValue(&half, false);
  EXPECT_EQ(qeltest::textOf(real, 0), "\"\" invisible disabled\r\n<  > doesNotAffectOthers\r\ndouble 2.5");
  auto list = qeltest::described({{"default", QEL_NEW PrimParam<bool>(true)}, {"visible", QEL_NEW PrimParam<bool>(true)}});
  ConstantControl described;
  // The description asks for a visible control; the read accepts it and leaves the constant
  // hidden.
  ASSERT_TRUE(described.readParamList(*list));
  EXPECT_FALSE(described.isVisible());
  auto none = qeltest::described({});
  // Unlike a check box, a constant without a default is refused, as it would have nothing to
  // carry.
  EXPECT_FALSE(described.readParamList(*none));
}

TEST_F(ValueControlsTest, AConstantWithoutAValueStoresTheNullValue) {
  ConstantControl empty;
  const std::vector<uint8_t> form = qeltest::written(empty);
  auto in = qeltest::streamOf(form);
  ConstantControl back;
  ASSERT_EQ(back.fromStream(in, 0, 46), int32_t(form.size()));
  // A missing value is stored as a null-value object, so after reading getValue gives an object
  // with type code 30 instead of a null pointer.
  ASSERT_NE(back.getValue(), nullptr);
  EXPECT_EQ(back.getValue()->typeCode(), 30u);
}

// Filter.

TEST_F(ValueControlsTest, FiltersKeyTheirEmbeddedControlsAndRefuseOnWithoutAFilter) {
  FilterControl filter;
  // The key is passed on to the two embedded controls with a suffix each, so a container can tell
  // them from the filter.
  filter.setKey("Tint");
  EXPECT_EQ(narrow(*filter.textControl().getKey()), "Tint-Text-FC");
  EXPECT_EQ(narrow(*filter.buttonControl().getKey()), "Tint-Button-FC");
  EXPECT_EQ(narrow(*filter.textControl().getValue()), "None");
  EXPECT_FALSE(filter.isVisible());
  ASSERT_NE(filter.embeddedControls(), nullptr);
  EXPECT_EQ(filter.embeddedControls()->size(), 2u);
  qeltest::RecordingListener listener(&log);
  filter.setCallback(&listener, true);
  QELcon::CheckBox& face = filter;
  // With no filter chosen the call still answers 0 and tells the listener, but the state stays 0.
  // A caller has to read the value back to learn that it was not switched on.
  EXPECT_EQ(face.setValue(1), 0);
  EXPECT_EQ(face.getValue(), 0);
  EXPECT_EQ(log, Log{"listener Tint 1"});
  // A filter uses three ids in a row: 300 for itself, 301 for the text and 302 for the button. The
  // result, 303, is the next free one.
  EXPECT_EQ(filter.setId(300), 303u);
  EXPECT_EQ(filter.textControl().getId(), 301u);
  EXPECT_EQ(filter.buttonControl().getId(), 302u);
}

TEST_F(ValueControlsTest, AFilterTakesAnotherFiltersStateButKeepsItsEmbeddedControlsContainers) {
  HashedParamList list;
  auto* made = QEL_NEW FilterControl();
  made->setKey("Tint");
  list.add("Tint", made, false);
  ControlContainer container;
  container.addFromParamList(list, true);
  auto* target = static_cast<FilterControl*>(container.findByKey("Tint"));
  // Remembered before the assignment, to show afterwards that the embedded text still belongs to
  // the same container.
  ControlContainer* textContainer = target->textControl().container();
  FilterControl source;
  source.setKey("Tint");
  source.setCaption("Source");
  const TLabel name("Soft");
  // The text is enabled first, because setValueIfEnabled would otherwise leave it unchanged.
  source.textControl().setEnabled(true);
  source.textControl().setValueIfEnabled(&name);
  target->assign(source);
  EXPECT_EQ(narrow(*target->getCaption()), "Source");
  EXPECT_EQ(narrow(*target->textControl().getValue()), "Soft");
  // The filter itself takes over the source's container pointer, while its embedded controls keep
  // theirs. The two checks must not be read as one rule.
  EXPECT_EQ(target->container(), source.container());
  EXPECT_EQ(target->textControl().container(), textContainer);
  EXPECT_FALSE(target->chooseFilter(nullptr));
  EXPECT_STREQ(target->getFilterName(), "Filters supported in Windows 32 only");
}

TEST_F(ValueControlsTest, FilterDataAreSkippedAndWrittenEmpty) {
  FilterControl filter;
  filter.setKey("k");
  std::vector<uint8_t> form = qeltest::written(filter);
  // The form ends in a 4-byte length of the filter data, zero here. It is replaced by the length
  // 3, low byte first, and the data bytes 7, 8 and 9.
  form.resize(form.size() - 4);
  for (uint8_t b : {3, 0, 0, 0, 7, 8, 9}) form.push_back(b);
  auto in = qeltest::streamOf(form);
  FilterControl back;
  // The reader must step over the three data bytes as well, or whatever follows in the stream
  // would be read from the wrong place.
  ASSERT_EQ(back.fromStream(in, 0, 55), int32_t(form.size()));
  // The data are not kept: writing again gives the length 0 and so three bytes less.
  EXPECT_EQ(qeltest::written(back).size(), form.size() - 3);
  EXPECT_EQ(narrow(*back.textControl().getKey()), "k-Text-FC");
}

TEST_F(ValueControlsTest, FilterSamplesTheMiddleShotOfTheFirstTexture) {
  auto shots = std::make_unique<HashedParamList>();
  // Five shots make the choice clear: the middle position is 5 / 2 = 2, which is "s2".
  for (const char* name : {"s0", "s1", "s2", "s3", "s4"}) shots->add(name, QEL_NEW TLabel(name), false);
  HashedParamList content;
  content.add("object data", QEL_NEW HashedParamList(), false);
  // The list just added is fetched back by its path, so the next level goes into the one that
  // content really holds.
  auto* data = static_cast<HashedParamList*>(content.getParamRef(QELapi::TextRef("/object data")));
  data->add("textures", QEL_NEW HashedParamList(), false);
  auto* textures = static_cast<HashedParamList*>(content.getParamRef(QELapi::TextRef("/object data/textures")));
  textures->add("a", QEL_NEW HashedParamList(), false);
  // A second, empty texture stands beside "a", so the sample has to come from the first.
  textures->add("b", QEL_NEW HashedParamList(), false);
  auto* level = static_cast<HashedParamList*>(textures->getParamRef(QELapi::TextRef("/a")));
  // Each round adds a list and steps down into it. Below "a" this builds textures, default, rgb
  // and "0"; the shots then go into that last list under another "0".
  for (const char* name : {"textures", "default", "rgb", "0"}) {
    level->add(name, QEL_NEW HashedParamList(), false);
    level = static_cast<HashedParamList*>(level->getParamRef(QELapi::TextRef(), static_cast<const QELapi::TString*>(&static_cast<const TLabel&>(TLabel(name)))));
  }
  level->add("0", shots.release(), false);
  FilterControl filter;
  // The sampled image belongs to the caller, hence the owning wrapper. Content without object data
  // gives null.
  QELbase::Owned<QELapi::Param> image(filter.sampleTextureImage(content));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(qeltest::text(*static_cast<TLabel*>(image.get())), "s2");
  HashedParamList empty;
  EXPECT_EQ(filter.sampleTextureImage(empty), nullptr);
}

// Up-down.

TEST_F(ValueControlsTest, SpinButtonsTakeOnlyTheIntegerKindAndStoreNothing) {
  UpDownControl spin;
  spin.setKind(1);
  EXPECT_EQ(spin.getStyle(), 0x50000094u);
  spin.setKind(2);
  spin.setKind(0);
  // After kind 2 and then kind 0 the style differs from that of kind 1 by the bit 0x2.
  EXPECT_EQ(spin.getStyle(), 0x50000096u);
  EXPECT_EQ(qeltest::written(spin).size(), 0u);
  std::stringstream in("abc");
  // Reading uses no bytes, just as writing produced none, so the stream is left where it was for
  // the next reader.
  EXPECT_EQ(spin.fromStream(in, 0, 48), 0);
  EXPECT_EQ(readAs("intedit", qeltest::textOf(spin)) == nullptr, true);
  QELbase::Creator creator;
  creator.setInputText(qeltest::textOf(spin).c_str());
  // The spin button cannot be made from text at all: its own reader refuses the form it writes.
  EXPECT_FALSE(spin.readText(creator));
  spin.setVisible(false);
  EXPECT_EQ(spin.getWidth(), 0);
  // A hidden spin button adds nothing to the dialog, not even an item of zero size.
  EXPECT_TRUE(qeltest::emitted(spin).empty());
}

}  // namespace
