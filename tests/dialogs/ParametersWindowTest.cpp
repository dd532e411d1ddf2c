// The parameters window over an instance's controls: the column it builds
// from the host faces, the round trip of a value between a toolkit control
// and its parameter control, and the host's road through the instance
// interface of the API object.
#include "dialogs/ParametersWindow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/QELapiInternal.h"
#include "base/PrimParam.h"
#include "content/Instance.h"
#include "content/InstanceInterface.h"
#include "controls/ControlServices.h"
#include "dialogs/DialogsRegistration.h"
#include "dialogs/InstanceDialogs.h"
#include "qel/ImageControl.h"
#include "qel/ParamControls.h"
#include "tests/controls/ClassTestSupport.h"
#include "tests/controls/ControlTestSupport.h"
#include "tests/win/WindowTestSupport.h"
#include "win/ControlCheckBox.h"
#include "win/ControlEditNumber.h"
#include "win/ControlItemContainer.h"
#include "win/ControlSlider.h"

namespace {

using QELdialogs::ParametersWindow;

// The base part that the described controls share unless they bring their own: caption,
// visibility, enabled state, an empty list and no effect on others. The trailing space separates
// it from the class part appended to it.
constexpr const char* kPlain = R"("Cap" visible enabled <> doesNotAffectOthers )";

// Text forms: keyword, then the class part (or "base=..." for a base part of its own).
struct Described {
  const char* key;
  const char* keyword;
  std::string part;
  // Overridden where a test needs an invisible control or one that affects others.
  std::string base = kPlain;
};

// Reads each description into a control and passes the finished list to the instance. If one
// cannot be read, the helper returns before that last step and the instance gets no controls.
void load(Instance& instance, const std::vector<Described>& controls) {
  HashedParamList list;
  for (const Described& d : controls) {
    auto made = qeltest::readAs(d.keyword, d.base + d.part, nullptr, d.key);
    ASSERT_NE(made, nullptr) << d.key;
    // Ownership moves to the list with release.
    list.add(d.key, made.release(), false);
  }
  instance.getControlContainer().addFromParamList(list, true);
}

struct Rect {
  int32_t x, y, cx, cy;
  // Compares the four numbers together, so one EXPECT_EQ checks position and size.
  bool operator==(const Rect&) const = default;
};

Rect rectOf(const QELwin::ControlBase* control) {
  Rect r{};
  control->getRect(&r.x, &r.y, &r.cx, &r.cy);
  return r;
}

// The cast is unchecked, so it fits just those controls whose value is an int parameter, such as
// the integer edits and check boxes used here.
int32_t intValue(Control* control) { return static_cast<PrimParam<int>*>(control->getValue())->get(); }

// The window is declared last and is therefore destroyed first, while the instance and the host
// window it refers to still exist.
class ParametersWindowTest : public ::testing::Test {
 protected:
  Control* control(const char* key) { return instance.getControlContainer().findByKey(key); }
  void open() {
    // Set before create, which builds the column from the instance's controls.
    window.setInstance(&instance);
    window.create(host.window, nullptr, QELwin::kModeChild);
    ASSERT_NE(window.windowHandle(), nullptr);
  }
  template <class T>
  T* toolkit(int32_t index) {
    // The index counts entries, not parameter controls: a number field takes two, itself and its
    // label. The cast is unchecked, so the caller must name the right type.
    return static_cast<T*>(window.entryAt(index).toolkit);
  }

