// The parameters of one instance as the instance interface shows them in
// the host's window: one column of toolkit controls, one (or a label and
// one) per host-facing parameter control, kept in step both ways. A change
// in a toolkit control goes to the parameter control's setter; every value
// change a parameter control reports (its own, or one an effect made) comes
// back into its toolkit control.
//
// Each pair's index is kept in both halves (the toolkit control's user data
// and the parameter control's host user word); an event counts only when
// the pair at that index still holds the very control that reported it.
// While a parameter control's report is being shown, toolkit events are not
// written back. The window on screen is the composed part's; this object's
// own window operations act on it. User-interface thread only.
#pragma once

#include <cstdint>

#include "dialogs/SingleInstanceDialog.h"
#include "qel/Control.h"
#include "win/ComposedWindow.h"
#include "win/Units.h"

class Control;

namespace QELdialogs {

class ParametersWindow : public SingleInstanceDialog, public QELcon::Callback, public QELwin::Callback {
 public:
  static constexpr int32_t kWidth = 160;
  static constexpr int32_t kTop = 10;
  static constexpr int32_t kUnitCount = 4;

  // One toolkit control and the parameter control it shows (null for the
  // labels beside numeric fields and sliders, and once released).
  struct Entry {
    QELcon::BaseControl* parameter;
    QELwin::ControlBase* toolkit;
  };

  explicit ParametersWindow(const Units* units);
  ~ParametersWindow() override;

  // Builds the controls from the instance's current ones and creates the
  // window; 0 and nothing done when it exists.
  INT_PTR create(HWND parent, HWND host, int32_t mode) override;
  // Closes the window and deletes every toolkit control.
  void close(INT_PTR result) override;
  void hide() override { m_surface.hide(); }
  void show(int32_t command) override { m_surface.show(command); }
  void getTemplate(int32_t* resourceId, QELwin::TemplateBytes* bytes) override;
  INT_PTR handleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;
  void setUnit(int32_t index, double factor, TLabelArg name) override;
  // Listens to the instance (and no longer to the one before); the open
  // window shows the new instance's controls at its next creation.
  int32_t setInstance(Instance* instance) override;

  // QELcon::Callback: the window is no host's to delete.
  void destroy(uint32_t) override {}
  void notify(QELcon::BaseControl* control, int32_t event) override;
  // QELwin::Callback: never refuses.
  int32_t onEvent(QELwin::CallbackList* list, int32_t event, va_list args) override;

  // Without deletion the parameter controls are let go and the toolkit
  // controls stay; with it every toolkit control goes too.
  void releaseControls(bool deleteThem);

  HWND windowHandle() const { return m_surface.getHwnd(); }
  QELwin::ComposedWindow& composed() { return m_surface; }
  int32_t entryCount() const { return int32_t(m_entries.size()); }
  const Entry& entryAt(int32_t index) const { return m_entries[size_t(index)]; }
  QELwin::Units& toolkitUnits(int32_t index) { return m_toolkitUnits[index]; }

 private:
  // The composed window on screen, whose messages and closing go through
  // the owner.
  class Surface final : public QELwin::ComposedWindow {
   public:
    explicit Surface(ParametersWindow& owner) : m_owner(owner) {}
    INT_PTR handleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override {
      return m_owner.handleMessage(hwnd, message, wParam, lParam);
    }
    void close(INT_PTR result) override { m_owner.close(result); }

   private:
    ParametersWindow& m_owner;
  };

  using EntryList = QELbase::Vector<Entry>;

  // The entries for the instance's controls; the bottom of the column.
  int32_t buildControls();
  // Appends the pairs for the controls from *y down, advancing *y.
  void buildItems(int32_t* y, EntryList& out, QELcon::BaseControl* const* controls, int32_t count);
  bool buildOne(int32_t* y, EntryList& out, QELcon::BaseControl* control, uint32_t type);
  // Takes the toolkit control (deleted when it cannot be kept); a negative
  // event listens to nothing.
  void append(EntryList& out, QELcon::BaseControl* parameter, QELwin::ControlBase* toolkit, int32_t event);
  // Indexes both halves, binds units and hands the controls to the window.
  void bindEntries();
  void dropEntries(EntryList& entries);
  // The parameter controls of the entries still exist: the instance they
  // came from is alive.
  bool parametersAlive() const;
  void showParameter(QELcon::BaseControl* control, QELwin::ControlBase* toolkit);
  void writeParameter(QELcon::BaseControl* control, QELwin::ControlBase* toolkit, int32_t event);
  // The library's own control behind a host face of the instance, or null.
  Control* libraryControl(const QELcon::BaseControl* face) const;
  void listen(bool add);

  Surface m_surface{*this};
  EntryList m_entries;
  Instance* m_builtFrom = nullptr;
  uint32_t m_parameterNotifyDepth = 0;
  QELwin::Units m_toolkitUnits[kUnitCount];
};

}  // namespace QELdialogs
