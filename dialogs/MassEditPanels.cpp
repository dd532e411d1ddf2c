/*
 * Implements the panels of the edit modes and makePanel, which creates the one for a mode. The
 * frame, height and self-illumination panels fill their fields from the current entry, while their
 * Apply buttons hand a key and a value to the owner, which repeats the change on the selected
 * entries: values are read from one entry and written to many. The selection and parameters panels
 * instead embed a further dialog over an instance that they own and must release after that
 * dialog. Entries, units and the API object are reached through owner, so it has to be set before
 * a panel's window is created.
 */
#include "dialogs/MassEditPanels.h"

#include <commctrl.h>

#include <algorithm>
#include <cmath>

#include "api/QELapiInternal.h"
#include "base/PrimParam.h"
#include "content/Instance.h"
#include "controls/ControlContainer.h"
#include "controls/RealEditControl.h"
#include "controls/Units.h"
#include "dialogs/ItemTexts.h"
#include "win/ControlEdit.h"

namespace QELdialogs {

namespace {

constexpr int32_t kTitle = 1056;
constexpr int32_t kIntegerMax = 0x7FFFFFFF;
constexpr int32_t kTextLength = 256;

// The current entry's control of the key, read from its edit target.
const Control* currentControl(const MassEditDialog& owner, const char* key) {
  // Null when there is no current entry or it has no such control; the panels then show 0 or an
  // unchecked box.
  const MassEditDialog::Entry* entry = owner.currentEntry();
  return entry ? entry->getEditTarget()->getControlContainer().findByKey(key) : nullptr;
}

template <class T>
T currentValue(const MassEditDialog& owner, const char* key) {
  const Control* control = currentControl(owner, key);
  const QELapi::Param* value = control ? control->getValue() : nullptr;
  // A value of another type counts as 0, so the cast below is reached only for a matching type
  // code.
  if (!value || value->typeCode() != PrimParam<T>::kTypeCode) return T(0);
  return static_cast<const PrimParam<T>*>(value)->get();
}

void integerField(HWND panel, int32_t edit, int32_t spin, int32_t value, int32_t minimum, int32_t maximum) {
  ::SendDlgItemMessageW(panel, spin, UDM_SETBASE, 10, 0);
  ::SendDlgItemMessageW(panel, spin, UDM_SETRANGE32, WPARAM(minimum), LPARAM(maximum));
  ::SetDlgItemInt(panel, edit, UINT(value), TRUE);
}

// The number is formatted into a text first, because each field chooses its own number of
// decimals.
void showReal(QELwin::BaseWindow& panel, int32_t edit, const char* format, double value) {
  TLabel text;
  text.format(format, value);
  panel.setItemText(edit, "%Ts", &text);
}

// The spin's range is set in whole numbers, so both limits must fit an int32_t; the largest one
// used here, 2147483647.0, just does.
void realField(QELwin::BaseWindow& panel, int32_t edit, int32_t spin, const char* format, double value,
               double minimum, double maximum) {
  showReal(panel, edit, format, value);
  ::SendDlgItemMessageW(panel.getHwnd(), spin, UDM_SETBASE, 10, 0);
  ::SendDlgItemMessageW(panel.getHwnd(), spin, UDM_SETRANGE32, WPARAM(int32_t(minimum)), LPARAM(int32_t(maximum)));
}

// The number in an edit; text that is no finite number gives 0.
double realIn(HWND panel, int32_t edit) {
  // Holds 255 characters and the terminator; longer text is cut off.
  char16_t text[kTextLength] = {};
  ::GetDlgItemTextW(panel, edit, reinterpret_cast<wchar_t*>(text), kTextLength);
  const double value = TLabel(text).toDouble();
  // Infinity and NaN are replaced here because std::clamp would let a NaN through to the controls.
  return std::isfinite(value) ? value : 0.0;
}

// GetDlgItemInt gives 0 for text that it cannot read as a number.
int32_t integerIn(HWND panel, int32_t edit) { return int32_t(::GetDlgItemInt(panel, edit, nullptr, TRUE)); }

bool isCommand(UINT message, WPARAM wParam, UINT code) { return message == WM_COMMAND && HIWORD(wParam) == code; }

}  // namespace

// Legend.

namespace {

constexpr ItemText kKeyTexts[] = {{kTitle, "Title"},        {1023, "2D"},     {1024, "25D"},       {1025, "3D"},
                                  {1026, "35D"},            {1042, "3D+"},    {1034, "Reflection"}, {1035, "Jitter"},
                                  {1036, "Billboard"},      {1037, "Illumination"}, {1038, "Height"}, {1039, "Shadow"},
                                  {1040, "Start Frame"}};

}  // namespace

// The legend has no fields, so setting its texts is all it does.
INT_PTR MassEditKeyPanel::handleMessage(HWND, UINT message, WPARAM, LPARAM) {
  if (message == WM_INITDIALOG) translateItems(*this, "API Mass Edit Key", kKeyTexts);
  return 0;
}

// Frames.

namespace {

constexpr ItemText kFrameTexts[] = {{kTitle, "Title"},
                                    {1082, "Cycle"},
                                    {1060, "Cycle Start Frame"},
                                    {1086, "Cycle Randomize Start Frames"},
                                    {1083, "Ping Pong"},
                                    {1098, "Ping Pong Start Frame"},
                                    {1093, "Ping Pong Randomize Start Frames"},
                                    {1091, "Ping Pong Min Frame"},
                                    {1092, "Ping Pong Max Frame"},
                                    {1084, "Use Specified Frame"},
                                    {1095, "Specified Frame"},
                                    {1088, "Apply"}};
// The keys of fields 0 to 4.
constexpr const char* kFrameKeys[MassEditFramePanel::kFields] = {"Cycle Start Frame", "Ping Pong Begin Frame",
                                                                  "Ping Pong Start Frame", "Ping Pong End Frame",
                                                                  "Current Frame"};
// Runs parallel to kChoiceKeys: load and apply use one index for the box and for the key that it
// sets.
constexpr int32_t kFrameChoices[] = {MassEditFramePanel::kCycle, MassEditFramePanel::kPingPong,
                                     MassEditFramePanel::kUseSpecified};
constexpr const char* kChoiceKeys[] = {"Cycle", "Ping Pong", "Use Specified Frame"};

}  // namespace

bool MassEditFramePanel::checked(int32_t id) const { return ::IsDlgButtonChecked(getHwnd(), id) == BST_CHECKED; }

// The result indexes kEdits, kSpins, kFrameKeys and the limits alike, so these arrays must keep
// one order. An id that is none of the edits gives -1.
int32_t MassEditFramePanel::fieldOf(int32_t edit) const {
  for (int32_t field = 0; field < kFields; ++field) {
    if (kEdits[field] == edit) return field;
  }
  return -1;
}

// Shows the current entry's values. The texts are translated only when the panel opens; apply
// calls this again just for the values.
void MassEditFramePanel::load(bool texts) {
  if (texts) translateItems(*this, "API Mass Edit Frame", kFrameTexts);
  for (int32_t i = 0; i < 3; ++i) {
    const bool on = currentValue<int>(*owner, kChoiceKeys[i]) != 0;
    ::CheckDlgButton(getHwnd(), kFrameChoices[i], on ? BST_CHECKED : BST_UNCHECKED);
  }
  for (int32_t field = 0; field < kFields; ++field) {
    m_minimum[field] = 0;
    m_maximum[field] = kIntegerMax;
    integerField(getHwnd(), kEdits[field], kSpins[field], currentValue<int>(*owner, kFrameKeys[field]), 0,
                 kIntegerMax);
  }
}

// Corrects a number once the user leaves the field: -5 becomes 0. A number in range is left as
// typed, and 0 is returned for it.
INT_PTR MassEditFramePanel::clampField(int32_t edit) {
  const int32_t field = fieldOf(edit);
  if (field < 0) return 0;
  const int32_t value = integerIn(getHwnd(), edit);
  const int32_t clamped = std::clamp(value, m_minimum[field], m_maximum[field]);
  if (clamped == value) return 0;
  ::SetDlgItemInt(getHwnd(), edit, UINT(clamped), TRUE);
  return TRUE;
}

void MassEditFramePanel::chooseOne(int32_t box) {
  // Unchecking a box leaves the others alone, so all three may be off.
  if (!checked(box)) return;
  for (int32_t other : kFrameChoices) {
    // CheckDlgButton sends no BN_CLICKED, so clearing the other boxes does not come back here.
    if (other != box) ::CheckDlgButton(getHwnd(), other, BST_UNCHECKED);
  }
}

// A checked random box disables the three items of its start frame, since apply then ignores the
// typed number; unchecking it enables them again.
void MassEditFramePanel::enableField(int32_t box) {
  const bool cycle = box == kCycleRandom;
  const BOOL enable = checked(box) ? FALSE : TRUE;
  for (int32_t id : {cycle ? 1089 : 1094, cycle ? 1090 : 1067, cycle ? 1060 : 1098})
    ::EnableWindow(::GetDlgItem(getHwnd(), id), enable);
}

void MassEditFramePanel::apply() {
  const auto set = [&](const char* key, int32_t value, int32_t column) {
    const PrimParam<int> v(value);
    owner->applySetValue(key, &v, column);
  };
  // Box 0 stands for a field without a random choice, whose typed number is used. With a checked
  // box each selected entry gets its random value through the owner instead.
  const auto frame = [&](int32_t field, int32_t box, int32_t column) {
    if (box && checked(box)) {
      owner->applyRandomInRange(kFrameKeys[field], 0.0, 2147483647.0, column);
    } else {
      set(kFrameKeys[field], integerIn(getHwnd(), kEdits[field]), column);
    }
  };
  // Writes 1 for the checked box and 0 for the others, so the three flags on the entries match the
  // panel even when none is checked. Column -1 means that no cell of the list shows the key.
  for (int32_t i = 0; i < 3; ++i) set(kChoiceKeys[i], checked(kFrameChoices[i]) ? 1 : 0, -1);
  // "Cycle Start Frame" is the one key here with a list column, which columnForKey finds as 8.
  frame(0, kCycleRandom, MassEditDialog::columnForKey(kFrameKeys[0]));
  frame(2, 0, -1);
  frame(3, 0, -1);
  frame(1, kPingPongRandom, -1);
  frame(4, 0, -1);
  // Shows what the current entry holds now, random results included. The random boxes are not
  // reset, so another Apply draws again.
  load(false);
}

INT_PTR MassEditFramePanel::handleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) {
    for (int32_t edit : kEdits) QELwin::subclassEditControl(::GetDlgItem(hwnd, edit));
    load(true);
    ::CheckDlgButton(hwnd, kCycleRandom, BST_UNCHECKED);
    ::CheckDlgButton(hwnd, kPingPongRandom, BST_UNCHECKED);
    return TRUE;
  }
  if (isCommand(message, wParam, EN_KILLFOCUS)) return clampField(LOWORD(wParam));
  if (!isCommand(message, wParam, BN_CLICKED)) return 0;
  const int32_t id = LOWORD(wParam);
  if (id == kCycle || id == kPingPong || id == kUseSpecified) chooseOne(id);
  // Ticking a random box only changes which items are enabled; entries change when Apply is
  // clicked.
  if (id == kCycleRandom || id == kPingPongRandom) enableField(id);
  if (id != kApply) return 0;
  apply();
  return TRUE;
}