  qeltest::ApiFactory factory;
  qeltest::RecordingHost host;
  Instance instance;
  ParametersWindow window{nullptr};
};

// Three visible controls make five entries, because the number field and the slider each add a
// label, and the invisible box adds none. The column starts at 10; the number row takes 21, the
// slider with its label 36 and the check box 21. That puts the slider's label at 31, the check box
// at 67 and the bottom at 88.
TEST_F(ParametersWindowTest, NumbersAndBoxesStackInOneColumnWithLabelsBesideThem) {
  load(instance, {{"count", "intedit", "5 hasMin 0 hasMax 100 noUnits"},
                  {"bar", "slider", "2 hasMin 0 hasMax 10 noUnits"},
                  {"check", "checkbox", "on"},
                  {"gone", "checkbox", "on", R"("Gone" invisible enabled <> doesNotAffectOthers )"}});
  open();
  EXPECT_EQ(window.composed().getWidth(), ParametersWindow::kWidth);
  EXPECT_EQ(window.composed().getHeight(), 10 + 21 + 36 + 21);
  ASSERT_EQ(window.entryCount(), 5);
  const std::vector<std::pair<QELcon::BaseControl*, Rect>> expected = {
      {control("count")->hostControl(), {14, 10, 56, 20}},
      {nullptr, {74, 10, 76, 20}},
      {nullptr, {14, 31, 126, 13}},
      {control("bar")->hostControl(), {14, 44, 126, 20}},
      {control("check")->hostControl(), {14, 67, 126, 20}},
  };
  for (int32_t i = 0; i < 5; ++i) {
    EXPECT_EQ(window.entryAt(i).parameter, expected[size_t(i)].first) << i;
    EXPECT_EQ(rectOf(window.entryAt(i).toolkit), expected[size_t(i)].second) << i;
    // The entry's index is stored on both sides: in the toolkit control here, and in the host
    // control below. Either side can find its pair from it.
    EXPECT_EQ(window.entryAt(i).toolkit->getUserData(), i);
    EXPECT_EQ(window.entryAt(i).toolkit->getText(), TLabel("Cap")) << i;
    EXPECT_NE(window.entryAt(i).toolkit->getHwnd(), nullptr) << i;
  }
  EXPECT_EQ(control("count")->hostControl()->getUserData(), 0u);
  EXPECT_EQ(control("check")->hostControl()->getUserData(), 4u);
  EXPECT_EQ(toolkit<QELwin::ControlEditInteger>(0)->getValue(), 5);
  EXPECT_EQ(toolkit<QELwin::ControlEditInteger>(0)->getMaximum(), 100);
  EXPECT_EQ(toolkit<QELwin::ControlSlider>(3)->getValue(), 2);
  EXPECT_EQ(toolkit<QELwin::ControlCheckBox>(4)->getState(), 1);
}

// The children get their entries first and the frame follows, since its height depends on where
// they end. The frame starts at 10, the buttons are at 26 and 47, and the frame's height of 66
// ends at 76, where the next control begins.
TEST_F(ParametersWindowTest, ARolloutFramesItsChildrenAfterThem) {
  const std::string button = std::string(" ") + kPlain;
  load(instance,
       {{"group", "rollout", std::string("< \"one\" button") + button + " \"two\" button" + button + " >"},
        {"after", "checkbox", "off"}});
  open();
  ASSERT_EQ(window.entryCount(), 4);
  EXPECT_EQ(rectOf(window.entryAt(0).toolkit), (Rect{14, 26, 126, 20}));
  EXPECT_EQ(rectOf(window.entryAt(1).toolkit), (Rect{14, 47, 126, 20}));
  EXPECT_EQ(rectOf(window.entryAt(2).toolkit), (Rect{7, 10, 146, 66}));
  EXPECT_EQ(window.entryAt(2).parameter, control("group")->hostControl());
  EXPECT_EQ(rectOf(window.entryAt(3).toolkit), (Rect{14, 76, 126, 20}));
}

TEST_F(ParametersWindowTest, AnImageTakesTheHeightOfItsDisplaySizeAtTheColumnsWidth) {
  load(instance, {{"picture", "imageControl", R"("pic.bmp" size 126 63)"}, {"after", "checkbox", "off"}});
  open();
  int32_t width = 0, height = 0;
  // The expected height is taken from the control itself; the following entry then starts 1 below
  // the image.
  static_cast<QELcon::Image*>(control("picture")->hostControl())->displaySize(&width, &height);
  ASSERT_EQ(width, 126);
  ASSERT_EQ(window.entryCount(), 2);
  EXPECT_EQ(rectOf(window.entryAt(0).toolkit), (Rect{14, 10, 126, height}));
  EXPECT_EQ(rectOf(window.entryAt(1).toolkit), (Rect{14, 10 + height + 1, 126, 20}));
}

TEST_F(ParametersWindowTest, ATypedValueIsClampedByTheParameterAndShownClamped) {
  load(instance, {{"count", "intedit", "5 hasMin 0 hasMax 100 noUnits"}});
  open();
  auto* edit = toolkit<QELwin::ControlEditInteger>(0);
  // The 150 goes to the parameter, which limits it to its maximum of 100, and that result comes
  // back to the edit's value and its visible text.
  edit->setValue(150);
  EXPECT_EQ(intValue(control("count")), 100);
  EXPECT_EQ(edit->getValue(), 100);
  EXPECT_EQ(qeltest::windowTextOf(edit->getHwnd()), L"100");
}

// The effect says that a count from 50 to 100 sets "check" to 1. Typing 60 falls in that range, so
// the change runs from the edit to its parameter, on to the other parameter and out to that one's
// toolkit box.
TEST_F(ParametersWindowTest, AnEffectOnAnotherControlReachesItsToolkitControl) {
  load(instance, {{"count", "intedit", "5 hasMin 0 hasMax 100 noUnits",
                   R"("Cap" visible enabled <> affectsOthers < 50 100 "check" int 1 > )"},
                  {"check", "checkbox", "off"}});
  open();
  // Entry 2, because the number field and its label take entries 0 and 1.
  auto* box = toolkit<QELwin::ControlCheckBox>(2);
  ASSERT_EQ(box->getState(), 0);
  toolkit<QELwin::ControlEditInteger>(0)->setValue(60);
  EXPECT_EQ(intValue(control("check")), 1);
  EXPECT_EQ(box->getState(), 1);
  // The other way: the check box's own click writes its parameter.
  box->setState(0);
  EXPECT_EQ(intValue(control("check")), 0);
}

// The toolkit control keeps the state and caption it was built with; later changes on the
// parameter control are not carried over.
TEST_F(ParametersWindowTest, EnabledAndCaptionChangesLeaveTheToolkitControlAlone) {
  load(instance, {{"check", "checkbox", "off"}});
  open();
  control("check")->setEnabled(false);
  control("check")->setCaption("Other");
  EXPECT_TRUE(window.entryAt(0).toolkit->isEnabled());
  EXPECT_EQ(window.entryAt(0).toolkit->getText(), TLabel("Cap"));
}

TEST_F(ParametersWindowTest, OnlyThePairsOwnControlsAreHeard) {
  load(instance, {{"check", "checkbox", "off"}});
  open();
  auto* box = toolkit<QELwin::ControlCheckBox>(0);
  // A control whose user word names pair 0 but which is not its control.
  QELbase::Owned<QELapi::Param> copy(control("check")->clone());
  auto* other = static_cast<Control*>(copy.get());
  // The index alone would lead to the real pair, so the window must also compare the control with
  // the one stored there. Otherwise the copy's value of 1 would show up in the box.
  other->hostControl()->setUserData(0);
  const PrimParam<int> on(1);
  other->setValueIfEnabled(&on);
  window.notify(other->hostControl(), QELcon::kValueChanged);
  EXPECT_EQ(box->getState(), 0);

  // Once the instance replaces its controls, edits go nowhere.
  instance.notifyListeners(QELcon::kCopyStarting);
  EXPECT_EQ(window.entryAt(0).parameter, nullptr);
  box->setState(1);
  EXPECT_EQ(intValue(control("check")), 0);
}

// A field with linear units points at the window's own unit object, so changing that object's
// factor is enough to reach it: 2 times 100 is shown as 200. A field without units holds nullptr.
TEST_F(ParametersWindowTest, NumericFieldsFollowTheHostsUnits) {
  load(instance,
       {{"length", "realedit", "2 noMin noMax linearUnits"}, {"plain", "realedit", "2 noMin noMax noUnits"}});
  open();
  EXPECT_EQ(window.entryAt(0).toolkit->getUnits(), &window.toolkitUnits(1));
  // Entry 2 is the second field, since the first one's label takes entry 1.
  EXPECT_EQ(window.entryAt(2).toolkit->getUnits(), nullptr);
  window.setUnit(1, 100.0, "cm");
  EXPECT_DOUBLE_EQ(window.toolkitUnits(1).getFactor(), 100.0);
  EXPECT_EQ(qeltest::windowTextOf(window.entryAt(0).toolkit->getHwnd()).rfind(L"200", 0), 0u);
}

TEST_F(ParametersWindowTest, WithoutControlsTheWindowIsEmptyAndClosingDeletesTheToolkitControls) {
  open();
  EXPECT_EQ(window.entryCount(), 0);
  EXPECT_EQ(window.composed().getHeight(), ParametersWindow::kTop);
  window.close(0);
  EXPECT_EQ(window.windowHandle(), nullptr);
}

// The combo box is sorted while the parameter keeps its given order, so positions do not match:
// "red" is index 0 in the parameter but comes last in the box. Matching by text keeps both sides
// on the same choice.
TEST_F(ParametersWindowTest, AChoiceTravelsBothWaysByItemText) {
  load(instance,
       {{"colour", "combobox", R"(0 < "red" "green" "blue" >)"}, {"size", "listbox", R"(1 < "s" "m" >)"}});
  open();
  for (int32_t i : {0, 1}) {
    auto* box = toolkit<QELwin::ControlItemContainer>(i);
    QELwin::ControlItem* selected = box->findItem(QELwin::ControlItem::kSelected, nullptr, 0);
    ASSERT_NE(selected, nullptr) << i;
    // The starting indices 0 and 1 select "red" and "m".
    EXPECT_EQ(selected->getText(0), TLabel(i == 0 ? "red" : "m"));
  }
  auto* combo = toolkit<QELwin::ControlItemContainer>(0);
  // Sorted by text.
  EXPECT_EQ(combo->getFirst(nullptr)->getText(0), TLabel("blue"));
  combo->findItemByText("green", 0)->setSelected(true);
  EXPECT_EQ(qeltest::narrow(*static_cast<TLabel*>(control("colour")->getValue())), "green");
  auto* face = static_cast<QELcon::ComboBox*>(control("colour")->hostControl());
  face->setValue(QELapi::TextRef("blue"));
  EXPECT_TRUE(combo->findItemByText("blue", 0)->isSelected());
}

// A file chooser's button opens the control's own file dialog.
TEST_F(ParametersWindowTest, AFileChoosersButtonBrowsesForItsPath) {
  // Must exist while the button is pressed: it answers the file dialog with the path checked
  // below.
  qeltest::ChosenFile chooser;
  load(instance, {{"file", "fileChooser", R"("none" "Open" "Texts" "*.txt")"}});
  open();
  window.entryAt(0).toolkit->notify(QELwin::kStopNever, QELwin::kEventClicked);
  EXPECT_EQ(qeltest::narrow(*static_cast<TLabel*>(control("file")->getValue())), "chosen.txt");
}

// The window belongs to the fixture and outlives this instance. Deleting the instance must make
// the window let go of it, so that close does not reach a deleted object.
TEST_F(ParametersWindowTest, AnInstanceDeletedFirstIsNotCalledAgain) {
  QELbase::Owned<Instance> gone(QEL_NEW Instance());
  load(*gone, {{"check", "checkbox", "off"}});
  window.setInstance(gone.get());
  window.create(host.window, nullptr, QELwin::kModeChild);
  ASSERT_EQ(window.entryCount(), 1);
  gone.reset();
  window.close(0);
  EXPECT_EQ(window.entryCount(), 0);
  window.setInstance(nullptr);
}

// The host's road: the API object's instance interface, mode 2.
TEST(ParametersWindowHostTest, TheInstanceInterfaceShowsTheParametersWindowInTheHostsWindow) {
  // Registered before the interface is asked to show a window.
  QELdialogs::registerDialogs();
  QELapi::Api* api = QELapiInternal::getAPI(0);
  ASSERT_NE(api, nullptr);
  {
    qeltest::ApiFactory factory;
    qeltest::RecordingHost host;
    QELbase::Owned<Instance> instance(QEL_NEW Instance());
    load(*instance, {{"count", "intedit", "5 hasMin 0 hasMax 100 noUnits"}});
    // newInterface returns a general object that the caller owns. It is declared after the
    // instance, so it is destroyed first and never outlives the instance it points to.
    QELbase::Owned<QELapi::BaseObject> made(api->newInterface(InstanceInterface::kInterfaceCode));
    auto* face = static_cast<InstanceInterface*>(made.get());
    ASSERT_NE(face, nullptr);
    face->setInstance(instance.get());
    EXPECT_EQ(face->show(host.window, 2), 0);
    ASSERT_NE(face->window(), nullptr);
    // The kind is checked first because the cast on the next line is unchecked.
    ASSERT_EQ(face->window()->kind(), QELcontent::InstanceWindow::kParameters);
    ParametersWindow& window = static_cast<QELdialogs::ParametersFace*>(face->window())->window();
    ASSERT_NE(window.windowHandle(), nullptr);
    EXPECT_EQ(GetParent(window.windowHandle()), host.window);
    EXPECT_TRUE(IsWindowVisible(window.windowHandle()));
    auto* edit = static_cast<QELwin::ControlEditInteger*>(window.entryAt(0).toolkit);
    edit->setValue(42);
    EXPECT_EQ(intValue(instance->getControlContainer().findByKey("count")), 42);
    // Hiding keeps the window object, so the reference stays usable for the next check.
    face->hide();
    EXPECT_FALSE(IsWindowVisible(window.windowHandle()));
    // Mode 1 replaces it by the content selection dialog.
    EXPECT_EQ(face->show(host.window, 1), 0);
    ASSERT_NE(face->window(), nullptr);
    EXPECT_EQ(face->window()->kind(), QELcontent::InstanceWindow::kSelection);
  }
  // The inner block has ended by now, so the interface and the instance are destroyed before the
  // API object they were used with.
  api->destroy(QELapi::kDestroyFree);
}

}  // namespace
