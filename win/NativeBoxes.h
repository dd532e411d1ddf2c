// Free functions over native combo boxes and list boxes, for code that
// drives dialog-resource boxes directly instead of through control objects.
// The two groups are twins: the same operations, the combo box through CB_
// messages, the list box through the LB_ messages of the same meaning. None
// keeps state; each talks to the window with SendMessageW, so it belongs on
// the window's thread. Indexes are int, -1 meaning none; item data is the
// pointer-sized value an entry carries.
#pragma once

#include <windows.h>

#include "base/TLabel.h"

namespace QELwin {

#define QEL_NATIVE_BOX_FUNCTIONS                                                  \
  int findText(HWND window, TLabelArg text);                                      \
  int findData(HWND window, LPARAM data);                                         \
  LPARAM getItemData(HWND window, int index);                                     \
  int insertItem(HWND window, int index, TLabelArg text, LPARAM data);            \
  int addItem(HWND window, TLabelArg text, LPARAM data);                          \
  bool select(HWND window, int index);                                            \
  bool selectByData(HWND window, LPARAM data);                                    \
  bool selectByText(HWND window, TLabelArg text);                                 \
  int getSelection(HWND window);                                                  \
  LPARAM getSelectedData(HWND window);                                            \
  bool deleteItem(HWND window, int index);                                        \
  bool deleteByData(HWND window, LPARAM data);                                    \
  bool deleteByText(HWND window, TLabelArg text);                                 \
  void setItemText(HWND window, int index, TLabelArg text, bool resort);          \
  void renameByText(HWND window, TLabelArg oldText, TLabelArg newText, bool resort); \
  void renameByData(HWND window, LPARAM data, TLabelArg newText, bool resort);    \
  TLabelPtrRet getItemText(HWND window, int index);                               \
  TLabelPtrRet getSelectedText(HWND window);

// findText is the native exact search (whole text, not case-sensitive).
// insertItem and addItem answer the new index or the native error (negative)
// and attach the data only on success. deleteItem answers true when the
// deleted entry was the selected one; the entry then at its index, else the
// one before it, is selected. setItemText keeps the entry's data and
// selection; resort puts it at its sorted place in a sorted box.
namespace ComboBox {
QEL_NATIVE_BOX_FUNCTIONS
}
namespace ListBox {
QEL_NATIVE_BOX_FUNCTIONS
}

#undef QEL_NATIVE_BOX_FUNCTIONS

}  // namespace QELwin
