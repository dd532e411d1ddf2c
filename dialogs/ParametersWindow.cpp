/*
 * Builds a column of toolkit controls that mirrors the visible controls of an instance and keeps
 * the values of both sides in step. create runs buildControls, which collects pairs of parameter
 * and toolkit control in m_entries and then adds the toolkit side to m_surface. The index of a
 * pair is stored as user data on its controls, so notify can carry a parameter's value to the
 * toolkit and onEvent can carry user input back. m_parameterNotifyDepth stops the first direction
 * from setting off the second. close and the next create take the pairs apart, touching the
 * parameters only while their instance is alive.
 */
#include "dialogs/ParametersWindow.h"

#include <cmath>

#include "content/Instance.h"
#include "controls/Control.h"
#include "qel/ImageControl.h"
#include "qel/ParamControls.h"
#include "qel/Rollout.h"
#include "win/ControlButton.h"
#include "win/ControlCheckBox.h"
#include "win/ControlComboBox.h"
#include "win/ControlEdit.h"
#include "win/ControlEditNumber.h"
#include "win/ControlFrame.h"
#include "win/ControlImage.h"
#include "win/ControlListBox.h"
#include "win/ControlSlider.h"
#include "win/ControlStaticText.h"

namespace QELdialogs {
namespace {

// Host type codes of the parameter controls.
enum : uint32_t {
  // buildItems tests just the outer bounds, 33 and 54. A code in a gap, such as 45, gets as far as
  // buildOne's default case and produces nothing.
  kStaticText = 33,
  kListBox = 34,
  kComboBox = 35,
  kButton = 36,
  kCheckBox = 37,
  kEditText = 38,
  kEditInteger = 39,
  kEditReal = 40,
  kSlider = 41,
  kRollout = 42,
  kFileChooser = 49,
  kImage = 54,
};

// The column's geometry, in the window's units.
constexpr int32_t kLeft = 14;
constexpr int32_t kColumnWidth = 126;
constexpr int32_t kRowHeight = 20;
constexpr int32_t kRowStep = 21;
constexpr int32_t kFieldWidth = 56;
constexpr int32_t kLabelGap = 4;
// A label beside a field starts at 14 + 56 + 4 = 74 and ends at 74 + 76 = 150. That is past the
// column's right edge at 140 but inside the frame's at 7 + 146 = 153.
constexpr int32_t kLabelWidth = 76;
constexpr int32_t kSliderLabelHeight = 13;
constexpr int32_t kSliderStep = 23;
constexpr int32_t kFrameLeft = 7;
constexpr int32_t kFrameWidth = 146;
constexpr int32_t kFrameTop = 16;
constexpr int32_t kFrameBottom = 8;
// The height of a combo box takes in its dropped list, so it is far larger than the kRowStep that
// the box uses up in the column.
constexpr int32_t kComboDropHeight = 81;
constexpr int32_t kStaticHeight = 15;
constexpr int32_t kStaticStep = 16;

// A wide view of the text, never null: an empty text is still a text.
QELapi::TextRef refOf(TLabel& text) { return QELapi::TextRef(QELapi::kWide, text.tcharText(true)); }

TLabel textOf(const QELapi::TString* text) { return text ? TLabel(TLabelArg(*text)) : TLabel(); }

// The cast is unchecked: the caller must have matched getType with Face first.
template <class Face>
Face* faceOf(QELcon::BaseControl* control) {
  return static_cast<Face*>(control);
}

// The picture of an image control drawn at width x height, handed over.
void drawImage(QELcon::Image* image, QELwin::ControlImage* picture, int32_t width, int32_t height) {
  picture->setBitmap(static_cast<HBITMAP>(image->draw(nullptr, width, height)));
}

// Fills a list or combo box with the control's items and selects its value.
void fillChoice(QELcon::ItemChoice* choice, QELwin::ControlItemContainer* box) {
  box->setSorted(true, nullptr, nullptr);
  int32_t count = 0;
  // The array and its strings belong to this function: each string is destroyed once its item is
  // added, then the array is released. Null slots are skipped.
  QELapi::TString** items = choice->getItems(&count);
  for (int32_t i = 0; i < count; ++i) {
    if (items[i]) box->addItem(nullptr, TLabelArg(*items[i]));
    QELbase::destroy(items[i]);
  }
  QELbase::release(items);
  const TLabel value = textOf(choice->getValue());
  // A value that matches no item selects nothing.
  if (QELwin::ControlItem* item = box->findItemByText(TLabelArg(value), 0)) item->setSelected(true);
}

}  // namespace

ParametersWindow::ParametersWindow(const Units* units) : SingleInstanceDialog(units) {
  // bindEntries gives the toolkit controls pointers to these slots, so setUnit later changes a
  // slot in place and the array has to outlive the controls.
  for (int32_t i = 0; i < kUnitCount; ++i)
    m_toolkitUnits[i].set(getUnits().getFactor(i), getUnits().getName(i));
}

ParametersWindow::~ParametersWindow() {
  // Inside a destructor this call reaches this class's own close, so the pairs are released while
  // m_surface still exists.
  close(0);
  listen(false);
}

void ParametersWindow::listen(bool add) {
  // A host may delete the instance before the window: a dead one is not called.
  if (Instance* instance = Instance::fromHost(getInstance())) instance->setCallback(this, add);
}

int32_t ParametersWindow::setInstance(Instance* instance) {
  // listen works on getInstance(), so the old instance has to be left before the base class
  // replaces it and the new one joined afterwards. Controls already built still belong to
  // m_builtFrom until close or the next create.
  listen(false);
  SingleInstanceDialog::setInstance(instance);
  listen(true);
  return 0;
}

INT_PTR ParametersWindow::create(HWND parent, HWND host, int32_t mode) {
  if (m_surface.getHwnd()) return 0;
  // buildControls swaps its new list into m_entries and lets the old one go without disposing of
  // its controls, so an earlier build must be released first.
  releaseControls(true);
  // Stays at kTop if the build throws; the window is then created all the same, with that height.
  int32_t bottom = kTop;
  QELbase::noThrow([&] { bottom = buildControls(); });
  m_surface.setWidth(kWidth);
  m_surface.setHeight(bottom);
  // The qualified name runs ComposedWindow's own version, whatever the class of m_surface
  // overrides. The same holds in close, getTemplate and handleMessage.
  return m_surface.ComposedWindow::create(parent, host, mode);
}

void ParametersWindow::close(INT_PTR result) {
  // The window closes before its controls are released. Afterwards m_entries is empty.
  m_surface.ComposedWindow::close(result);
  releaseControls(true);
}

void ParametersWindow::getTemplate(int32_t* resourceId, QELwin::TemplateBytes* bytes) {
  m_surface.ComposedWindow::getTemplate(resourceId, bytes);
}

INT_PTR ParametersWindow::handleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // A click on the window itself goes to the parent and not to the surface. lParam is passed on
  // unconverted, so its point is still relative to hwnd.
  if (message == WM_LBUTTONDOWN) {
    ::SendMessageW(::GetParent(hwnd), message, wParam, lParam);
    return 0;
  }
  return m_surface.ComposedWindow::handleMessage(hwnd, message, wParam, lParam);
}

