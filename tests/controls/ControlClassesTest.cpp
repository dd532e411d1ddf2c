// What every control class shares: the factory's rows, the three stored
// forms read, written and read back, hostile and truncated stored forms,
// the host faces' slots, failed allocations, and the item templates
// against bytes written here from the template layout.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "base/BinaryIO.h"
#include "controls/BoxControl.h"
#include "controls/ButtonControl.h"
#include "controls/CheckBoxControl.h"
#include "controls/ConstantControl.h"
#include "controls/ControlContainer.h"
#include "controls/FileChooserButtonControl.h"
#include "controls/FilterControl.h"
#include "controls/IntegerEditControl.h"
#include "controls/RealEditControl.h"
#include "controls/RolloutControl.h"
#include "controls/SliderControl.h"
#include "controls/StaticTextControl.h"
#include "controls/TextEditControl.h"
#include "controls/UpDownControl.h"
#include "tests/TestSupport.h"
#include "tests/controls/ClassTestSupport.h"
#include "tests/controls/ControlTestSupport.h"

namespace {

using qeltest::kBasePart;
using qeltest::readAs;
using qeltest::textOf;

// Google Test builds a new fixture for each test, so the factory exists before a test body starts
// and outlives every object the body owns. The bodies rely on it when they create objects by code.
class ControlClassesTest : public ::testing::Test {
 protected:
  qeltest::ApiFactory factory;
};

// Splits a value into four bytes, lowest first, as the cast to uint8_t keeps just the low eight
// bits of each shift. 1000000 is 0x000F4240 and gives 40 42 0F 00.
std::vector<uint8_t> u32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }

TEST_F(ControlClassesTest, TheFactoryMakesEveryClassForItsCodes) {
  struct Row {
    int32_t code;
    const char* className;
    // The code the made object reports, which can differ from the one asked for: 38 and 76 both
    // make a TextEditControl, and it reports 76 either way.
    uint32_t typeCode;
  };
  const Row rows[] = {
      {33, "StaticTextControl", 33},  {34, "ListBoxControl", 34},  {35, "ComboBoxControl", 35},
      {36, "ButtonControl", 36},      {37, "CheckBoxControl", 37}, {38, "TextEditControl", 76},
      {39, "IntegerEditControl", 39}, {40, "RealEditControl", 40}, {41, "SliderControl", 41},
      {46, "ConstantControl", 46},    {48, "UpDownControl", 48},   {49, "FileChooserButtonControl", 49},
      {55, "FilterControl", 55},      {76, "TextEditControl", 76},
  };
  for (const Row& row : rows) {
    QELbase::Owned<QELapi::Param> made(QELbase::Types::create(row.code));
    ASSERT_NE(made, nullptr) << row.code;
    Control* control = Control::fromParam(made.get());
    ASSERT_NE(control, nullptr) << row.code;
    EXPECT_STREQ(control->getClassName(), row.className) << row.code;
    EXPECT_EQ(made->typeCode(), row.typeCode) << row.code;
  }
}

