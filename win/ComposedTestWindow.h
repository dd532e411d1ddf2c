// A window that holds every control kind of the toolkit, wired so that each
// control event can be watched: every event is written as one line into a
// static text, a check box vetoes every change, and buttons copy and delete
// controls, add, remove, move and clear items in all item containers at
// once, and create controls at run time. Run modally and deleted by its opener.
#pragma once

#include "win/ComposedWindow.h"
#include "win/ControlButton.h"
#include "win/ControlCheckBox.h"
#include "win/ControlComboBox.h"
#include "win/ControlEdit.h"
#include "win/ControlEditNumber.h"
#include "win/ControlFrame.h"
#include "win/ControlImage.h"
#include "win/ControlListBox.h"
#include "win/ControlListView.h"
#include "win/ControlSlider.h"
#include "win/ControlStaticText.h"
#include "win/ControlTab.h"
#include "win/ControlTreeView.h"
#include "win/Units.h"

namespace QELwin {

class ComposedTestWindow : public ComposedWindow, public Callback {
 public:
  ComposedTestWindow();
  // The embedded controls leave the window before they go.
  ~ComposedTestWindow() override;

  int32_t onEvent(CallbackList* list, int32_t event, va_list args) override;

  const TLabel& getLog() const { return m_log.getText(); }
  bool hasCopies() const { return m_copiesStart >= 0; }

 private:
  // The six item containers, the ones Add, Remove, Move and Reset act on.
  ControlItemContainer* const* containers() const { return m_containers; }
  int32_t onClicked(ControlBase* control);
  int32_t onDropped(va_list args);
  int32_t handOutEditor(ControlBase* control, va_list args);
  void copyControls();
  void deleteCopies();
  void addTexts();
  void removeSelected();
  void moveSelected();
  void resetLists();
  void newControl();
  void setSorted(bool sorted);
  bool allowed() const { return m_allow.getState() == 1; }
  void fillSamples(ControlItemContainer& box);
  void fillListView();
  void fillTree(ControlTreeView& tree);

  ControlButton m_copy;
  ControlBase* m_firstCopy = nullptr;
  int32_t m_copiesStart = -1;
  ControlFrame m_frame;
  ControlImage m_picture;
  ControlCheckBox m_allow;
  ControlCheckBox m_useListText;
  ControlCheckBox m_sortLists;
  ControlStaticText m_log;
  ControlButton m_caption;
  ControlEditText m_text;
  ControlEditInteger m_integer;
  ControlEditReal m_real;
  ControlSlider m_slider;
  ControlListBox m_listBox;
  ControlListView m_listView;
  ControlButton m_add;
  ControlButton m_remove;
  ControlButton m_move;
  ControlButton m_reset;
  ControlEditInteger m_moveIndex;
  ControlComboBox m_editorChooser;
  ControlComboBox m_combo;
  Units m_units;
  ControlButton m_newControl;
  ControlTreeView m_tree1;
  ControlTreeView m_tree2;
  ControlComboBox m_editCombo;
  ControlTab m_tabs;
  int32_t m_nextY = 0;
  ControlItemContainer* m_containers[6] = {};
  // The in-place editor handed out last, while it runs.
  ControlBase* m_handedOut = nullptr;
};

}  // namespace QELwin
