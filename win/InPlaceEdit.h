// What the item controls' in-place editors share: which editor events end
// an edit and how, and the text an editor ends with.
#pragma once

#include <cstdarg>

#include "base/TLabel.h"
#include "win/ComposedWindow.h"
#include "win/ControlBase.h"

namespace QELwin {

class ControlItem;

struct EditOutcome {
  enum Kind { kGoOn, kCommit, kCancel };
  Kind kind = kGoOn;
  // The editor ended by a key or a pick: the control takes the focus back.
  bool byUser = false;
};

// For an event of the running editor: a pick (23, or 11 from a combo box
// whose text can be typed) or Enter and a plain loss of focus (27 with 1 or
// 0) commit; Escape (27 with -1) and any other registered event cancel.
EditOutcome editOutcome(ControlBase* editor, int32_t event, va_list args);
// The editor's value as text: an edit field's value, a number field's value
// ("%d", "%g"), else the control's text (a combo box's).
TLabel editedText(ControlBase* editor);
// A combo box editor: its list is dropped and it is heard on its picks too.
bool isComboEditor(const ControlBase* editor);
// Registers the listener for the editor's ending events.
void listenToEditor(ControlBase* editor, Callback* listener);

// The start of an edit of the item's text in column: the editor that a
// listener hands back in the begin query, else a new edit field with the
// text, which the control then owns. Null when a listener refuses.
ControlBase* queryEditor(ControlBase& control, ControlItem* item, int32_t column, bool& owned);
// Shows the editor over the cell (with room for a combo box's list) in the
// control's window, with the focus and heard by the control.
void showEditor(ControlBase& control, ControlBase* editor, RECT cell);

// The end of an edit: the editor is no longer heard, report runs (the
// commit and event 25), then the editor goes: disposed when the control made
// it, else taken out of its window. The editor is still handling the
// message that ended the edit, so it is kept in use meanwhile.
template <class Report>
void finishEdit(ControlBase* editor, bool owned, Callback* listener, Report report) {
  editor->beginUse();
  editor->setListener(listener, false, kEndOfEvents);
  report();
  if (owned) {
    editor->dispose();
  } else if (ComposedWindow* composed = editor->getOwner()) {
    composed->removeControl(editor, false);
  }
  editor->endUse();
}

}  // namespace QELwin