void ParametersWindow::setUnit(int32_t index, double factor, TLabelArg name) {
  SingleInstanceDialog::setUnit(index, factor, std::move(name));
  // The base class sees any index, but the slots take just 0 to kUnitCount - 1. The values are
  // read back from getUnits so that a slot holds what the base stored.
  if (index < 0 || index >= kUnitCount) return;
  m_toolkitUnits[index].set(getUnits().getFactor(index), getUnits().getName(index));
}

int32_t ParametersWindow::buildControls() {
  int32_t y = kTop;
  Instance* instance = Instance::fromHost(getInstance());
  QELcon::BaseControl** controls = nullptr;
  const int32_t count = instance ? instance->getControls(&controls) : 0;
  // Set before buildItems because libraryControl searches this instance, and needed by dropEntries
  // if the build fails.
  m_builtFrom = instance;
  // Collected apart from m_entries, which stays empty until the whole column has been built.
  EntryList built;
  try {
    buildItems(&y, built, controls, count);
    m_entries.swap(built);
  } catch (...) {
    // The array is released but not the controls in it. The toolkit controls made so far are
    // disposed of, and the exception goes on to the noThrow in create.
    QELbase::release(controls);
    dropEntries(built);
    throw;
  }
  QELbase::release(controls);
  bindEntries();
  return y;
}