// Each class read from a text form: its text written and read again gives
// the same text; its stored form read by a new object of its code writes
// the same bytes.
TEST_F(ControlClassesTest, EveryClassReadsWritesAndReadsBackItsForms) {
  struct Row {
    const char* keyword;
    const char* classPart;
    bool hiddenWhenStored = false;  // a filter read from its stored form is invisible
  };
  const Row rows[] = {
      {"static", ""},
      {"button", ""},
      {"checkbox", "on"},
      {"combobox", R"(1 < "a" "b" "c" >)"},
      {"listbox", R"(0 < "x" >)"},
      {"combobox", "0 <>"},
      {"textedit", R"(readOnly "hello")"},
      {"textedit", R"("")"},
      {"intedit", "5 hasMin 0 hasMax 10 linearUnits"},
      {"intedit", "-3 noMin noMax noUnits"},
      {"realedit", "2.5 hasMin -1.5 noMax angularUnits"},
      {"slider", "4 hasMin 0 hasMax 10 velocityUnits"},
      {"constantcontrol", "int 5"},
      {"constantcontrol", R"(string "text")"},
      {"fileChooser", R"("c:/a.txt" "Open" "Text files" "*.txt")"},
      {"filter", R"(off textureKey "skin")", true},
  };
  for (const Row& row : rows) {
    const std::string text = std::string(kBasePart) + row.classPart;
    std::string log;
    auto made = readAs(row.keyword, text, &log);
    ASSERT_NE(made, nullptr) << row.keyword << " " << row.classPart << "\n" << log;
    // The second text is compared with the first and not with the row's own, which leaves the
    // writer free in its spacing and spelling. The rule is only that its output reads back to the
    // same output.
    const std::string written = textOf(*made);
    auto back = readAs(row.keyword, written, &log);
    ASSERT_NE(back, nullptr) << written << "\n" << log;
    EXPECT_EQ(textOf(*back), written) << row.keyword;

    const std::vector<uint8_t> form = qeltest::written(*made);
    auto in = qeltest::streamOf(form);
    // The form begins with the caption and carries no type code, so the factory and fromStream
    // both have to be told the code.
    QELbase::Owned<QELapi::Param> stored(QELbase::Types::create(int32_t(made->typeCode())));
    ASSERT_NE(stored, nullptr);
    ASSERT_EQ(stored->fromStream(in, 0, made->typeCode()), int32_t(form.size())) << row.keyword;
    std::vector<uint8_t> expected = form;
    // Each text has four bytes ahead of its three letters: the caption takes bytes 0 to 6, the key
    // 7 to 13 and the enabled flag 14, which leaves the visible flag at 15. A caption or key of
    // another length in kBasePart would move it.
    const size_t visibleAt = 4 + 3 + 4 + 3 + 1;  // after caption "Cap", key "key" and the enabled byte
    if (row.hiddenWhenStored) expected[visibleAt] = 0;
    EXPECT_EQ(qeltest::written(*stored), expected) << row.keyword;
  }
}

// Every shorter piece of a stored form is refused with a stream code.
TEST_F(ControlClassesTest, TruncatedStoredFormsAreRefused) {
  // keywords[k] and parts[k] form one case, and the loop bound comes from keywords alone. A
  // keyword added without its part would shift the pairs or read past the end of parts.
  const char* keywords[] = {"static", "button", "checkbox", "combobox", "textedit", "intedit",
                            "realedit", "slider", "constantcontrol", "fileChooser", "filter"};
  const char* parts[] = {"", "", "on", R"(0 < "a" >)", R"("t")", "1 noMin noMax noUnits",
                         "1 noMin noMax noUnits", "1 noMin noMax noUnits", "int 7",
                         R"("p" "t" "f" "s")", R"(on textureKey "k")"};
  for (size_t k = 0; k < std::size(keywords); ++k) {
    auto made = readAs(keywords[k], std::string(kBasePart) + parts[k]);
    ASSERT_NE(made, nullptr) << keywords[k];
    const std::vector<uint8_t> form = qeltest::written(*made);
    // n runs from no bytes at all to one short of the whole form, so the cut falls inside fields
    // as well as between them.
    for (size_t n = 0; n < form.size(); ++n) {
      const std::vector<uint8_t> piece(form.begin(), form.begin() + long(n));
      auto in = qeltest::streamOf(piece);
      QELbase::Owned<QELapi::Param> back(QELbase::Types::create(int32_t(made->typeCode())));
      EXPECT_LT(back->fromStream(in, 0, made->typeCode()), 0) << keywords[k] << " " << n;
    }
  }
}