// Height.

namespace {

constexpr ItemText kHeightTexts[] = {{kTitle, "Title"},         {1041, "Height"},      {1074, "Height Apply"},
                                     {1044, "Height Factor"},   {1047, "Factor Apply"}, {1048, "Random Min"},
                                     {1051, "Random Max"},      {1054, "Random Apply"}};
constexpr const char* kHeightKey = "Height";
// Edits of fields 0 to 3: height, random low, random high, factor.
constexpr int32_t kHeightEdits[MassEditHeightPanel::kFields] = {MassEditHeightPanel::kHeight, MassEditHeightPanel::kLow,
                                                                MassEditHeightPanel::kHigh, MassEditHeightPanel::kFactor};

}  // namespace

// The index found here also selects the limits in m_minimum and m_maximum. Field 3 is the factor,
// which is treated differently from the three heights.
int32_t MassEditHeightPanel::fieldOf(int32_t edit) {
  for (int32_t field = 0; field < kFields; ++field) {
    if (kHeightEdits[field] == edit) return field;
  }
  return -1;
}

// Clamps on reading, so a button uses a value within the limits even if the edit still shows
// another: a factor of 300 is applied as 250.
double MassEditHeightPanel::fieldValue(int32_t field) const {
  return std::clamp(realIn(getHwnd(), kHeightEdits[field]), m_minimum[field], m_maximum[field]);
}