void ParametersWindow::bindEntries() {
  for (size_t i = 0; i < m_entries.size(); ++i) {
    const Entry& entry = m_entries[i];
    uint32_t unit = 0;
    if (entry.parameter) {
      // The index is the place in m_entries, not in the instance's array. An integer field
      // followed by a check box gives entries 0 (field), 1 (its label, without a parameter) and 2
      // (check box), so the check box's parameter carries 2.
      entry.parameter->setUserData(uint32_t(i));
      if (const Control* own = libraryControl(entry.parameter)) unit = own->getUnits();
    }
    entry.toolkit->setUserData(int32_t(i));
    // Unit 0 means no unit, and a number beyond the table is ignored too. A label has no parameter
    // and so keeps 0.
    if (unit != 0 && unit < uint32_t(kUnitCount)) entry.toolkit->setUnits(&m_toolkitUnits[unit]);
    m_surface.addControl(entry.toolkit, false);
  }
}

// Finds the container's control whose hostControl is the given face, or null. It compares pointers
// and never calls into face, and it looks one level deep into embedded controls. Each call is a
// linear search through a fresh array, which is released here while the controls stay with the
// container.
Control* ParametersWindow::libraryControl(const QELcon::BaseControl* face) const {
  Instance* instance = m_builtFrom;
  if (!instance || !face) return nullptr;
  int32_t count = 0;
  Control** all = instance->getControlContainer().allControls(&count);
  Control* found = nullptr;
  auto check = [&](Control* control) {
    if (!found && control && control->hostControl() == face) found = control;
  };
  for (int32_t i = 0; i < count && !found; ++i) {
    check(all[i]);
    if (const Control::ControlList* embedded = all[i]->embeddedControls()) {
      for (Control* part : *embedded) check(part);
    }
  }
  QELbase::release(all);
  return found;
}

// Takes over the toolkit control even on failure: if the list cannot grow, the control is deleted
// here, so callers must not delete it. A negative event means that the window does not listen to
// it.
void ParametersWindow::append(EntryList& out, QELcon::BaseControl* parameter, QELwin::ControlBase* toolkit,
                              int32_t event) {
  try {
    out.push_back(Entry{parameter, toolkit});
  } catch (...) {
    delete toolkit;
    throw;
  }
  // The events form a variable argument list that kEndOfEvents must close.
  if (event >= 0) toolkit->setListener(this, true, event, QELwin::kEndOfEvents);
}

void ParametersWindow::buildItems(int32_t* y, EntryList& out, QELcon::BaseControl* const* controls,
                                  int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    QELcon::BaseControl* control = controls[i];
    if (!control || !control->isVisible()) continue;
    const uint32_t type = control->getType();
    // A control that libraryControl cannot find in the instance's container is left out, even if
    // its type is known.
    if (type < kStaticText || type > kImage || !libraryControl(control)) continue;
    // Static texts and rollouts get no callback: showParameter has nothing to update for them.
    if (buildOne(y, out, control, type) && type != kStaticText && type != kRollout)
      control->setCallback(this, true);
  }
}

