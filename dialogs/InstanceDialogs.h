// The windows that the instance interface shows, made here for the content
// model, which cannot see the dialogs.
#pragma once

#include "content/InstanceWindows.h"
#include "dialogs/ParametersWindow.h"

namespace QELdialogs {

// The parameters window as the interface drives it: created as a child of
// the host's window and shown, hidden, and deleted with the interface.
class ParametersFace final : public QELcontent::InstanceWindow, public QELbase::Allocated {
 public:
  explicit ParametersFace(const Units& units) : m_window(&units) {}

  void destroy() override;
  Kind kind() const override { return kParameters; }
  void createChild(void* parent) override;
  void hide() override { m_window.hide(); }
  void setInstance(Instance* instance) override { m_window.setInstance(instance); }
  // The parameters window asks nothing of the API object.
  void setApi(QELcontent::InstanceHost*) override {}
  void setUnit(int32_t index, double factor, TLabelArg name) override {
    m_window.setUnit(index, factor, std::move(name));
  }

  ParametersWindow& window() { return m_window; }

 private:
  ~ParametersFace() = default;

  ParametersWindow m_window;
};

class InstanceDialogs final : public QELcontent::InstanceWindows {
 public:
  QELcontent::InstanceWindow* makeSelectionDialog(const Units& units, uint32_t style) override;
  QELcontent::InstanceWindow* makeParametersWindow(const Units& units) override;

  // The one the library registers.
  static InstanceDialogs& implementation();
};

}  // namespace QELdialogs
