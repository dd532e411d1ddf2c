/*
 * Runs the same list operations on combo boxes and list boxes by keeping the message numbers in a
 * table per kind and writing the logic once over such a table. A free function builds a
 * short-lived NativeBox from the window and its table, and the box sends the messages and reads
 * back indexes, where a negative number means none or failure. The text and data variants first
 * search for an index and then hand it to the index-based operation. Nothing is remembered between
 * calls; the native control holds the state.
 */
#include "win/NativeBoxes.h"

namespace QELwin {

namespace {

// The two tables below fill these fields by position, so a field added or moved here must change
// place in both of them.
struct BoxMessages {
  UINT add, insert, remove, setSelection, getSelection, count, text, textLength, getData, setData, findExact;
};

constexpr BoxMessages kComboMessages{CB_ADDSTRING,     CB_INSERTSTRING, CB_DELETESTRING, CB_SETCURSEL,
                                     CB_GETCURSEL,     CB_GETCOUNT,     CB_GETLBTEXT,    CB_GETLBTEXTLEN,
                                     CB_GETITEMDATA,   CB_SETITEMDATA,  CB_FINDSTRINGEXACT};
constexpr BoxMessages kListMessages{LB_ADDSTRING,   LB_INSERTSTRING, LB_DELETESTRING, LB_SETCURSEL,
                                    LB_GETCURSEL,   LB_GETCOUNT,     LB_GETTEXT,      LB_GETTEXTLEN,
                                    LB_GETITEMDATA, LB_SETITEMDATA,  LB_FINDSTRINGEXACT};

// Takes the label by reference, so the pointer is drawn from the caller's own argument, which
// still exists while the message is being sent.
LPARAM wideOf(TLabelArg& text) { return LPARAM(text.tcharText(true)); }

// One box of either kind: every operation written once over its messages.
class NativeBox {
 public:
  // Keeps a reference to the table, not a copy; both tables are constants of this file and outlast
  // the box.
  NativeBox(HWND window, const BoxMessages& messages) : m_window(window), m_messages(messages) {}

  LRESULT send(UINT message, WPARAM wParam, LPARAM lParam) const {
    return ::SendMessageW(m_window, message, wParam, lParam);
  }

  // A start index of -1 makes the native search begin at the first entry. Without a match the
  // answer is the native -1.
  int findText(TLabelArg text) const { return int(send(m_messages.findExact, WPARAM(-1), wideOf(text))); }

  // Asks entry by entry, so the first of several equal values wins. If the count itself fails it
  // is -1, the loop does not run and the answer is -1.
  int findData(LPARAM data) const {
    const int count = int(send(m_messages.count, 0, 0));
    for (int i = 0; i < count; ++i) {
      if (getItemData(i) == data) return i;
    }
    return -1;
  }

  LPARAM getItemData(int index) const { return send(m_messages.getData, WPARAM(index), 0); }

  // The data goes to the index the control reports, not to the one asked for: a sorted box may put
  // an added text anywhere. Adding to a box sorted as A, C the text B passes 0 as index, gets 1
  // back and stores the data at 1. The add message ignores the index.
  int placeItem(UINT message, int index, TLabelArg text, LPARAM data) const {
    const int result = int(send(message, WPARAM(index), wideOf(text)));
    if (result >= 0) send(m_messages.setData, WPARAM(result), data);
    return result;
  }
  // The native insert message does not sort, even in a sorted box; index -1 appends at the end.
  int insertItem(int index, TLabelArg text, LPARAM data) const {
    return placeItem(m_messages.insert, index, std::move(text), data);
  }
  int addItem(TLabelArg text, LPARAM data) const { return placeItem(m_messages.add, 0, std::move(text), data); }

  // An index of -1 clears the selection, yet the answer is false, because the native message
  // returns -1 in that case too.
  bool select(int index) const { return send(m_messages.setSelection, WPARAM(index), 0) >= 0; }
  bool selectByData(LPARAM data) const {
    const int index = findData(data);
    return index >= 0 && select(index);
  }
  bool selectByText(TLabelArg text) const {
    const int index = findText(std::move(text));
    return index >= 0 && select(index);
  }
  int getSelection() const { return int(send(m_messages.getSelection, 0, 0)); }
  // Answers 0 without a selection, which a caller cannot tell from a selected entry whose data is
  // 0.
  LPARAM getSelectedData() const {
    const int selected = getSelection();
    return selected < 0 ? 0 : getItemData(selected);
  }

  bool deleteItem(int index) const {
    // Selection and count are read before the removal, because deleting the selected entry leaves
    // the box without a selection.
    const int selected = getSelection();
    const int count = int(send(m_messages.count, 0, 0));
    send(m_messages.remove, WPARAM(index), 0);
    if (index < 0 || index != selected) return false;
    // The count is the one from before the removal. With 3 entries, deleting selected entry 1
    // selects 1 again, which was entry 2; deleting selected entry 2 selects 1; deleting the sole
    // entry gives -1 and selects nothing.
    const int next = index < count - 1 ? index : index - 1;
    if (next >= 0) select(next);
    return true;
  }
  bool deleteByData(LPARAM data) const {
    const int index = findData(data);
    return index >= 0 && deleteItem(index);
  }
  bool deleteByText(TLabelArg text) const {
    const int index = findText(std::move(text));
    return index >= 0 && deleteItem(index);
  }