// Stored forms that claim more than they hold, or name what no class makes.
TEST_F(ControlClassesTest, HostileStoredFormsGiveTheirStreamCodes) {
  ButtonControl button;
  // A default button's bytes serve as the leading fields for the other classes in the table: their
  // readers take these first and then meet what the row appends. This works as long as a button
  // stores nothing after the shared fields.
  const std::vector<uint8_t> base = qeltest::written(button);
  auto with = [&](std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out = base;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  struct Row {
    const char* what;
    uint32_t code;
    std::vector<uint8_t> bytes;
    int32_t result;
  };
  // The first row claims 1000000 items and has no bytes after the count. 0x80000000 as a signed
  // count is -2147483648, hence kStreamInvalid and not kStreamBeyondLimit. The text row announces
  // 50 characters and holds one. The filter row announces 4294967280 bytes and holds three; added
  // to a 32-bit position, such a size would wrap round.
  const Row rows[] = {
      {"items beyond the bytes", 35, with({u32(1000000)}), kStreamBeyondLimit},
      {"an item count beyond the signed range", 34, with({u32(0x80000000u)}), kStreamInvalid},
      {"a string longer than the bytes", 76, with({{0}, u32(50), {'a'}}), kStreamBeyondLimit},
      {"a constant of a code no class makes", 46, with({u32(0x7000)}), kStreamInvalid},
      {"filter data beyond the bytes", 55,
       with({u32(0), u32(0), u32(1), {'k'}, u32(0xFFFFFFF0u), {1, 2, 3}}), kStreamBeyondLimit},
  };
  for (const Row& row : rows) {
    auto in = qeltest::streamOf(row.bytes);
    QELbase::Owned<QELapi::Param> made(QELbase::Types::create(int32_t(row.code)));
    EXPECT_EQ(made->fromStream(in, 0, row.code), row.result) << row.what;
  }
}

// Spin buttons store their type code alone: a container or rollout of
// them is no shorter than its count claims, and reads back.
TEST_F(ControlClassesTest, BodilessSpinButtonsReadBackInContainersAndRollouts) {
  auto joined = [](std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  // A count of 1, then code 48 and no body: eight bytes in all. A reader that demanded more than
  // four bytes for each claimed control would refuse them.
  const std::vector<uint8_t> spins = joined({u32(1), u32(48)});
  auto in = qeltest::streamOf(spins);
  ControlContainer container;
  ASSERT_EQ(container.fromStream(in, 0, ControlContainer::kTypeCode), int32_t(spins.size()));
  EXPECT_EQ(qeltest::written(container), spins);

  RolloutControl source;
  source.setKey("r");
  source.addChild(QEL_NEW UpDownControl());
  const std::vector<uint8_t> form = qeltest::written(source);
  auto rolloutIn = qeltest::streamOf(form);
  RolloutControl back;
  // The byte count shows that the whole form was read; the child count below shows that the spin
  // button was kept and not merely read past.
  ASSERT_EQ(back.fromStream(rolloutIn, 0, RolloutControl::kTypeCode), int32_t(form.size()));
  EXPECT_EQ(back.children().size(), 1u);
}

// slotOf gives a method's position in the virtual table. Hosts call through these positions, so
// adding, removing or reordering virtual methods in a face would make already compiled callers
// reach the wrong one. Each face checked here has its own first method at slot 9, after slots 0 to
// 8.
TEST_F(ControlClassesTest, HostFacesStandInTheirSlotOrder) {
  using qeltest::slotOf;
  EXPECT_EQ(slotOf(&QELcon::CheckBox::getValue), 9);
  EXPECT_EQ(slotOf(&QELcon::CheckBox::setValue), 10);
  EXPECT_EQ(slotOf(&QELcon::Button::press), 9);
  for (int64_t slot : {slotOf(&QELcon::ComboBox::getItems), slotOf(&QELcon::ListBox::getItems)}) EXPECT_EQ(slot, 9);
  EXPECT_EQ(slotOf(&QELcon::ComboBox::getValue), 10);
  EXPECT_EQ(slotOf(&QELcon::ComboBox::setValue), 11);
  EXPECT_EQ(slotOf(&QELcon::ListBox::getSelectedIndex), 12);
  EXPECT_EQ(slotOf(&QELcon::ListBox::setSelectedIndex), 13);
  EXPECT_EQ(slotOf(&QELcon::EditText::getValue), 9);
  EXPECT_EQ(slotOf(&QELcon::EditText::setValue), 10);
  // The integer edit face starts with getUnits, which puts getValue at 10 and the limits at 12 and
  // 13. The slider face further down starts with getValue itself, so its limits stand one slot
  // lower, at 11 and 12.
  EXPECT_EQ(slotOf(&QELcon::EditInteger::getUnits), 9);
  EXPECT_EQ(slotOf(&QELcon::EditInteger::getValue), 10);
  EXPECT_EQ(slotOf(&QELcon::EditInteger::setValue), 11);
  EXPECT_EQ(slotOf(&QELcon::EditInteger::getMax), 12);
  EXPECT_EQ(slotOf(&QELcon::EditInteger::getMin), 13);
  EXPECT_EQ(slotOf(&QELcon::EditReal::getUnits), 9);
  EXPECT_EQ(slotOf(&QELcon::EditReal::getMin), 13);
  EXPECT_EQ(slotOf(&QELcon::Slider::getValue), 9);
  EXPECT_EQ(slotOf(&QELcon::Slider::setValue), 10);
  EXPECT_EQ(slotOf(&QELcon::Slider::getMax), 11);
  EXPECT_EQ(slotOf(&QELcon::Slider::getMin), 12);
  EXPECT_EQ(slotOf(&QELcon::FileChooser::getFilters), 9);
  EXPECT_EQ(slotOf(&QELcon::FileChooser::browse), 10);
  EXPECT_EQ(slotOf(&QELcon::FileChooser::getValue), 11);
  EXPECT_EQ(slotOf(&QELcon::FileChooser::setValue), 12);
  // Class slots follow the control's 58.
  EXPECT_GT(slotOf(&BoxControl::randomItem), 57);
  // These checks are relative: addItem must follow randomItem directly, while sampleTextureImage
  // stands three after hasFilter, with exactly two slots between them.
  EXPECT_EQ(slotOf(&BoxControl::addItem), slotOf(&BoxControl::randomItem) + 1);
  EXPECT_GT(slotOf(&CheckBoxControl::randomize), 57);
  EXPECT_GT(slotOf(&FilterControl::hasFilter), slotOf(&CheckBoxControl::randomize));
  EXPECT_EQ(slotOf(&FilterControl::sampleTextureImage), slotOf(&FilterControl::hasFilter) + 3);
  EXPECT_GT(slotOf(&BitmapButtonControl::setWidth), slotOf(&BaseButtonControl::click));
  EXPECT_GT(slotOf(&UpDownControl::setKind), 57);
}

// The host faces are the control's own: a host's call reaches the control.
TEST_F(ControlClassesTest, HostTypesAndFacesAnswerForTheirControls) {
  struct Row {
    const char* keyword;
    const char* part;
    // The type seen through the host face, which need not be the stored one: a textedit answers 38
    // here although its typeCode() is 76, and a filter answers 37 like a checkbox.
    uint32_t hostType;
  };
  const Row rows[] = {{"static", "", 33},           {"button", "", 36},
                      {"checkbox", "on", 37},       {"combobox", R"(0 < "a" >)", 35},
                      {"listbox", R"(0 < "a" >)", 34}, {"textedit", R"("t")", 38},
                      {"intedit", "1 noMin noMax noUnits", 39}, {"realedit", "1 noMin noMax noUnits", 40},
                      {"slider", "1 noMin noMax noUnits", 41},  {"fileChooser", R"("p" "t" "f" "s")", 49},
                      {"filter", R"(on textureKey "k")", 37}};
  for (const Row& row : rows) {
    auto made = readAs(row.keyword, std::string(kBasePart) + row.part);
    ASSERT_NE(made, nullptr) << row.keyword;
    QELcon::BaseControl* face = Control::fromParam(made.get())->hostControl();
    ASSERT_NE(face, nullptr) << row.keyword;
    EXPECT_EQ(face->getType(), row.hostType) << row.keyword;
    EXPECT_EQ(qeltest::text(*face->getKey()), "key");
    EXPECT_EQ(qeltest::text(*face->getCaption()), "Cap");
  }
}

// Every allocation of the readers, the copy and the host's slots fails in
// turn: each reports failure and nothing leaks.
TEST_F(ControlClassesTest, FailedAllocationsLeaveEveryClassDestroyable) {
  const char* keywords[] = {"checkbox", "combobox", "textedit", "intedit", "realedit",
                            "slider", "constantcontrol", "fileChooser", "filter", "static"};
  const char* parts[] = {"on", R"(0 < "a" "b" >)", R"("t")", "1 noMin noMax noUnits", "1 noMin noMax noUnits",
                         "1 noMin noMax noUnits", R"(string "v")", R"("p" "t" "f" "s")",
                         R"(on textureKey "k")", ""};
  for (size_t k = 0; k < std::size(keywords); ++k) {
    const std::string text = std::string(kBasePart) + parts[k];
    auto made = readAs(keywords[k], text);
    ASSERT_NE(made, nullptr);
    const uint32_t code = made->typeCode();
    const std::vector<uint8_t> form = qeltest::written(*made);
    // The lambda builds its stream, objects and creator afresh on each run, so a run with a failed
    // allocation leaves nothing behind for the next.
    EXPECT_TRUE(qeltest::sweepAllocations([&](auto arm) {
      auto in = qeltest::streamOf(form);
      QELbase::Owned<QELapi::Param> back(QELbase::Types::create(int32_t(code)));
      QELbase::Owned<QELapi::Param> fromText(QELbase::Types::create(int32_t(code)));
      QELbase::Creator creator;
      creator.setInputText(text.c_str());
      std::ostringstream sink;
      creator.setLogStream(&sink);
      // Armed only after the setup, so that the failures hit the two reads and the clone and not
      // the objects they need.
      arm();
      const int32_t read = back->fromStream(in, 0, code);
      const bool textRead = fromText->readText(creator);
      // The clone runs even when a read has failed, so copying a half-filled object is exercised
      // too.
      QELbase::Owned<QELapi::Param> copy(back->clone());
      return read == int32_t(form.size()) && textRead && copy;
    })) << keywords[k];
  }
}

// Each class numbered from 100 at (5, 20), with and without its random
// button: the templates it emits, written here from the template layout,
// and an item count equal to the items emitted.
TEST_F(ControlClassesTest, ItemTemplatesMatchTheLayoutWithAndWithoutARandomButton) {
  using qeltest::ItemBytes;
  // Fits the rows whose control itself takes the single id 100, so that the button gets 101.
  // Numeric edits use 101 for the spin button and sliders use it for the label; their rows spell
  // out a button with id 102.
  const ItemBytes random{0x50010080, 5, 20, 7, 11, 101, 0x80, u"", u""};
  struct Row {
    const char* keyword;
    const char* part;
    bool random;
    // Listed in the order of emission, which is not the order of ids: the random button comes
    // first although the main item holds id 100.
    std::vector<ItemBytes> items;
  };
  // The random button spans 5 to 12 and moves the next item to 14. In a numeric edit the spin
  // button lies over the right end of the field: field 5 to 42, spin button 35 to 42, label from
  // 44. The label ends at 100 with or without the random button, as 44 + 56 and 53 + 47. A slider
  // keeps its label at y 20 and puts the random button and the bar at 28.
  const std::vector<Row> rows = {
      {"static", "", false, {{0x50000000, 5, 20, 95, 9, 100, 0x82, u"", u"Cap"}}},
      {"button", "", false, {{0x50010000, 5, 20, 84, 12, 100, 0x80, u"", u"Cap"}}},
      {"checkbox", "on", false, {{0x50010003, 5, 20, 84, 12, 100, 0x80, u"", u"Cap"}}},
      {"checkbox", "on", true, {random, {0x50010003, 14, 20, 77, 12, 100, 0x80, u"", u"Cap"}}},
      {"combobox", R"(0 < "a" >)", true, {random, {0x50210143, 14, 20, 77, 50, 100, 0x85, u"", u"Cap"}}},
      {"listbox", R"(0 < "a" >)", false, {{0x50A10003, 5, 20, 84, 50, 100, 0x83, u"", u"Cap"}}},
      {"textedit", R"(readOnly "t")", false, {{0x50810880, 5, 20, 84, 12, 100, 0x81, u"", u"Cap"}}},
      {"textedit", R"("t")", true, {random, {0x50810080, 14, 20, 77, 12, 100, 0x81, u"", u"Cap"}}},
      {"fileChooser", R"("p" "t" "f" "s")", true, {random, {0x50010000, 14, 20, 77, 12, 100, 0x80, u"", u"Cap"}}},
      {"intedit",
       "1 noMin noMax noUnits",
       false,
       {{0x50812080, 5, 20, 37, 12, 100, 0x81, u"", u""},
        {0x50000096, 35, 20, 7, 12, 101, 0, u"msctls_updown32", u""},
        {0x50000000, 44, 20, 56, 9, 102, 0x82, u"", u"Cap"}}},
      {"intedit",
       "1 noMin noMax noUnits",
       true,
       {{0x50010080, 5, 20, 7, 11, 102, 0x80, u"", u""},
        {0x50812080, 14, 20, 37, 12, 100, 0x81, u"", u""},
        {0x50000094 | 0x02, 44, 20, 7, 12, 101, 0, u"msctls_updown32", u""},
        {0x50000000, 53, 20, 47, 9, 103, 0x82, u"", u"Cap"}}},
      {"realedit",
       "1 noMin noMax noUnits",
       true,
       {{0x50000080, 5, 20, 7, 11, 102, 0x80, u"", u""},
        {0x50810080, 14, 20, 37, 12, 100, 0x81, u"", u""},
        {0x50000094, 44, 20, 7, 12, 101, 0, u"msctls_updown32", u""},
        {0x50000000, 53, 20, 47, 9, 103, 0x82, u"", u"Cap"}}},
      {"slider",
       "1 noMin noMax noUnits",
       false,
       {{0x50000000, 5, 20, 95, 9, 101, 0x82, u"", u"Cap"},
        {0x50010100, 5, 28, 84, 12, 100, 0, u"msctls_trackbar32", u""}}},
      {"slider",
       "1 noMin noMax noUnits",
       true,
       {{0x50010080, 5, 28, 7, 11, 102, 0x80, u"", u""},
        {0x50000000, 5, 20, 95, 9, 101, 0x82, u"", u"Cap"},
        {0x50010100, 14, 28, 77, 12, 100, 0, u"msctls_trackbar32", u""}}},
  };
  for (const Row& row : rows) {
    auto made = readAs(row.keyword, std::string(kBasePart) + row.part);
    ASSERT_NE(made, nullptr) << row.keyword;
    Control* control = Control::fromParam(made.get());
    // Set before setId, which deals out one id per item: an intedit takes 100 to 102 without the
    // button and 100 to 103 with it, so next is 103 or 104.
    control->setRandomButton(row.random);
    const uint32_t next = control->setId(100);
    control->setPosition(5, 20);
    std::vector<uint8_t> bytes;
    for (const ItemBytes& item : row.items) {
      const std::vector<uint8_t> one = qeltest::itemTemplates({item});
      bytes.insert(bytes.end(), one.begin(), one.end());
    }
    EXPECT_EQ(qeltest::emitted(*control), bytes) << row.keyword << (row.random ? " with" : " without");
    // A dialog template states its item count in the header, apart from the items, so a count that
    // differs from what is emitted would spoil the whole template.
    EXPECT_EQ(control->getItemCount(), int32_t(row.items.size())) << row.keyword;
    EXPECT_EQ(next, 100 + uint32_t(row.items.size())) << row.keyword;
    // Hiding has to bring the count and the emitted bytes down to nothing together, so that the
    // two still agree.
    control->setVisible(false);
    EXPECT_EQ(control->getItemCount(), 0);
    EXPECT_TRUE(qeltest::emitted(*control).empty());
  }
}

// A filter counts no items and emits none, whatever its flags; a constant
// neither.
TEST_F(ControlClassesTest, InvisibleClassesCountNoItemsWhateverTheirFlags) {
  for (const char* keyword : {"filter", "constantcontrol"}) {
    auto made = readAs(keyword, std::string(kBasePart) + (keyword[0] == 'f' ? R"(on textureKey "k")" : "int 1"));
    ASSERT_NE(made, nullptr);
    Control* control = Control::fromParam(made.get());
    // The qualified call runs Control's own setVisible even where a class overrides it, so the
    // flag is raised behind the class's back. The zero count and the empty output must then come
    // from the class and not from the flag.
    control->Control::setVisible(true);
    EXPECT_EQ(control->getItemCount(), 0) << keyword;
    EXPECT_TRUE(qeltest::emitted(*control).empty()) << keyword;
  }
}

}  // namespace