// Each kind's toolkit control: its text, enabled state and rectangle, the
// event the window listens to, and the rows it takes.
bool ParametersWindow::buildOne(int32_t* y, EntryList& out, QELcon::BaseControl* control, uint32_t type) {
  // Read once, because a kind with a separate label uses the caption twice, through dress and
  // through label.
  const TLabel caption = textOf(control->getCaption());
  auto dress = [&](QELwin::ControlBase* made, int32_t x, int32_t top, int32_t cx, int32_t cy) {
    made->setText(TLabelArg(caption));
    made->setEnabled(control->isEnabled());
    made->setRect(x, top, cx, cy);
  };
  auto label = [&](int32_t x, int32_t top, int32_t cx, int32_t cy) {
    auto* text = QEL_NEW QELwin::ControlStaticText();
    text->setText(TLabelArg(caption));
    text->setRect(x, top, cx, cy);
    // The null parameter marks an entry that is disposed of with the others but has no value to
    // carry in either direction.
    append(out, nullptr, text, -1);
  };
  switch (type) {
    case kStaticText: {
      auto* text = QEL_NEW QELwin::ControlStaticText();
      dress(text, kLeft, *y, kColumnWidth, kStaticHeight);
      append(out, control, text, -1);
      *y += kStaticStep;
      return true;
    }
    case kListBox:
    case kComboBox: {
      const bool list = type == kListBox;
      // The cast gives both arms of the conditional the same type.
      QELwin::ControlItemContainer* box =
          list ? static_cast<QELwin::ControlItemContainer*>(QEL_NEW QELwin::ControlListBox())
               : QEL_NEW
                 QELwin::ControlComboBox();
      // Appended before it is filled, so that an exception in fillChoice finds the box already in
      // the list. The listener is attached by then, but m_entries is still empty during the build,
      // so onEvent ignores the selection that fillChoice makes.
      append(out, control, box, QELwin::kEventItemSelected);
      fillChoice(faceOf<QELcon::ItemChoice>(control), box);
      dress(box, kLeft, *y, kColumnWidth, list ? kRowHeight : kComboDropHeight);
      *y += kRowStep;
      return true;
    }
    case kButton:
    case kFileChooser: {
      // Both kinds look the same here; writeParameter uses the parameter's type to choose between
      // press and browse.
      auto* button = QEL_NEW QELwin::ControlButton();
      dress(button, kLeft, *y, kColumnWidth, kRowHeight);
      append(out, control, button, QELwin::kEventClicked);
      *y += kRowStep;
      return true;
    }
    case kCheckBox: {
      auto* box = QEL_NEW QELwin::ControlCheckBox();
      // The starting value is set before append attaches the listener, so it cannot come back as
      // user input. The edit fields and the slider follow the same order.
      box->setState(faceOf<QELcon::CheckBox>(control)->getValue());
      dress(box, kLeft, *y, kColumnWidth, kRowHeight);
      append(out, control, box, QELwin::kEventIntegerChanged);
      *y += kRowStep;
      return true;
    }
    case kEditText: {
      auto* edit = QEL_NEW QELwin::ControlEditText();
      edit->setValue(TLabelArg(textOf(faceOf<QELcon::EditText>(control)->getValue())));
      dress(edit, kLeft, *y, kColumnWidth, kRowHeight);
      append(out, control, edit, QELwin::kEventTextChanged);
      *y += kRowStep;
      return true;
    }
    case kEditInteger: {
      auto* face = faceOf<QELcon::EditInteger>(control);
      auto* edit = QEL_NEW QELwin::ControlEditInteger();
      // The limits go in before the value, so that the value is not set against the limits of a
      // fresh control.
      edit->setMinimum(face->getMin());
      edit->setMaximum(face->getMax());
      edit->setValue(face->getValue());
      dress(edit, kLeft, *y, kFieldWidth, kRowHeight);
      append(out, control, edit, QELwin::kEventIntegerChanged);
      label(kLeft + kFieldWidth + kLabelGap, *y, kLabelWidth, kRowHeight);
      *y += kRowStep;
      return true;
    }
    case kEditReal: {
      auto* face = faceOf<QELcon::EditReal>(control);
      auto* edit = QEL_NEW QELwin::ControlEditReal();
      edit->setMinimum(face->getMin());
      edit->setMaximum(face->getMax());
      edit->setValue(face->getValue());
      dress(edit, kLeft, *y, kFieldWidth, kRowHeight);
      append(out, control, edit, QELwin::kEventRealChanged);
      label(kLeft + kFieldWidth + kLabelGap, *y, kLabelWidth, kRowHeight);
      *y += kRowStep;
      return true;
    }
    case kSlider: {
      auto* face = faceOf<QELcon::Slider>(control);
      // The caption stands above the slider. From y = 100 the label covers 100 to 113 and the
      // slider 113 to 133, and the next row starts at 100 + 13 + 23 = 136.
      label(kLeft, *y, kColumnWidth, kSliderLabelHeight);
      auto* slider = QEL_NEW QELwin::ControlSlider();
      slider->setMinimum(face->getMin());
      slider->setMaximum(face->getMax());
      slider->setValue(face->getValue());
      dress(slider, kLeft, *y + kSliderLabelHeight, kColumnWidth, kRowHeight);
      append(out, control, slider, QELwin::kEventIntegerChanged);
      *y += kSliderLabelHeight + kSliderStep;
      return true;
    }
    case kRollout: {
      int32_t childCount = 0;
      QELcon::BaseControl** children = faceOf<QELcon::Rollout>(control)->getChildren(&childCount);
      // Children go into the same list and the same column, without indentation, starting below
      // the frame's title.
      int32_t inner = *y + kFrameTop;
      try {
        buildItems(&inner, out, children, childCount);
      } catch (...) {
        // Only the array is released here; the children's entries are already in out, which
        // buildControls clears up.
        QELbase::release(children);
        throw;
      }
      QELbase::release(children);
      inner += kFrameBottom;
      // Made after the children because its height depends on where they end. With y = 50 and two
      // check boxes, inner goes from 66 to 108 and, with the bottom margin, to 116: the frame is
      // 66 high and the next control starts at 116.
      auto* frame = QEL_NEW QELwin::ControlFrame();
      dress(frame, kFrameLeft, *y, kFrameWidth, inner - *y);
      append(out, control, frame, -1);
      *y = inner;
      return true;
    }
    case kImage: {
      auto* image = faceOf<QELcon::Image>(control);
      int32_t width = 0;
      int32_t height = 0;
      image->displaySize(&width, &height);
      // The display width is never 0 (always 126); guarded all the same.
      const int32_t shown = width > 0 ? int32_t(std::ceil(double(height) / double(width) * kColumnWidth)) : 0;
      auto* picture = QEL_NEW QELwin::ControlImage();
      picture->setRealSizeImage(false);
      dress(picture, kLeft, *y, kColumnWidth, shown);
      append(out, control, picture, -1);
      // Drawn after append, so the picture is already in the list if drawing throws.
      drawImage(image, picture, kColumnWidth, shown);
      *y += shown + 1;
      return true;
    }
    default:
      // Tells buildItems that nothing was made, so it sets no callback.
      return false;
  }
}