void MassEditHeightPanel::init() {
  translateItems(*this, "API Mass Edit Height", kHeightTexts);
  for (int32_t edit : kHeightEdits) QELwin::subclassEditControl(::GetDlgItem(getHwnd(), edit));
  double value = 0.0, minimum = 0.0, maximum = 0.0, low = 0.0, high = 0.0;
  const Control* control = currentControl(*owner, kHeightKey);
  // The random settings exist only on a RealEditControl, and factor 1 fits only units 1. For any
  // other control the panel starts with zeros.
  if (control && control->typeCode() == RealEditControl::kTypeCode && control->getUnits() == 1) {
    static_cast<const RealEditControl*>(control)->getRandomSettings(&value, &minimum, &maximum, &low, &high);
    // Stored heights are multiplied for display: with a factor of 2.54 a stored 10 is shown as
    // 25.4000. The buttons take the typed heights back through unscale.
    const double factor = owner->getUnits().getFactor(1);
    value *= factor;
    low *= factor;
    high *= factor;
  } else {
    value = low = high = 0.0;
  }
  // The scale factor starts at 1, which would leave the heights as they are; it does not come from
  // the entry.
  const double shown[kFields] = {value, low, high, 1.0};
  const int32_t spins[kFields] = {kHeightSpin, kLowSpin, kHighSpin, kFactorSpin};
  for (int32_t field = 0; field < kFields; ++field) {
    m_minimum[field] = 0.0;
    m_maximum[field] = field == 3 ? 250.0 : 2147483647.0;
    realField(*this, kHeightEdits[field], spins[field], field == 3 ? "%.2f" : "%.4f", shown[field], m_minimum[field],
              m_maximum[field]);
  }
}