  // The native boxes have no message that changes an entry's text, so the entry is removed and a
  // new one put in. What has to survive, its data and whether it was selected, is therefore read
  // first.
  void setItemText(int index, TLabelArg text, bool resort) const {
    if (index < 0) return;
    const bool wasSelected = getSelection() == index;
    const LPARAM data = getItemData(index);
    send(m_messages.remove, WPARAM(index), 0);
    // Adding lets a sorted box choose the place; inserting at the old index keeps the place even
    // if the new text sorts elsewhere.
    const int placed = resort ? addItem(std::move(text), data) : insertItem(index, std::move(text), data);
    // Selects by the returned index, since a resorted entry may have moved.
    if (wasSelected && placed >= 0) select(placed);
  }

  TLabelPtrRet getItemText(int index) const {
    TLabel text;
    // An empty entry gives 0 and an invalid index a negative number; both end as an empty text.
    const int length = int(send(m_messages.textLength, WPARAM(index), 0));
    if (length > 0) {
      // The length leaves out the terminator that the text message also writes, hence the extra
      // room: a text of 5 characters reserves 7.
      char16_t* buffer = text.reserveWide(length + 2, false);
      send(m_messages.text, WPARAM(index), LPARAM(buffer));
    } else {
      text = u"";
    }
    return TLabelPtrRet(text);
  }

 private:
  HWND m_window;
  const BoxMessages& m_messages;
};

}  // namespace

// Defines the free functions for one message table. Renaming searches first and then goes through
// setItemText, so just the first match changes, and without a match the box is left as it was.
#define QEL_NATIVE_BOX_DEFINITIONS(MESSAGES)                                                                  \
  int findText(HWND window, TLabelArg text) { return NativeBox(window, MESSAGES).findText(std::move(text)); } \
  int findData(HWND window, LPARAM data) { return NativeBox(window, MESSAGES).findData(data); }              \
  LPARAM getItemData(HWND window, int index) { return NativeBox(window, MESSAGES).getItemData(index); }      \
  int insertItem(HWND window, int index, TLabelArg text, LPARAM data) {                                      \
    return NativeBox(window, MESSAGES).insertItem(index, std::move(text), data);                             \
  }                                                                                                           \
  int addItem(HWND window, TLabelArg text, LPARAM data) {                                                    \
    return NativeBox(window, MESSAGES).addItem(std::move(text), data);                                       \
  }                                                                                                           \
  bool select(HWND window, int index) { return NativeBox(window, MESSAGES).select(index); }                  \
  bool selectByData(HWND window, LPARAM data) { return NativeBox(window, MESSAGES).selectByData(data); }     \
  bool selectByText(HWND window, TLabelArg text) {                                                           \
    return NativeBox(window, MESSAGES).selectByText(std::move(text));                                        \
  }                                                                                                           \
  int getSelection(HWND window) { return NativeBox(window, MESSAGES).getSelection(); }                       \
  LPARAM getSelectedData(HWND window) { return NativeBox(window, MESSAGES).getSelectedData(); }              \
  bool deleteItem(HWND window, int index) { return NativeBox(window, MESSAGES).deleteItem(index); }          \
  bool deleteByData(HWND window, LPARAM data) { return NativeBox(window, MESSAGES).deleteByData(data); }     \
  bool deleteByText(HWND window, TLabelArg text) {                                                           \
    return NativeBox(window, MESSAGES).deleteByText(std::move(text));                                        \
  }                                                                                                           \
  void setItemText(HWND window, int index, TLabelArg text, bool resort) {                                    \
    NativeBox(window, MESSAGES).setItemText(index, std::move(text), resort);                                 \
  }                                                                                                           \
  void renameByText(HWND window, TLabelArg oldText, TLabelArg newText, bool resort) {                        \
    const NativeBox box(window, MESSAGES);                                                                   \
    const int index = box.findText(std::move(oldText));                                                      \
    if (index >= 0) box.setItemText(index, std::move(newText), resort);                                      \
  }                                                                                                           \
  void renameByData(HWND window, LPARAM data, TLabelArg newText, bool resort) {                              \
    const NativeBox box(window, MESSAGES);                                                                   \
    const int index = box.findData(data);                                                                    \
    if (index >= 0) box.setItemText(index, std::move(newText), resort);                                      \
  }                                                                                                           \
  TLabelPtrRet getItemText(HWND window, int index) { return NativeBox(window, MESSAGES).getItemText(index); } \
  TLabelPtrRet getSelectedText(HWND window) {                                                                \
    const NativeBox box(window, MESSAGES);                                                                   \
    const int selected = box.getSelection();                                                                 \
    if (selected >= 0) return box.getItemText(selected);                                                     \
    TLabel empty(u"");                                                                                       \
    return TLabelPtrRet(empty);                                                                              \
  }

namespace ComboBox {
// The namespace alone picks the messages; the window's class is not looked at, so the caller must
// pass a combo box here and a list box to the twin.
QEL_NATIVE_BOX_DEFINITIONS(kComboMessages)
}
namespace ListBox {
QEL_NATIVE_BOX_DEFINITIONS(kListMessages)
}

#undef QEL_NATIVE_BOX_DEFINITIONS

}  // namespace QELwin
