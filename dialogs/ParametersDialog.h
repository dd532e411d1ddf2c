// The parameter controls of one instance in a child dialog whose template
// the controls write themselves: the dialog lays them out, numbers them,
// routes its messages to them and, while it initialises, lends them the
// translations of the instance's content for their captions. With nothing
// to show it shows one explanatory text.
//
// The container of the instance keeps a pointer to the dialog and tells it
// when it drops its controls, so the dialog never reaches a deleted one. The
// dialog must go before the instance whose container it shows.
#pragma once

#include <cstdint>

#include "controls/ControlDialogHost.h"
#include "dialogs/SingleInstanceDialog.h"

class Interpreter;

namespace QELdialogs {

class ParametersDialog : public SingleInstanceDialog, private QELcontrols::TextLookup {
 public:
  static constexpr uint16_t kPlaceholderHeight = 40;
  static constexpr uint32_t kNoControlsMessage = 17;

  explicit ParametersDialog(const Units* units);
  ~ParametersDialog() override;

  // Binds the instance and lays its shared controls out; once, before the
  // window is made. Always 0.
  int32_t setInstance(Instance* instance) override;
  void getTemplate(int32_t* resourceId, QELwin::TemplateBytes* bytes) override;
  INT_PTR handleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;
  // Stores the unit and has every shown control redisplay its value.
  void setUnit(int32_t index, double factor, TLabelArg name) override;

  // The container was cleared: no message reaches a control any more.
  void dropControls() { m_host.dropControls(); }
  // The texts the controls translate their captions with; only while the
  // dialog handles WM_INITDIALOG, else null.
  const Interpreter* getInterpreter() const { return m_interpreter; }

  int32_t controlCount() const { return m_host.count(); }
  Control* controlAt(int32_t index) const { return m_host.control(index); }

 private:
  bool getText(TLabelArg key, TLabel* text) const override;
  void initialise(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  Interpreter* newInterpreter() const;

  QELcontrols::ControlDialogHost m_host;
  Interpreter* m_interpreter = nullptr;
};

}  // namespace QELdialogs