// Asks about m_builtFrom and not getInstance(), since setInstance may have changed the latter
// after the controls were built.
bool ParametersWindow::parametersAlive() const { return m_builtFrom && Instance::fromHost(m_builtFrom); }

void ParametersWindow::dropEntries(EntryList& entries) {
  const bool alive = parametersAlive();
  for (Entry& entry : entries) {
    // The parameter is called only while its instance lives; the toolkit control is disposed of in
    // either case.
    if (entry.parameter && alive) entry.parameter->setCallback(this, false);
    QELwin::ControlBase* toolkit = entry.toolkit;
    // Emptied before dispose, so that nothing run from there can find the control through its
    // entry.
    entry = Entry{nullptr, nullptr};
    if (toolkit) toolkit->dispose();
  }
  entries.clear();
}

void ParametersWindow::releaseControls(bool deleteThem) {
  // Cuts the parameter side off but leaves the toolkit controls on display. With a null parameter,
  // onEvent drops their events and notify finds no match.
  if (!deleteThem) {
    const bool alive = parametersAlive();
    for (Entry& entry : m_entries) {
      if (entry.parameter && alive) entry.parameter->setCallback(this, false);
      entry.parameter = nullptr;
    }
    return;
  }
  // The surface must let go of the controls before dropEntries disposes of them.
  for (const Entry& entry : m_entries) m_surface.removeControl(entry.toolkit, false);
  EntryList entries;
  // Swapped out first, so an event raised during disposal meets an empty m_entries.
  entries.swap(m_entries);
  dropEntries(entries);
  // Cleared last, because dropEntries still needs it to tell whether the parameters are alive.
  m_builtFrom = nullptr;
}

// Parameter side to toolkit side.
void ParametersWindow::notify(QELcon::BaseControl* control, int32_t event) {
  // While this is above 0, onEvent ignores the toolkit's events; without it, a value shown here
  // would be written straight back to the parameter. A counter, unlike a flag, copes with nested
  // notifications, and noThrow makes sure that the decrement is reached.
  ++m_parameterNotifyDepth;
  QELbase::noThrow([&] {
    if (event == QELcon::kCopyStarting) releaseControls(false);
    if (event != QELcon::kValueChanged || !control) return;
    const uint32_t index = control->getUserData();
    // The user data may be out of date, so the index is checked against the list and then the
    // entry against the control.
    if (index >= m_entries.size()) return;
    const Entry& entry = m_entries[index];
    if (entry.parameter == control && entry.toolkit) showParameter(control, entry.toolkit);
  });
  --m_parameterNotifyDepth;
}

