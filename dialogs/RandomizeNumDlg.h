// The randomize dialog of the integer and real edit controls: a random
// range (shown in the control's display unit, clamped to its limits) and an
// apply factor. It only collects the choice; the control's own randomize or
// scale operation makes the change. The last factor applied is offered by
// every later dialog of the process.
#pragma once

#include <cstdint>

#include <windows.h>

#include <commctrl.h>

#include "dialogs/UnitsDialog.h"

class Control;

namespace QELdialogs {

class RandomizeNumDlg : public UnitsDialog {
 public:
  static constexpr int32_t kResource = 184;
  static constexpr int32_t kApplyFactor = 1059;
  static constexpr int32_t kRandomize = 1060;
  static constexpr int32_t kFactorField = 1061;
  static constexpr int32_t kFactorArrows = 1062;
  static constexpr int32_t kMaxField = 1063;
  static constexpr int32_t kMaxArrows = 1064;
  static constexpr int32_t kMinField = 1065;
  static constexpr int32_t kMinArrows = 1066;
  static constexpr int32_t kFactorLabel = 1054;
  static constexpr int32_t kMaxLabel = 1103;
  static constexpr int32_t kMinLabel = 1104;
  static constexpr int32_t kMaxTyped = 100;

  // The units may be null (no display unit).
  RandomizeNumDlg(const Units* units, uint32_t unitIndex);

  void getTemplate(int32_t* resourceId, QELwin::TemplateBytes* bytes) override;
  INT_PTR handleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;

  void setLimits(double minimum, double maximum) {
    m_minimum = minimum;
    m_maximum = maximum;
  }
  void setRange(double low, double high) {
    m_randomMin = low;
    m_randomMax = high;
  }
  void setFactor(double factor) { m_factor = factor; }
  void setReal(bool isReal) { m_isReal = isReal; }
  void setCaption(TLabelArg caption) { m_caption.assign(caption); }

  double randomMin() const { return m_randomMin; }
  double randomMax() const { return m_randomMax; }
  double factor() const { return m_factor; }

  // The process-wide factor a new dialog offers (1 at load).
  static double lastFactor();
  static void setLastFactor(double factor);

 private:
  void initialise(HWND hwnd);
  void translateTexts(HWND hwnd);
  // A field's value in internal units; withUnit for the range fields.
  void writeField(int32_t id, bool withUnit, double value);
  void readField(int32_t id, bool withUnit, double* target);
  void spinField(int32_t id, const NMUPDOWN& change, bool withUnit, double* target);
  void readAllFields();
  INT_PTR command(HWND hwnd, WPARAM wParam);
  INT_PTR notice(HWND hwnd, const NMHDR& header);
  double* targetOf(int32_t id);

  double m_randomMin = 0.0;
  double m_randomMax = 0.0;
  double m_factor = 1.0;
  double m_minimum = 0.0;
  double m_maximum = 0.0;
  bool m_isReal = true;
  uint32_t m_unitIndex = 0;
  TLabel m_caption;
};

// Opens the dialog for a real or an integer edit control, modally over the
// dialog the control is shown in, and applies the choice; any other control
// gets no dialog.
void runRandomizeNumDlg(Control* control);

}  // namespace QELdialogs
