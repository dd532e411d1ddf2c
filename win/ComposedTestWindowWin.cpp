/*
 * Builds a window full of controls in the constructor and turns what they report into one line of
 * log text. Controls are placed and filled first, then added to the window, and get this object as
 * listener last, so the set-up calls do not reach onEvent through those listeners. In onEvent a
 * query answers 0 to permit a change and 1 to refuse it, while the report of a finished change may
 * write m_log. Clicks go on to onClicked, which starts the actions on m_containers. The destructor
 * takes every control out again, because the embedded ones are members that die before the base
 * class does.
 */
#include "win/ComposedTestWindow.h"

#include <initializer_list>

namespace QELwin {

namespace {

constexpr int32_t kFrameWidth = 407;
constexpr int32_t kItemEvents[] = {12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23};

void listen(ControlBase& control, Callback* listener, std::initializer_list<int32_t> events) {
  for (int32_t event : events) control.setListener(listener, true, event, kEndOfEvents);
}

void listenToItems(ControlBase& control, Callback* listener) {
  for (int32_t event : kItemEvents) control.setListener(listener, true, event, kEndOfEvents);
}

// Name and text start out the same but serve differently: the name is the key
// ComposedWindow::translate looks up and the prefix of the log lines, while the text may be
// replaced by a translation.
void place(ControlBase& control, const char* text, int32_t x, int32_t y, int32_t cx, int32_t cy) {
  control.setName(text);
  control.setText(text);
  control.setRect(x, y, cx, cy);
}

TLabel textOfItem(ControlItem* item) { return item ? TLabel(item->getText(0)) : TLabel(u""); }

// Climbs from item towards the top level and counts item itself as inside. With __zero_1_2 as item
// and __zero as root it visits __zero_1_2, __zero_1 and __zero, and returns true there.
bool isInSubtree(ControlItem* item, ControlItem* root) {
  for (ControlItem* p = item; p; p = p->getParent(nullptr)) {
    if (p == root) return true;
  }
  return false;
}

// A copy of the item and its descendants, for another container.
ControlItem* copyOfSubtree(ControlItemContainer& into, ControlItem* parent, ControlItem* item) {
  // The copy is made before the recursion because it is the parent its children are added to. The
  // text of column 0 and the has-children flag are carried over; colour, check mark and expansion
  // are not.
  ControlItem* copy = into.addChildItem(parent, nullptr, nullptr, item->getText(0));
  copy->setHasChildren(item->getHasChildren());
  for (ControlItem* child = item->getFirstChild(nullptr); child; child = child->stepMatching(nullptr, 1)) {
    copyOfSubtree(into, copy, child);
  }
  return copy;
}

}  // namespace

ComposedTestWindow::ComposedTestWindow() {
  setTitle("Composed Test Window");
  m_units.set(2.0, "meters");
  place(m_copy, "Copy Controls", 16, 6, 150, 32);
  place(m_allow, "Allow Changes", 174, 6, 150, 22);
  m_allow.setState(1);
  place(m_frame, "Frame Text", 8, 44, kFrameWidth, 621);
  place(m_log, "Static Text", 16, 65, 150, 22);
  place(m_caption, "Button Caption", 16, 89, 150, 22);
  place(m_text, "editText", 16, 119, 150, 22);
  m_text.setValue("Text String");
  place(m_integer, "editInteger", 16, 149, 150, 22);
  m_integer.setUnits(&m_units);
  m_integer.setMinimum(4);
  m_integer.setMaximum(100);
  m_integer.setValue(3);
  place(m_real, "editReal", 16, 179, 150, 22);
  m_real.setUnits(&m_units);
  m_real.setMinimum(3.0);
  m_real.setMaximum(100.0);
  m_real.setValue(2.0);
  place(m_slider, "slider", 16, 209, 150, 22);
  m_slider.setMinimum(4);
  m_slider.setMaximum(40);
  m_slider.setValue(2);
  place(m_newControl, "New Control", 16, 239, 150, 22);
  m_nextY = 239 + 22 + 8;
  place(m_useListText, "Use ListBox Text", 174, 65, 150, 22);
  m_useListText.setState(1);
  place(m_sortLists, "Sort ListBox", 174, 89, 150, 22);
  m_sortLists.setState(1);
  place(m_editorChooser, "Custom Edit Combo Box", 174, 119, 150, 96);
  // handOutEditor compares the chosen text with these words, so a word changed or added here needs
  // the same change there.
  for (const char* kind : {"default", "textbox", "intbox", "realbox", "combobox"}) m_editorChooser.addItem(nullptr, kind);
  m_editorChooser.setSelected(m_editorChooser.findItemByText("default", 0), false, true);
  place(m_listBox, "ListBox", 174, 149, 150, 114);
  m_listBox.setSelectionMode(ControlItemContainer::kMultiple);
  place(m_add, "Add", 332, 149, 75, 22);
  place(m_remove, "Remove", 332, 172, 75, 22);
  place(m_move, "Move", 332, 195, 75, 22);
  // The sort box starts out checked, and setSorted enables Move only while sorting is off; this
  // sets the same state without a call to it.
  m_move.setEnabled(false);
  place(m_moveIndex, "editMove", 332, 218, 75, 22);
  m_moveIndex.setMinimum(-100);
  m_moveIndex.setMaximum(100);
  m_moveIndex.setValue(-1);
  place(m_reset, "Reset List", 332, 239, 75, 22);
  place(m_combo, "comboBox", 174, 269, 150, 80);
  place(m_editCombo, "ecomboBox", 174, 299, 150, 80);
  m_editCombo.setEditable(true);
  place(m_listView, "ListView", 174, 329, 233, 160);
  m_listView.setSelectionMode(ControlItemContainer::kMultiple);
  m_listView.setColumnCount(4);
  for (int32_t c = 0; c < 4; ++c) {
    m_listView.setColumnWidth(c, 50);
    TLabel title;
    title.format("Column %d", c);
    m_listView.setColumnTitle(c, title);
  }
  m_listView.setEditable(true);
  place(m_tabs, "TabControl", 16, 329, 150, 160);
  for (const char* tab : {"A-Tab", "B-Tab", "C-Tab", "D-Tab"}) m_tabs.addItem(nullptr, tab);
  place(m_tree1, "TreeView", 16, 497, 150, 160);
  place(m_tree2, "TreeView2", 174, 497, 150, 160);
  for (ControlTreeView* tree : {&m_tree1, &m_tree2}) {
    tree->setCheckBoxes(true, true, true);
    tree->setDeleteKeyRemoves(true);
    tree->setSpaceToggles(true);
    tree->setEditable(true);
    tree->setDragEnabled(true);
    fillTree(*tree);
  }
  // m_tree2 is the target registered for both trees, so onDropped treats a drag from m_tree1 into
  // it as a copy and a drag inside m_tree2 as a move.
  m_tree1.addDropTarget(&m_tree2);
  m_tree2.addDropTarget(&m_tree2);
  for (ControlItemContainer* box : std::initializer_list<ControlItemContainer*>{&m_listBox, &m_combo, &m_editCombo}) {
    fillSamples(*box);
  }
  fillListView();
  // The order counts: addTexts adds a plain item to indexes 0 to 4 and treats the tree at index 5
  // by itself. m_tree2 is left out, so Add, Remove, Move, Reset and sorting do not touch it.
  m_containers[0] = &m_listBox;
  m_containers[1] = &m_combo;
  m_containers[2] = &m_editCombo;
  m_containers[3] = &m_listView;
  m_containers[4] = &m_tabs;
  m_containers[5] = &m_tree1;

  for (ControlBase* control : std::initializer_list<ControlBase*>{
           &m_copy, &m_allow, &m_frame, &m_log, &m_caption, &m_text, &m_integer, &m_real, &m_slider, &m_newControl,
           &m_useListText, &m_sortLists, &m_editorChooser, &m_listBox, &m_add, &m_remove, &m_move, &m_moveIndex,
           &m_reset, &m_combo, &m_editCombo, &m_listView, &m_tabs, &m_tree1, &m_tree2}) {
    // Added as not owned, since these are members and must not be disposed of. The order of the
    // list becomes the order of the ids and of the dialog template.
    addControl(control, false);
  }
  for (ControlButton* button : {&m_copy, &m_caption, &m_newControl, &m_add, &m_remove, &m_move, &m_reset}) {
    listen(*button, this, {kEventClicked});
  }
  // Check boxes report through the same integer events as the number field and the slider.
  // m_moveIndex gets no listener; moveSelected reads it when Move is clicked.
  for (ControlBase* c : std::initializer_list<ControlBase*>{&m_allow, &m_useListText, &m_sortLists, &m_integer, &m_slider}) {
    listen(*c, this, {kEventIntegerQuery, kEventIntegerChanged});
  }
  listen(m_real, this, {kEventRealQuery, kEventRealChanged});
  listen(m_text, this, {kEventTyping, kEventTextQuery, kEventTextChanged});
  listen(m_editorChooser, this, {kEventItemSelectQuery, kEventItemSelected});
  for (ControlBase* c : std::initializer_list<ControlBase*>{&m_listBox, &m_combo, &m_editCombo, &m_listView, &m_tabs}) {
    listenToItems(*c, this);
  }
  listen(m_editCombo, this, {kEventTyping, kEventTextQuery, kEventTextChanged});
  listen(m_listView, this, {kEventEditBeginQuery, kEventEditEnded});
  for (ControlTreeView* tree : {&m_tree1, &m_tree2}) {
    listenToItems(*tree, this);
    listen(*tree, this, {kEventItemCheckQuery, kEventItemChecked, kEventEditBeginQuery, kEventEditEnded,
                         kEventItemDropped});
  }
  // Leaves room for a second set of controls on the right: 2 * 407 + 32 = 846, and the copied
  // frame spans 8 + 415 = 423 to 830.
  setWidth(2 * kFrameWidth + 32);
  setHeight(44 + 621 + 35);
}

ComposedTestWindow::~ComposedTestWindow() {
  // Done here and not left to the base destructor, which runs after the member controls are
  // destroyed, while its list would still point to them. The loop below works from the end and
  // stops when controlAt(-1) returns null on the empty list.
  endWindow();
  // An editor still handed out is not in the control list, so the loop below would miss it.
  // onEvent clears the pointer when an edit ends, so an editor already disposed of is not disposed
  // of twice.
  if (m_handedOut) m_handedOut->dispose();
  while (ControlBase* last = controlAt(controlCount() - 1)) removeControl(last, last->isOwned());
}

void ComposedTestWindow::fillSamples(ControlItemContainer& box) {
  for (const char* row : {"h_eight", "d_four", "g_seven", "e_five"}) box.addItem(nullptr, row);
  box.setSelected(box.findItemByText("d_four", 0), false, true);
  box.setSorted(true, ControlItemContainer::compareByText, &box);
  box.addItem(nullptr, "a_one", "foo", "bar");
  box.addItem(nullptr, "b_two", "baz");
  for (const char* row : {"__zero", "c_three", "f_six"}) box.addItem(nullptr, row);
}

void ComposedTestWindow::fillListView() {
  int32_t n = 0;
  for (const char* word : {"h_eight", "d_four", "g_seven", "e_five", "c_three", "f_six"}) {
    TLabel texts[4];
    for (int32_t c = 0; c < 4; ++c) texts[c].format("%s_c%d", word, c);
    ControlItem* row = m_listView.addItem(nullptr, texts[0], texts[1], texts[2], texts[3]);
    if (n == 0) {
      row->setBold(true);
      row->setColor(0, true, 255, 0, 0);
      row->setColor(2, true, 255, 255, 255);
      row->setColor(3, true, 255, 0, 0);
    }
    if (n == 1) m_listView.setSelected(row, false, true);
    // Sorting starts after the fourth row, e_five, so c_three, f_six and a_one_c0 are added to a
    // list that is already sorted.
    if (++n == 4) m_listView.setSorted(true, ControlItemContainer::compareByText, &m_listView);
  }
  m_listView.addItem(nullptr, "a_one_c0", "a_one_c1_no_c2");
}

void ComposedTestWindow::fillTree(ControlTreeView& tree) {
  ControlItem* zero = tree.addItem(nullptr, "__zero");
  zero->setHasChildren(true);
  zero->setColor(0, true, 255, 0, 0);
  ControlItem* zero1 = tree.addChildItem(zero, nullptr, nullptr, "__zero_1");
  zero1->setHasChildren(true);
  for (const char* t : {"__zero_1_1", "__zero_1_2", "__zero_1_3"}) tree.addChildItem(zero1, nullptr, nullptr, t);
  zero1->setExpanded(true);
  for (const char* t : {"__zero_2", "__zero_3"}) tree.addChildItem(zero, nullptr, nullptr, t);
  zero->setExpanded(true);
  tree.setChecked(zero, false, true, false, false, false);
  const struct {
    const char* group;
    const char* children[3];
  } groups[] = {
      {"d_four444444444444444444444444444444444444444444444", {"d_four_2", "d_four_1", "d_four_3333333333333333333"}},
      {"a_one", {"a_one_3", "a_one_2", "a_one_1"}},
      {"c_three", {"c_three_2", "c_three_1", "c_three_3"}},
      {"b_two", {"b_two_3", "b_two_1", "b_two_2"}},
  };
  for (const auto& g : groups) {
    ControlItem* group = tree.addItem(nullptr, g.group);
    group->setHasChildren(true);
    ControlItem* last = nullptr;
    for (const char* child : g.children) last = tree.addChildItem(group, nullptr, nullptr, child);
    if (g.group[0] == 'd') tree.setChecked(last, false, true, false, false, false);
    if (g.group[0] == 'a') {
      group->setExpanded(true);
      tree.setChecked(group, false, true, false, false, false);
    }
  }
  tree.setSorted(true, ControlItemContainer::compareByText, &tree);
}

int32_t ComposedTestWindow::onEvent(CallbackList* list, int32_t event, va_list args) {
  // The cast needs this listener to be registered with controls alone, as the constructor,
  // copyControls and newControl do.
  auto* control = static_cast<ControlBase*>(list);
  const TLabel& name = control->getName();
  switch (event) {
    case kEventClicked:
      return onClicked(control);
    case kEventIntegerQuery:
    case kEventRealQuery:
    case kEventTextQuery:
      // The allow box is exempt from its own veto; otherwise, once cleared, it could not be
      // checked again.
      return control == &m_allow || allowed() ? 0 : 1;
    case kEventIntegerChanged:
      if (control == &m_sortLists) {
        setSorted(m_sortLists.getState() == 1);
      } else if (control == &m_integer) {
        m_slider.setValue(m_integer.getValue());
        m_log.setTextFormatted("%Ts:%d", &name, m_integer.getValue());
      } else if (control == &m_slider) {
        m_integer.setValue(m_slider.getValue());
        m_log.setTextFormatted("%Ts:%d", &name, m_slider.getValue());
      }
      return 0;
    case kEventRealChanged:
      m_log.setTextFormatted("%Ts:%g", &name, m_real.getValue());
      return 0;
    case kEventTyping:
      if (!allowed()) return 1;
      m_log.setTextFormatted("%Ts:%Ts", &name, va_arg(args, TLabel*));
      return 0;
    case kEventTextChanged:
      // The edit combo box is handled apart because its string comes from getText, not getValue.
      // For the rest the value is read from the reporting control, since fields made by newControl
      // arrive here besides m_text.
      if (control == &m_editCombo) {
        m_log.setTextFormatted("%Ts:%Ts", &name, &m_editCombo.getText());
      } else if (auto* field = dynamic_cast<ControlEditText*>(control)) {
        m_log.setTextFormatted("%Ts:%Ts", &name, &field->getValue());
      }
      return 0;
    case kEventItemInsertQuery:
    case kEventItemRemoveQuery:
    case kEventClearQuery:
    case kEventItemTextQuery:
    case kEventItemMoveQuery:
    case kEventItemSelectQuery:
    case kEventItemCheckQuery:
      return control == &m_editorChooser || allowed() ? 0 : 1;
    case kEventItemInserted: {
      const TLabel item = textOfItem(va_arg(args, ControlItem*));
      m_log.setTextFormatted("%Ts inserted %Ts", &name, &item);
      return 0;
    }
    case kEventItemRemoved: {
      const TLabel item = textOfItem(va_arg(args, ControlItem*));
      m_log.setTextFormatted("%Ts removed %Ts", &name, &item);
      return 0;
    }
    case kEventCleared:
      m_log.setTextFormatted("%Ts reset", &name);
      return 0;
    case kEventItemTextChanged: {
      const TLabel item = textOfItem(va_arg(args, ControlItem*));
      m_log.setTextFormatted("%Ts renamed %Ts", &name, &item);
      return 0;
    }
    case kEventItemMoved: {
      const TLabel item = textOfItem(va_arg(args, ControlItem*));
      const int index = va_arg(args, int);
      m_log.setTextFormatted("%Ts moved %Ts %d", &name, &item, index);
      return 0;
    }
    case kEventItemSelected: {
      if (control == &m_editorChooser) return 0;
      const TLabel item = textOfItem(va_arg(args, ControlItem*));
      m_log.setTextFormatted("%Ts seleced %Ts", &name, &item);
      return 0;
    }
    case kEventItemChecked: {
      ControlItem* checked = va_arg(args, ControlItem*);
      const TLabel item = textOfItem(checked);
      m_log.setTextFormatted(checked && checked->isChecked() ? "%Ts checked %Ts" : "%Ts unchecked %Ts", &name, &item);
      return 0;
    }
    case kEventEditBeginQuery:
      if (!allowed()) return 1;
      // The arguments are handed on unread, so handOutEditor starts at the first one. m_tree2 gets
      // 0 and no editor from here.
      return control == &m_listView || control == &m_tree1 ? handOutEditor(control, args) : 0;
    case kEventEditEnded: {
      va_arg(args, ControlItem*);
      va_arg(args, int);
      ControlBase* editor = *va_arg(args, ControlBase**);
      // Just the editor handed out by this window is disposed of; another one, or null, is left
      // alone.
      if (editor && editor == m_handedOut) {
        m_handedOut = nullptr;
        editor->dispose();
      }
      return 0;
    }
    case kEventItemDropped:
      return onDropped(args);
    default:
      return 0;
  }
}

int32_t ComposedTestWindow::handOutEditor(ControlBase*, va_list args) {
  // One editor at a time: while one is out, a further request returns 0 with the slot untouched,
  // because m_handedOut can track just one for disposal.
  if (m_handedOut) return 0;
  ControlItem* item = va_arg(args, ControlItem*);
  const int column = va_arg(args, int);
  ControlBase** slot = va_arg(args, ControlBase**);
  const TLabel cell(item ? item->getText(column) : TLabel(u""));
  TLabel kind(m_editorChooser.getText());
  // In default mode the column decides: 1 gives a whole number field, 2 a real number field, 3 a
  // combo box. Column 0 matches no branch below, so editor stays null and the slot is not written.
  if (kind == TLabelArg("default")) kind = column == 1 ? "intbox" : column == 2 ? "realbox" : column == 3 ? "combobox" : "";
  ControlBase* editor = nullptr;
  if (kind == TLabelArg("textbox")) {
    auto* field = QEL_NEW ControlEditText;
    field->setValue(cell);
    editor = field;
  } else if (kind == TLabelArg("intbox")) {
    auto* field = QEL_NEW ControlEditInteger;
    field->setMinimum(1);
    field->setMaximum(100);
    field->setValue(cell.toLong(10));
    editor = field;
  } else if (kind == TLabelArg("realbox")) {
    auto* field = QEL_NEW ControlEditReal;
    field->setMinimum(1.0);
    field->setMaximum(100.0);
    field->setValue(cell.toDouble());
    editor = field;
  } else if (kind == TLabelArg("combobox")) {
    auto* combo = QEL_NEW ControlComboBox;
    combo->setEditable(true);
    for (const char* row : {"one", "two", "three", "four"}) combo->addItem(nullptr, row);
    combo->setSelected(combo->findItemByText("three", 0), false, true);
    combo->setEditText(cell);
    editor = combo;
  }
  if (editor) {
    m_handedOut = editor;
    *slot = editor;
  }
  return 0;
}

// Buttons are told apart by address. m_firstCopy is null while there are no copies and so matches
// no sender; a copied button other than that one matches no branch and has no effect.
int32_t ComposedTestWindow::onClicked(ControlBase* control) {
  if (control == &m_copy) {
    copyControls();
  } else if (control == m_firstCopy) {
    deleteCopies();
  } else if (control == &m_caption) {
    m_log.setTextFormatted("%Ts clicked", &control->getName());
  } else if (control == &m_add) {
    addTexts();
  } else if (control == &m_remove) {
    removeSelected();
  } else if (control == &m_move) {
    moveSelected();
  } else if (control == &m_reset) {
    resetLists();
  } else if (control == &m_newControl) {
    newControl();
  }
  return 0;
}

void ComposedTestWindow::copyControls() {
  // A second set would overwrite m_copiesStart and m_firstCopy, and deleteCopies could no longer
  // find where the first set begins.
  if (hasCopies()) return;
  // The list is copied first because addControl appends to it; a loop over the live list would go
  // on to clone the clones without end.
  QELbase::Vector<ControlBase*> originals;
  for (int32_t i = 0; i < controlCount(); ++i) originals.push_back(controlAt(i));
  m_copiesStart = controlCount();
  for (ControlBase* original : originals) {
    ControlBase* copy = original->clone();
    copy->setX(original->getX() + kFrameWidth + 8);
    if (original == &m_copy) {
      copy->setText("Delete Copied Controls");
      copy->setListener(this, true, kEventClicked, kEndOfEvents);
      m_firstCopy = copy;
    }
    addControl(copy, true);
  }
}

// The copies are the tail of the control list, so everything from m_copiesStart on is removed and
// disposed of, last one first.
void ComposedTestWindow::deleteCopies() {
  while (controlCount() > m_copiesStart) removeControl(controlAt(controlCount() - 1), true);
  m_firstCopy = nullptr;
  m_copiesStart = -1;
}

void ComposedTestWindow::addTexts() {
  const TLabel& text = m_text.getValue();
  for (int32_t i = 0; i < 5; ++i) m_containers[i]->addItem(nullptr, text);
  // The tree gets the text as a child of the first selected item found from the top; with nothing
  // selected it gets nothing.
  ControlItem* parent = m_tree1.getFirst(nullptr);
  while (parent && !parent->isSelected()) parent = parent->next(nullptr, 1);
  if (parent) m_tree1.addChildItem(parent, nullptr, nullptr, text);
}

void ComposedTestWindow::removeSelected() {
  for (ControlItemContainer* c : m_containers) c->removeSelected(true, false, false);
}

void ComposedTestWindow::moveSelected() {
  for (ControlItemContainer* c : m_containers) c->moveSelected(m_moveIndex.getValue(), 0);
}

void ComposedTestWindow::resetLists() {
  for (ControlItemContainer* c : m_containers) c->clear(true);
}

void ComposedTestWindow::newControl() {
  auto* field = QEL_NEW ControlEditText;
  field->setName("neditText");
  field->setText("neditText");
  field->setValue("New Text String");
  // Left edge and size come from the button. With its height of 22 and a gap of 8 the fields lie
  // at 269, 299, 329 and so on.
  field->setRect(m_newControl.getX(), m_nextY, m_newControl.getWidth(), m_newControl.getHeight());
  m_nextY += m_newControl.getHeight() + 8;
  // The window owns the field. The listener follows afterwards, so making the field's windows is
  // not reported through it.
  addControl(field, true);
  field->setListener(this, true, kEventTyping, kEventTextQuery, kEventTextChanged, kEndOfEvents);
}

void ComposedTestWindow::setSorted(bool sorted) {
  for (ControlItemContainer* c : m_containers) {
    // Each container is its own third argument, as in the constructor's calls; switching off
    // passes null for both. m_tabs is first sorted here, since the constructor does not sort it.
    c->setSorted(sorted, sorted ? ControlItemContainer::compareByText : nullptr, sorted ? c : nullptr);
  }
  m_move.setEnabled(!sorted);
}

int32_t ComposedTestWindow::onDropped(va_list args) {
  auto* source = va_arg(args, ControlTreeView*);
  ControlItem* dragged = va_arg(args, ControlItem*);
  auto* target = va_arg(args, ControlTreeView*);
  ControlItem* onto = va_arg(args, ControlItem*);
  if (!dragged) return 0;
  if (source == target) {
    // Onto itself or its own subtree the move would delete what it moves.
    if (onto && isInSubtree(onto, dragged)) return 0;
    // The flags must leave the item alive, since the next call inserts this same object under its
    // new parent.
    source->removeItem(dragged, false, true, false);
    target->insertItem(onto, nullptr, dragged);
  } else {
    copyOfSubtree(*target, onto, dragged);
  }
  return 0;
}

}  // namespace QELwin