void ParametersWindow::showParameter(QELcon::BaseControl* control, QELwin::ControlBase* toolkit) {
  // The parameter's type also settles the toolkit's class, because buildOne chose one from the
  // other; the casts below depend on that and must change together with it.
  switch (control->getType()) {
    case kListBox:
    case kComboBox: {
      const TLabel value = textOf(faceOf<QELcon::ItemChoice>(control)->getValue());
      auto* box = static_cast<QELwin::ControlItemContainer*>(toolkit);
      // A value that is not among the items leaves the current selection as it is.
      if (QELwin::ControlItem* item = box->findItemByText(TLabelArg(value), 0)) item->setSelected(true);
      break;
    }
    case kCheckBox:
      static_cast<QELwin::ControlCheckBox*>(toolkit)->setState(faceOf<QELcon::CheckBox>(control)->getValue());
      break;
    case kEditText:
      static_cast<QELwin::ControlEditText*>(toolkit)->setValue(
          TLabelArg(textOf(faceOf<QELcon::EditText>(control)->getValue())));
      break;
    case kEditInteger:
      static_cast<QELwin::ControlEditInteger*>(toolkit)->setValue(
          faceOf<QELcon::EditInteger>(control)->getValue());
      break;
    case kEditReal:
      static_cast<QELwin::ControlEditReal*>(toolkit)->setValue(faceOf<QELcon::EditReal>(control)->getValue());
      break;
    case kSlider:
      static_cast<QELwin::ControlSlider*>(toolkit)->setValue(faceOf<QELcon::Slider>(control)->getValue());
      break;
    case kImage:
      // Redrawn at the size the picture was given when it was built.
      drawImage(faceOf<QELcon::Image>(control), static_cast<QELwin::ControlImage*>(toolkit),
                toolkit->getWidth(), toolkit->getHeight());
      break;
    // Buttons and file choosers end here, as they show no value.
    default:
      break;
  }
}

// Toolkit side to parameter side.
int32_t ParametersWindow::onEvent(QELwin::CallbackList* list, int32_t event, va_list) {
  // A toolkit control that is going is no longer one to read.
  if (m_parameterNotifyDepth > 0 || !list || event == QELwin::kEventListDestroyed) return 0;
  // Only the window's own toolkit controls are listened to.
  auto* toolkit = static_cast<QELwin::ControlBase*>(list);
  // The unsigned cast turns a negative number into a huge one, so the single comparison below
  // rejects it too.
  const uint32_t index = uint32_t(toolkit->getUserData());
  if (index >= m_entries.size()) return 0;
  const Entry& entry = m_entries[index];
  // Rejects labels and controls whose parameter releaseControls(false) has cut off.
  if (entry.toolkit != toolkit || !entry.parameter) return 0;
  QELbase::noThrow([&] { writeParameter(entry.parameter, toolkit, event); });
  return 0;
}

void ParametersWindow::writeParameter(QELcon::BaseControl* control, QELwin::ControlBase* toolkit,
                                      int32_t event) {
  // Type and event must both match; other pairs are ignored. If setValue makes the parameter
  // report kValueChanged, notify shows it with the depth above 0, so the exchange ends after one
  // round.
  const uint32_t type = control->getType();
  if ((type == kListBox || type == kComboBox) && event == QELwin::kEventItemSelected) {
    auto* box = static_cast<QELwin::ControlItemContainer*>(toolkit);
    // Without a selected item the parameter keeps its value.
    if (QELwin::ControlItem* item = box->findItem(QELwin::ControlItem::kSelected, nullptr, 0)) {
      // A named label is needed because refOf gives a view into it, which has to last until
      // setValue returns.
      TLabel text(item->getText(0));
      faceOf<QELcon::ItemChoice>(control)->setValue(refOf(text));
    }
  } else if (type == kButton && event == QELwin::kEventClicked) {
    faceOf<QELcon::Button>(control)->press();
  } else if (type == kFileChooser && event == QELwin::kEventClicked) {
    faceOf<QELcon::FileChooser>(control)->browse();
  } else if (type == kCheckBox && event == QELwin::kEventIntegerChanged) {
    faceOf<QELcon::CheckBox>(control)->setValue(static_cast<QELwin::ControlCheckBox*>(toolkit)->getState());
  } else if (type == kEditText && event == QELwin::kEventTextChanged) {
    TLabel text(static_cast<QELwin::ControlEditText*>(toolkit)->getValue());
    faceOf<QELcon::EditText>(control)->setValue(refOf(text));
  } else if (type == kEditInteger && event == QELwin::kEventIntegerChanged) {
    faceOf<QELcon::EditInteger>(control)->setValue(
        static_cast<QELwin::ControlEditInteger*>(toolkit)->getValue());
  } else if (type == kEditReal && event == QELwin::kEventRealChanged) {
    faceOf<QELcon::EditReal>(control)->setValue(static_cast<QELwin::ControlEditReal*>(toolkit)->getValue());
  } else if (type == kSlider && event == QELwin::kEventIntegerChanged) {
    faceOf<QELcon::Slider>(control)->setValue(static_cast<QELwin::ControlSlider*>(toolkit)->getValue());
  }
}

}  // namespace QELdialogs
