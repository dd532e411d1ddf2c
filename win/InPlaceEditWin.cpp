/*
 * Runs the start and the reading of an in-place edit. queryEditor gets an editor from a listener
 * or makes one, showEditor places it over the cell and registers the control for its events,
 * editOutcome then turns such an event into go on, commit or cancel, and editedText reads the
 * value. Combo boxes take their own branch in several of these steps, chosen by isComboEditor.
 */
#include "win/InPlaceEdit.h"

#include "win/ControlComboBox.h"
#include "win/ControlEdit.h"
#include "win/ControlEditNumber.h"
#include "win/ControlItem.h"

namespace QELwin {

namespace {

constexpr int32_t kComboEditorHeight = 120;

}  // namespace

// An exact match on the class atom; the static_casts to ControlComboBox in this file rely on it.
bool isComboEditor(const ControlBase* editor) { return editor->itemClass().atom == kComboBoxClass.atom; }

// The args must be unread and belong to this event: a ControlItem* follows an item selection and
// an int follows a focus loss, and va_arg takes them on trust of the event number.
EditOutcome editOutcome(ControlBase* editor, int32_t event, va_list args) {
  switch (event) {
    case kEventTextChanged:
      // A pick drops a combo's edit text first: that notice ends nothing
      // unless the text can be typed.
      if (isComboEditor(editor) && !static_cast<ControlComboBox*>(editor)->isEditable()) return {};
      return {EditOutcome::kCommit, true};
    case kEventItemSelected:
      // A pick may first deselect the entry that was chosen before.
      if (!va_arg(args, ControlItem*)->isSelected()) return {};
      return {EditOutcome::kCommit, true};
    case kEventFocusLost: {
      const int how = va_arg(args, int);
      // With 0 the edit commits but byUser stays false, so the control does not pull the focus
      // back from where it went.
      if (how == 1 || how == 0) return {EditOutcome::kCommit, how == 1};
      if (how == -1) return {EditOutcome::kCancel, true};
      return {};
    }
    default:
      // A combo box's list closing without a pick lands here, as listenToEditor registers that
      // event too.
      return {EditOutcome::kCancel, true};
  }
}

TLabel editedText(ControlBase* editor) {
  TLabel text;
  if (auto* field = dynamic_cast<ControlEditText*>(editor)) {
    text = field->getValue();
  } else if (auto* integer = dynamic_cast<ControlEditInteger*>(editor)) {
    text.format("%d", integer->getValue());
  } else if (auto* real = dynamic_cast<ControlEditReal*>(editor)) {
    text.format("%g", real->getValue());
  } else {
    text = editor->getText();
  }
  return text;
}

void listenToEditor(ControlBase* editor, Callback* listener) {
  if (isComboEditor(editor)) {
    // The list opens before the listener is registered, so events raised by the opening do not
    // reach it through this registration.
    static_cast<ControlComboBox*>(editor)->showDropDown();
    editor->setListener(listener, true, kEventTextChanged, kEventItemSelected, kEventListClosed, kEventFocusLost,
                        kEndOfEvents);
  } else {
    editor->setListener(listener, true, kEventFocusLost, kEndOfEvents);
  }
}

ControlBase* queryEditor(ControlBase& control, ControlItem* item, int32_t column, bool& owned) {
  ControlBase* editor = nullptr;
  // Listeners answer by writing their editor through the last argument. A refusal returns before
  // owned is set, so the caller must test for null before reading owned.
  if (control.notify(kStopOnRefusal, kEventEditBeginQuery, item, int(column), &editor) & kResultRefused) return nullptr;
  owned = editor == nullptr;
  if (owned) {
    auto* field = QEL_NEW ControlEditText;
    field->setValue(item->getText(column));
    editor = field;
  }
  return editor;
}

void showEditor(ControlBase& control, ControlBase* editor, RECT cell) {
  // A cell from 40 to 60 gives a height of 26 starting at 37, three pixels beyond the cell above
  // and below. A combo box gets a fixed height instead, as its list needs the room.
  const int32_t height = isComboEditor(editor) ? kComboEditorHeight : cell.bottom - cell.top + 6;
  editor->setRect(cell.left, cell.top - 3, cell.right - cell.left, height);
  control.getOwner()->addControl(editor, false, control.getHwnd());
  editor->setFocus();
  // Listening starts last, so the steps that place and focus the editor cannot end the edit
  // through this registration.
  listenToEditor(editor, &control);
}

}  // namespace QELwin
