/*
 * Runs the modal dialog that randomizes or scales the number of an edit control. runFor() copies
 * the control's settings into the dialog, and after it closes hands the chosen range or factor
 * back to the control. While the dialog is open, the members hold the range in internal units;
 * writeField() converts them to the display unit for the fields, and readField() and spinField()
 * convert typed or stepped values back and clamp them to the limits. The limits, range, factor,
 * kind and caption must be set before runModal(), because initialise() fills the window from them.
 */
#include "dialogs/RandomizeNumDlg.h"

#include <atomic>
#include <charconv>
#include <cmath>

#include "api/Interpreter.h"
#include "controls/IntegerEditControl.h"
#include "controls/RealEditControl.h"
#include "dialogs/DialogText.h"
#include "win/ControlEdit.h"
#include "win/ControlEditNumber.h"

namespace QELdialogs {
namespace {

// Shared by the dialogs of all threads, hence atomic; it is stored only when a factor is really
// applied.
std::atomic<double> g_lastFactor{1.0};

// "%.4f" in every locale.
TLabel fixedFour(double value) {
  // The largest double has 309 digits before the point, so sign, point and four decimals still
  // fit; one byte is held back for the terminator.
  char buffer[400];
  const auto end = std::to_chars(buffer, buffer + sizeof(buffer) - 1, value, std::chars_format::fixed, 4);
  *(end.ec == std::errc() ? end.ptr : buffer) = '\0';
  return TLabel(buffer);
}

// The shown integer of a value: toward zero, one up from a half.
int32_t shownInteger(double value) {
  // 2.5 gives 3 and 2.4 gives 2, but -2.7 gives -2: the difference from the whole part is negative
  // there and never reaches a half.
  const double whole = std::trunc(value);
  const double n = value - whole >= 0.5 ? whole + 1.0 : whole;
  // Written as a negation so that NaN, for which every comparison is false, ends here too and
  // never reaches the int32_t conversion.
  if (!(n >= double(INT32_MIN))) return INT32_MIN;
  return n > double(INT32_MAX) ? INT32_MAX : int32_t(n);
}

void setText(HWND hwnd, int32_t id, TLabelArg text) {
  TLabel shown(text);
  ::SetDlgItemTextW(hwnd, id, wideText(shown));
}

// A resource text replaced only by a non-empty translation.
void translateItem(HWND hwnd, const Interpreter& texts, int32_t id, const char* key) {
  const TLabelArg found = texts.getText(key, TLabelArg(""));
  if (found.length() > 0) setText(hwnd, id, found);
}

// A template because the two control classes are used through the same method names; only isReal
// tells the dialog which kind it serves.
template <class Edit>
void runFor(Edit* edit, bool isReal) {
  double value = 0, minimum = 0, maximum = 0, low = 0, high = 0;
  edit->getRandomSettings(&value, &minimum, &maximum, &low, &high);
  // A control without a current dialog gives null units, which the dialog accepts.
  QELcontrols::ServingDialog* serving = edit->currentDialog();
  RandomizeNumDlg dialog(serving ? serving->units() : nullptr, edit->getUnits());
  dialog.setLimits(minimum, maximum);
  dialog.setRange(low, high);
  dialog.setFactor(RandomizeNumDlg::lastFactor());
  dialog.setReal(isReal);
  dialog.setCaption(TLabelArg(*edit->labelControl().getCaption()));
  HWND window = static_cast<HWND>(edit->getWindow());
  const INT_PTR result = dialog.runModal(window ? ::GetParent(window) : nullptr, nullptr);
  // The result is the identifier of the button that closed the dialog; OK and Cancel match neither
  // case and leave the control unchanged.
  if (result == RandomizeNumDlg::kRandomize) {
    edit->randomizeInRange(dialog.randomMin(), dialog.randomMax());
  } else if (result == RandomizeNumDlg::kApplyFactor) {
    RandomizeNumDlg::setLastFactor(dialog.factor());
    edit->scaleValue(dialog.factor());
  }
}

}  // namespace

RandomizeNumDlg::RandomizeNumDlg(const Units* units, uint32_t unitIndex)
    : UnitsDialog(units), m_unitIndex(unitIndex) {}

double RandomizeNumDlg::lastFactor() { return g_lastFactor.load(); }
void RandomizeNumDlg::setLastFactor(double factor) { g_lastFactor.store(factor); }

void RandomizeNumDlg::getTemplate(int32_t* resourceId, QELwin::TemplateBytes*) { *resourceId = kResource; }

// The factor has no unit and is shown as it is. Range values are scaled first, then shown with
// four decimals or, for an integer control, as a whole number.
void RandomizeNumDlg::writeField(int32_t id, bool withUnit, double value) {
  HWND hwnd = getHwnd();
  if (!withUnit) {
    setText(hwnd, id, fixedFour(value));
    return;
  }
  const double shown = getUnits().scale(value, int32_t(m_unitIndex));
  if (m_isReal) {
    setText(hwnd, id, fixedFour(shown));
  } else {
    ::SetDlgItemInt(hwnd, id, UINT(shownInteger(shown)), TRUE);
  }
}

// Takes a field's text into target. Only range values are converted and clamped; the factor is
// stored as typed.
void RandomizeNumDlg::readField(int32_t id, bool withUnit, double* target) {
  HWND hwnd = getHwnd();
  double shown = 0;
  if (withUnit && !m_isReal) {
    // Text that is no integer gives 0, as no success flag is asked for.
    shown = double(int32_t(::GetDlgItemInt(hwnd, id, nullptr, TRUE)));
  } else {
    wchar_t buffer[kMaxTyped + 1] = {};
    ::GetDlgItemTextW(hwnd, id, buffer, kMaxTyped + 1);
    shown = TLabel(reinterpret_cast<const char16_t*>(buffer)).toDouble();
    // "nan" and "inf" read as numbers but are none: taken as no number.
    if (!std::isfinite(shown)) shown = 0.0;
  }
  if (!withUnit) {
    *target = shown;
    return;
  }
  double value = getUnits().unscale(shown, int32_t(m_unitIndex));
  // With limits 0 and 10 in internal units, a typed 12 becomes 10 and the field is rewritten to
  // show it. A value within the limits leaves the text as typed.
  if (value > m_maximum || value < m_minimum) {
    value = value > m_maximum ? m_maximum : m_minimum;
    *target = value;
    writeField(id, true, value);
    return;
  }
  *target = value;
}

void RandomizeNumDlg::spinField(int32_t id, const NMUPDOWN& change, bool withUnit, double* target) {
  // One arrow unit is a hundredth in the shown unit: a delta of 5 adds 0.05 to the factor, while a
  // range value gets that step converted to internal units.
  double step = change.iDelta / 100.0;
  if (withUnit) step = getUnits().unscale(step, int32_t(m_unitIndex));
  double value = *target + step;
  if (withUnit) value = value > m_maximum ? m_maximum : (value < m_minimum ? m_minimum : value);
  *target = value;
  writeField(id, withUnit, value);
}

// Null means the control is not one of the three fields; command() relies on this to ignore the
// rest.
double* RandomizeNumDlg::targetOf(int32_t id) {
  if (id == kMinField) return &m_randomMin;
  if (id == kMaxField) return &m_randomMax;
  if (id == kFactorField) return &m_factor;
  return nullptr;
}

void RandomizeNumDlg::readAllFields() {
  for (int32_t id : {kMinField, kMaxField, kFactorField}) readField(id, id != kFactorField, targetOf(id));
}

void RandomizeNumDlg::translateTexts(HWND hwnd) {
  const Interpreter texts("API Randomize Number", nullptr);
  TLabel title(titleWithName(texts.getText("Title", "Randomize"), TLabelArg(m_caption)));
  ::SetWindowTextW(hwnd, wideText(title));
  translateItem(hwnd, texts, kMinLabel, "Random Min:");
  translateItem(hwnd, texts, kMaxLabel, "Random Max:");
  translateItem(hwnd, texts, kFactorLabel, "Apply Factor:");
  translateItem(hwnd, texts, kRandomize, "Randomize");
  translateItem(hwnd, texts, kApplyFactor, "Apply Factor");
}

void RandomizeNumDlg::initialise(HWND hwnd) {
  for (int32_t id : {kMinField, kMaxField, kFactorField}) QELwin::subclassEditControl(::GetDlgItem(hwnd, id));
  translateTexts(hwnd);
  // The up-down message takes 32-bit integers, so the double limits are converted first.
  const int32_t low = QELwin::arrowLimit(m_minimum);
  const int32_t high = QELwin::arrowLimit(m_maximum);
  for (int32_t id : {kMinArrows, kMaxArrows}) {
    ::SendDlgItemMessageW(hwnd, id, UDM_SETBASE, 10, 0);
    ::SendDlgItemMessageW(hwnd, id, UDM_SETRANGE32, WPARAM(low), LPARAM(high));
  }
  ::SendDlgItemMessageW(hwnd, kFactorArrows, UDM_SETBASE, 10, 0);
  ::SendDlgItemMessageW(hwnd, kFactorArrows, UDM_SETRANGE32, 0, 0x7FFFFFFF);
  writeField(kMinField, true, m_randomMin);
  writeField(kMaxField, true, m_randomMax);
  writeField(kFactorField, false, m_factor);
}

INT_PTR RandomizeNumDlg::notice(HWND hwnd, const NMHDR& header) {
  if (header.code != UDN_DELTAPOS) return 0;
  // UDN_DELTAPOS comes with an NMUPDOWN that begins with this header, so the cast holds only after
  // the code check above.
  const auto& change = reinterpret_cast<const NMUPDOWN&>(header);
  const int32_t arrows = int32_t(header.idFrom);
  if (arrows == kFactorArrows) {
    spinField(kFactorField, change, false, &m_factor);
  } else if (m_isReal && arrows == kMaxArrows) {
    spinField(kMaxField, change, true, &m_randomMax);
  } else if (m_isReal && arrows == kMinArrows) {
    spinField(kMinField, change, true, &m_randomMin);
  } else {
    // The integer range arrows step their fields themselves.
    return 0;
  }
  // The field holds the new text: the arrows must not write theirs.
  ::SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, 1);
  // TRUE makes the dialog manager use the result stored above instead of its default.
  return TRUE;
}

