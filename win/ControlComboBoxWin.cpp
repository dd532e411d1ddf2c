/*
 * Keeps a combo box window in step with the container's selection and, when editable, with an edit
 * text that stands in for it. Texts from the program or the window go through changeEditText, and
 * picks from the list through pickFromList, so each side clears the other. The item callbacks
 * carry changes of rows and selection to the window. Before the window exists they do nothing, and
 * handleMessage fills it from the stored state when it is made.
 */
#include "win/ControlComboBox.h"

#include "win/BaseWindow.h"
#include "win/ControlEdit.h"
#include "win/ControlListBox.h"

namespace QELwin {

namespace {

// getText returns a reference, so its empty result must outlive the call.
const TLabel kNoText;

TLabel windowTextOf(HWND window) {
  int length = ::GetWindowTextLengthW(window);
  TLabel text;
  // One more than the length for the closing null: three characters need room for four.
  char16_t* buffer = text.reserveWide(length + 1, false);
  ::GetWindowTextW(window, reinterpret_cast<wchar_t*>(buffer), length + 1);
  return text;
}

}  // namespace

ControlComboBox::ControlComboBox(const ControlComboBox& other) : ControlItemContainer() {
  numberRows();
  *this = other;
}

ControlComboBox& ControlComboBox::operator=(const ControlComboBox& other) {
  if (&other == this) return *this;
  ControlItemContainer::operator=(other);
  // Must come before the text, because setEditText does nothing on a control that is not editable.
  setEditable(other.m_editable);
  if (other.m_hasEditText) setEditText(other.m_editText);
  return *this;
}

ControlComboBox::~ControlComboBox() {
  // The edit field's subclass was given the address of m_keyFlag, which ends with this object.
  if (m_editWindow) releaseEditField(m_editWindow);
}

uint32_t ControlComboBox::getStyle() const {
  return ControlBase::getStyle() | WS_VSCROLL | (m_editable ? CBS_DROPDOWN | CBS_AUTOHSCROLL : CBS_DROPDOWNLIST);
}

const TLabel& ControlComboBox::getText() const {
  if (m_editable && m_hasEditText) return m_editText;
  if (getSelectedCount()) return selection().front()->getText(0);
  return kNoText;
}

int32_t ControlComboBox::setSelectionMode(int32_t) {
  return ControlItemContainer::setSelectionMode(m_editable ? kSingleOrNone : kSingleAlways);
}

void ControlComboBox::setEditable(bool editable) {
  if (editable != m_editable) {
    m_editable = editable;
    if (!editable) dropEditText();
  }
  // Runs even when the flag has not changed. The argument is ignored, as the mode follows from
  // m_editable.
  setSelectionMode(0);
}

void ControlComboBox::dropEditText() {
  m_editText.assignNull();
  m_hasEditText = false;
}

void ControlComboBox::applySelected(ControlItem* item, bool fromWindow, bool select) {
  // Dropped before the base selects, so that getText already gives the item's text to whoever is
  // told of the selection. Deselecting leaves the text alone.
  if (select) dropEditText();
  ControlItemContainer::applySelected(item, fromWindow, select);
}

void ControlComboBox::removeAll(bool deleteItems, bool detach) {
  ControlItemContainer::removeAll(deleteItems, detach);
  if (detach) dropEditText();
}

void ControlComboBox::setEditText(TLabelArg text) {
  TLabel copy(text);
  changeEditText(copy, false, false);
}

void ControlComboBox::changeEditText(TLabel& text, bool fromWindow, bool forceWindow) {
  if (!m_editable) {
    if (fromWindow) writeWindowText();
    return;
  }
  // An empty text still counts as a change while no edit text is held, so setting one deselects
  // the items.
  if (m_hasEditText && m_editText == text) {
    if (fromWindow && forceWindow) writeWindowText();
    return;
  }
  if (notify(kStopOnRefusal, kEventTextQuery, &text) & kResultRefused) {
    if (fromWindow) writeWindowText();
    return;
  }
  // Each successful pass takes the front item out of the selection, so the loop ends. If an item
  // stays selected the new text is not stored, and the window is set back to that item when the
  // text came from it.
  while (getSelectedCount()) {
    ControlItem* selected = selection().front();
    if (!setSelected(selected, true, false)) {
      if (fromWindow) onItemSelectionChanged(selected, true);
      return;
    }
  }
  m_editText.takeFrom(text);
  m_hasEditText = true;
  if (!fromWindow || forceWindow) writeWindowText();
  notify(kStopNever, kEventTextChanged);
}

void ControlComboBox::writeWindowText() {
  if (!m_editWindow) return;
  if (m_editable && m_hasEditText) {
    TLabel text(m_editText);
    sendMessage(WM_SETTEXT, 0, LPARAM(text.tcharText(true)), BaseWindow::kPayloadText);
  } else {
    // Reached only when no edit text applies; a null item then clears what the window shows.
    onItemSelectionChanged(getSelectedCount() ? selection().front() : nullptr, true);
  }
}

void ControlComboBox::readWindowText() {
  if (!getHwnd()) return;
  TLabel text = windowTextOf(getHwnd());
  // The window already shows this text, so it is written back only when the change is refused.
  changeEditText(text, true, false);
}

void ControlComboBox::showDropDown() {
  if (getHwnd()) ::SendMessageW(getHwnd(), CB_SHOWDROPDOWN, 1, 0);
}

void ControlComboBox::hideDropDown() {
  if (getHwnd()) ::SendMessageW(getHwnd(), CB_SHOWDROPDOWN, 0, 0);
}

void ControlComboBox::onItemInserted(ControlItem* item) {
  insertRow(*this, item, CB_INSERTSTRING, CB_SETITEMDATA);
}

void ControlComboBox::onItemsReordered() {
  if (getHwnd()) {
    // The rows are rebuilt, so the text or selection has to be shown again afterwards.
    refillRows();
    if (m_editable && m_hasEditText)
      writeWindowText();
    else if (getSelectedCount())
      onItemSelectionChanged(selection().front(), true);
  }
  ControlItemContainer::onItemsReordered();
}

void ControlComboBox::onItemRemoving(ControlItem* item) {
  // Needs the index the item still has at this point, which is its row in the window.
  if (getHwnd()) sendMessage(CB_DELETESTRING, WPARAM(item->getIndex()), 0, BaseWindow::kPayloadValue);
}

void ControlComboBox::onItemsClearing() {
  if (getHwnd()) sendMessage(CB_RESETCONTENT, 0, 0, BaseWindow::kPayloadValue);
}

void ControlComboBox::onItemSelectionChanged(ControlItem* item, bool) {
  if (!getHwnd()) return;
  if (item && item->isSelected()) {
    sendMessage(CB_SETCURSEL, WPARAM(item->getIndex()), 0, BaseWindow::kPayloadValue);
  } else if (getSelectedCount()) {
    sendMessage(CB_SETCURSEL, WPARAM(selection().front()->getIndex()), 0, BaseWindow::kPayloadValue);
  } else if (m_editable && m_hasEditText) {
    // Cannot loop with writeWindowText, which calls back here only when this same condition is
    // false.
    writeWindowText();
  } else {
    // Row -1 deselects and also empties the edit field.
    sendMessage(CB_SETCURSEL, WPARAM(-1), 0, BaseWindow::kPayloadValue);
  }
}

bool ControlComboBox::editChanged() const {
  HWND edit = ::GetWindow(getHwnd(), GW_CHILD);
  return m_editable && edit && ::SendMessageW(edit, EM_GETMODIFY, 0, 0);
}

void ControlComboBox::pickFromList() {
  // Read before the selection changes, because a listener called on the way may close the list and
  // so clear the member.
  bool pick = m_pickPending;
  LRESULT row = ::SendMessageW(getHwnd(), CB_GETCURSEL, 0, 0);
  ControlItem* item = row >= 0 ? itemOfRowData(::SendMessageW(getHwnd(), CB_GETITEMDATA, WPARAM(row), 0)) : nullptr;
  if (!item) return;
  if (getSelectedCount()) {
    ControlItem* first = selection().front();
    // Picking the item already selected changes nothing and sends no notice.
    if (first == item) return;
    setSelected(first, true, false);
  }
  setSelected(item, true, true);
  // A selection made while the list is closed stops here, without the notice that an item was
  // chosen from the list.
  if (!pick) return;
  notify(kStopNever, kEventListChosen);
  m_pickPending = false;
}

void ControlComboBox::command(WORD code) {
  switch (code) {
    case CBN_SETFOCUS:
      announceKeyboard(getHwnd(), true);
      return;
    case CBN_KILLFOCUS:
      m_pickPending = false;
      // Typed text becomes the stored text here, on leaving the field. The modify flag is cleared
      // before the change is announced, so the same typing is not taken in twice.
      if (editChanged()) {
        HWND edit = ::GetWindow(getHwnd(), GW_CHILD);
        TLabel text = windowTextOf(edit);
        ::SendMessageW(edit, EM_SETMODIFY, 0, 0);
        changeEditText(text, true, false);
      }
      m_keyFlag = 0;
      notify(kStopNever, kEventFocusLost, 0);
      return;
    case CBN_DROPDOWN:
    case CBN_CLOSEUP:
      m_pickPending = code == CBN_DROPDOWN;
      announceKeyboard(getHwnd(), code == CBN_DROPDOWN);
      return;
    case CBN_SELENDOK:
      pickFromList();
      return;
    default:
      return;
  }
}

INT_PTR ControlComboBox::handleMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if ((message == WM_CREATE || message == WM_INITDIALOG) && getHwnd()) {
    m_editWindow = ::GetWindow(getHwnd(), GW_CHILD);
    if (m_editWindow && m_editable) subclassEditField(m_editWindow, &m_keyFlag);
    // Items added before the window existed were never sent to it, so all rows are filled in now.
    onItemsReordered();
  } else if (message == WM_DESTROY) {
    if (m_editWindow && m_editable) releaseEditField(m_editWindow);
    // Cleared so that the destructor does not release the field again.
    m_editWindow = nullptr;
  } else if (message == WM_COMMAND) {
    WORD code = HIWORD(wParam);
    if (code == CBN_SETFOCUS || code == CBN_KILLFOCUS || code == CBN_DROPDOWN || code == CBN_CLOSEUP ||
        code == CBN_SELENDOK) {
      command(code);
      return 0;
    }
    if (code == CBN_EDITUPDATE && wantsEvent(kEventTyping)) {
      TLabel text = windowTextOf(getHwnd());
      // A refusal goes back to the stored text, not to the previous keystroke: with "ab" stored
      // and "abc" accepted while typing, refusing "abcd" shows "ab".
      if (notify(kStopOnRefusal, kEventTyping, &text) & kResultRefused) writeWindowText();
    } else if (code == CBN_SELENDCANCEL) {
      m_pickPending = false;
      // With typed text still waiting no notice is sent; that text is dealt with when the focus
      // leaves.
      if (!editChanged()) notify(kStopNever, kEventListClosed);
    }
  }
  return ControlBase::handleMessage(dialog, message, wParam, lParam);
}

}  // namespace QELwin