INT_PTR MassEditHeightPanel::handleMessage(HWND, UINT message, WPARAM wParam, LPARAM lParam) {
  // Runs for every message and not just after WM_INITDIALOG, so owner must be valid from the first
  // message on.
  const Units& units = owner->getUnits();
  if (message == WM_INITDIALOG) {
    init();
    return TRUE;
  }
  if (message == WM_NOTIFY) {
    const auto* change = reinterpret_cast<const NMUPDOWN*>(lParam);
    // Relies on each spin's id being one above that of its edit. The header is common to all
    // notifications and may be read before the code is checked, but iDelta belongs to UDN_DELTAPOS
    // alone.
    const int32_t field = fieldOf(int32_t(change->hdr.idFrom) - 1);
    if (change->hdr.code != UDN_DELTAPOS || field < 0) return 0;
    // One unit of iDelta is 0.01: from 2.5 a delta of 1 gives 2.5100. The typed text is the
    // starting point, so the spin's own position does not matter.
    const double value = realIn(getHwnd(), kHeightEdits[field]) + change->iDelta / 100.0;
    showReal(*this, kHeightEdits[field], "%.4f", std::clamp(value, m_minimum[field], m_maximum[field]));
    return TRUE;
  }
  if (isCommand(message, wParam, EN_KILLFOCUS)) {
    const int32_t field = fieldOf(LOWORD(wParam));
    if (field < 0) return 0;
    const double value = realIn(getHwnd(), kHeightEdits[field]);
    // A value within the limits keeps the text as the user typed it.
    if (value >= m_minimum[field] && value <= m_maximum[field]) return 0;
    showReal(*this, kHeightEdits[field], "%.4f", fieldValue(field));
    return TRUE;
  }
  if (!isCommand(message, wParam, BN_CLICKED)) return 0;
  const int32_t column = MassEditDialog::columnForKey(kHeightKey);
  switch (LOWORD(wParam)) {
    case kHeightApply: {
      // Typed in display units and converted back before it is stored, the reverse of the
      // multiplication in init.
      const PrimParam<double> height(units.unscale(fieldValue(0), 1));
      owner->applySetValue(kHeightKey, &height, column);
      return TRUE;
    }
    case kFactorApply:
      // A ratio has no unit, so it is passed on without conversion.
      owner->applyScale(kHeightKey, fieldValue(3), column);
      return TRUE;
    case kRandomApply:
      // Both ends are converted first, so the random values are drawn in stored units.
      owner->applyRandomInRange(kHeightKey, units.unscale(fieldValue(1), 1), units.unscale(fieldValue(2), 1), column);
      return TRUE;
    default:
      return 0;
  }
}