INT_PTR RandomizeNumDlg::command(HWND hwnd, WPARAM wParam) {
  const int32_t id = LOWORD(wParam);
  const UINT code = HIWORD(wParam);
  if (code == BN_CLICKED) {
    if (id == IDOK || id == IDCANCEL || id == kApplyFactor || id == kRandomize) {
      // A value typed and confirmed by an access key has not left its field.
      if (id == kApplyFactor || id == kRandomize) readAllFields();
      // The button's identifier becomes the result that runFor() compares.
      close(id);
    }
    return 0;
  }
  double* target = targetOf(id);
  if (!target) return 0;
  if (code == EN_SETFOCUS)
    ::SendMessageW(::GetParent(hwnd), QELwin::BaseWindow::beginKeyboardControlMessage(), 0, 0);
  if (code == EN_KILLFOCUS) {
    // The value is stored, and clamped if need be, before the parent hears that keyboard entry has
    // ended.
    readField(id, id != kFactorField, target);
    ::SendMessageW(::GetParent(hwnd), QELwin::BaseWindow::endKeyboardControlMessage(), 0, 0);
    return 1;
  }
  return 0;
}

INT_PTR RandomizeNumDlg::handleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      initialise(hwnd);
      return TRUE;
    case WM_NOTIFY:
      return lParam ? notice(hwnd, *reinterpret_cast<const NMHDR*>(lParam)) : 0;
    case WM_COMMAND:
      return command(hwnd, wParam);
    default:
      return 0;
  }
}

void runRandomizeNumDlg(Control* control) {
  // The class check must come first, since the static_cast checks nothing itself.
  if (isControlClass(control, "RealEditControl")) {
    runFor(static_cast<RealEditControl*>(control), true);
  } else if (isControlClass(control, "IntegerEditControl")) {
    runFor(static_cast<IntegerEditControl*>(control), false);
  }
}

}  // namespace QELdialogs
