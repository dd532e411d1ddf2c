// The modal dialog in which the user checks several contents in a category
// tree; Accept switches the dialog's instance to each checked content in
// turn, telling the instance's client after each switch, so that the
// instance ends with the last one. The tree has no listener: checking and
// selecting change nothing before Accept.
#pragma once

#include "dialogs/SelectionDialog.h"

namespace QELdialogs {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class MassSelectionDialog final : public SelectionDialog {
 public:
  static constexpr int32_t kResourceId = 183;
  static constexpr int32_t kTreeAreaId = 1103;
  static constexpr int32_t kAcceptId = 1005;

  // Mode bits as SelectionDialog's: kNoPreselection, kFromLastSelection.
  explicit MassSelectionDialog(uint32_t mode);
  ~MassSelectionDialog() override;

  void getTemplate(int32_t* resourceId, QELwin::TemplateBytes* bytes) override;
  INT_PTR handleMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) override;
  // Accept: every checked content in the tree's order.
  void switchCheckedContent();

  uint32_t getMassMode() const { return m_massMode; }

 private:
  void initialise();
  void applyFirstSelection(SelectionWindow2& tree);

  uint32_t m_massMode;
};

#pragma GCC diagnostic pop

}  // namespace QELdialogs