// Self-illumination.

namespace {

constexpr ItemText kIllumTexts[] = {{kTitle, "Title"}, {1057, "Illumination"}, {1075, "Apply"}};
constexpr const char* kIllumKey = "Self Illumination";

}  // namespace

INT_PTR MassEditSelfIllumPanel::handleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    translateItems(*this, "API Mass Edit Illumination", kIllumTexts);
    QELwin::subclassEditControl(::GetDlgItem(hwnd, kValue));
    const Control* control = currentControl(*owner, kIllumKey);
    // A control of another type shows 0.0 instead of a value that could not be read as a
    // percentage.
    const bool real = control && control->typeCode() == RealEditControl::kTypeCode;
    m_minimum = 0.0;
    m_maximum = 100.0;
    // Stored as a fraction and edited as a percentage: 0.35 appears as 35.0, and Apply divides by
    // 100 again.
    realField(*this, kValue, kSpin, "%.1f", real ? currentValue<double>(*owner, kIllumKey) * 100.0 : 0.0, m_minimum,
              m_maximum);
    return TRUE;
  }
  if (message == WM_NOTIFY) {
    const auto* change = reinterpret_cast<const NMUPDOWN*>(lParam);
    if (change->hdr.code != UDN_DELTAPOS || change->hdr.idFrom != UINT_PTR(kSpin)) return 0;
    // One unit of iDelta is a tenth of a percent, so a delta of 1 turns 35.0 into 35.1.
    const double value = realIn(hwnd, kValue) + change->iDelta / 10.0;
    showReal(*this, kValue, "%.1f", std::clamp(value, m_minimum, m_maximum));
    return TRUE;
  }
  if (isCommand(message, wParam, EN_KILLFOCUS) && LOWORD(wParam) == kValue) {
    const double value = realIn(hwnd, kValue);
    if (value >= m_minimum && value <= m_maximum) return 0;
    showReal(*this, kValue, "%.4f", std::clamp(value, m_minimum, m_maximum));
    return TRUE;
  }
  if (!isCommand(message, wParam, BN_CLICKED) || LOWORD(wParam) != kApply) return 0;
  // Clamped before the division, so the stored fraction lies between 0 and 1 whatever the edit
  // holds.
  const PrimParam<double> value(std::clamp(realIn(hwnd, kValue), m_minimum, m_maximum) / 100.0);
  owner->applySetValue(kIllumKey, &value, MassEditDialog::columnForKey(kIllumKey));
  return TRUE;
}

// Content switch.

namespace {

// An embedded dialog: a scrolled child of the panel filling the area's frame.
void embed(QELwin::BaseWindow& dialog, HWND panel, int32_t area) {
  dialog.setScrollBars(false, true);
  dialog.createChild(panel, false, nullptr);
  // The content height is taken from the new window before placeBetween fits that window to the
  // area, so the order of these two calls matters.
  dialog.setContentSize(true, dialog.getHeight());
  dialog.placeBetween(area, 0, 1, 0, 1, 0, 1, 0, 1);
  dialog.show(SW_SHOW);
}

constexpr ItemText kSelectionTexts[] = {{kTitle, "Title"}, {MassEditSelectionPanel::kApply, "Apply"}};

}  // namespace

MassEditSelectionPanel::~MassEditSelectionPanel() {
  // Ending the window may already run dropChosen through WM_DESTROY. The call below covers a panel
  // without a window, and a second run does nothing because the pointers are null by then.
  endWindow();
  dropChosen();
}

void MassEditSelectionPanel::showSelection(HWND hwnd) {
  // An instance made for this panel alone, on which the user picks a content; the entries stay as
  // they are until Apply. Both objects go into members at once, so that dropChosen finds them if a
  // later step throws.
  m_chosen = QEL_NEW Instance();
  m_chosen->setAPI(owner->getApi());
  m_dialog = QEL_NEW SelectionDialog(&owner->getUnits(), kSelectionStyle);
  m_dialog->setInstance(m_chosen);
  m_dialog->setApi(owner->getApi());
  embed(*m_dialog, hwnd, kDialogArea);
}

void MassEditSelectionPanel::dropChosen() {
  // The dialog works on m_chosen, so it has to go first.
  delete m_dialog;
  m_dialog = nullptr;
  if (m_chosen) QELbase::destroy(static_cast<QELapi::Instance*>(m_chosen));
  m_chosen = nullptr;
}

INT_PTR MassEditSelectionPanel::handleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) {
    translateItems(*this, "API Mass Edit Selection", kSelectionTexts);
    showSelection(hwnd);
  } else if (message == WM_DESTROY) {
    // The embedded dialog is released while its parent window is being destroyed, without waiting
    // for the panel's destructor.
    dropChosen();
  } else if (isCommand(message, wParam, BN_CLICKED) && LOWORD(wParam) == kApply && m_chosen) {
    // Passes the instance without giving it up: the panel keeps it, so the user can choose again
    // and apply once more.
    owner->switchContentOfSelected(m_chosen);
    return TRUE;
  }
  return 0;
}

// Parameters.

namespace {

constexpr ItemText kParametersTexts[] = {{kTitle, "Title"}};

}  // namespace

MassEditParametersPanel::~MassEditParametersPanel() {
  // As in the selection panel, WM_DESTROY may have released everything already, and dropMerged can
  // run again.
  endWindow();
  dropMerged();
}

void MassEditParametersPanel::showParameters(HWND hwnd) {
  // The dialog edits the merged instance; there is no Apply here, because each closed change of a
  // control reaches the owner by itself.
  m_dialog = QEL_NEW ParametersDialog(&owner->getUnits());
  m_dialog->setInstance(m_merged);
  m_dialog->setApi(owner->getApi());
  embed(*m_dialog, hwnd, kDialogArea);
}

void MassEditParametersPanel::dropMerged() {
  delete m_dialog;
  m_dialog = nullptr;
  if (!m_merged) return;
  // The owner's pointer is cleared before the instance is destroyed, and only if it still names
  // this one, so a merged instance registered since then is kept.
  if (owner && owner->mergedInstance() == m_merged) owner->setMergedInstance(nullptr);
  QELbase::destroy(static_cast<QELapi::Instance*>(m_merged));
  m_merged = nullptr;
}

INT_PTR MassEditParametersPanel::handleMessage(HWND hwnd, UINT message, WPARAM, LPARAM) {
  if (message == WM_INITDIALOG) {
    translateItems(*this, "API Mass Edit Parameters", kParametersTexts);
    m_merged = owner->buildMergedInstance();
    owner->setMergedInstance(m_merged);
    // Without a merged instance the panel shows its title and embeds no dialog.
    if (m_merged) showParameters(hwnd);
  } else if (message == WM_DESTROY) {
    dropMerged();
  }
  return 0;
}

// Panels by mode.

MassEditDialog::SubDlg* MassEditDialog::makePanel(uint32_t mode) {
  // The caller owns the result and must set its owner before creating the window. Modes without a
  // panel, kModeNone among them, give null.
  switch (mode) {
    case kModeKey:
      return QEL_NEW MassEditKeyPanel();
    case kModeFrame:
      return QEL_NEW MassEditFramePanel();
    case kModeHeight:
      return QEL_NEW MassEditHeightPanel();
    case kModeSelfIllum:
      return QEL_NEW MassEditSelfIllumPanel();
    case kModeSelection:
      return QEL_NEW MassEditSelectionPanel();
    case kModeParameters:
      return QEL_NEW MassEditParametersPanel();
    default:
      return nullptr;
  }
}

}  // namespace QELdialogs
