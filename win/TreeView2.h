// Operations on a native tree view used as a two-level list with check
// boxes: top-level nodes are groups, their children entries, each node
// carrying a pointer-sized value (its lParam). State image 1 is unchecked,
// 2 checked. Texts compare whole and case-sensitive. No state is kept.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include "base/TLabel.h"

namespace QELwin {

class TreeView2 {
 public:
  // Hears every checked entry, group by group.
  class Visitor {
   public:
    virtual ~Visitor() = default;
    virtual void visit(const TLabel& groupText, int32_t groupIndex, const TLabel& entryText, LPARAM value) = 0;
  };

  virtual ~TreeView2() = default;

  // Called before the control toggles the node's check: a group's entries
  // take the group's new state; an entry's group is checked while any of
  // its entries will be.
  static void updateChecks(HWND window, HTREEITEM node);
  static HTREEITEM hitTest(HWND window, TVHITTESTINFO* info);
  static LPARAM getItemParam(HWND window, HTREEITEM node);
  // At most 259 characters; value receives the lParam.
  static TLabelPtrRet getItemText(HWND window, HTREEITEM node, LPARAM* value);
  static HTREEITEM insertItem(HWND window, HTREEITEM group, TLabelArg text, LPARAM value, bool expandGroup);
  // A null group looks at the top-level nodes only.
  static HTREEITEM findChild(HWND window, HTREEITEM group, TLabelArg text);
  static HTREEITEM findOrAddGroup(HWND window, TLabelArg text, LPARAM value);
  // Adds duplicates: an entry of the same text is not looked for.
  static HTREEITEM addPath(HWND window, TLabelArg groupText, TLabelArg entryText, LPARAM value, bool expand);
  static void removeGroup(HWND window, TLabelArg text);
  // A group that loses its last entry goes too.
  static void removePath(HWND window, TLabelArg groupText, TLabelArg entryText);
  static void selectCaretGroup(HWND window);
  static void forEachChecked(HWND window, Visitor& visitor);
  // Entries move without their values.
  static void moveChecked(HWND window, HWND target);
  static void moveSelected(HWND window, HWND target);
  // Every group moves, one without entries too.
  static void moveAll(HWND window, HWND target);

  static bool isChecked(HWND window, HTREEITEM node);
  static void setChecked(HWND window, HTREEITEM node, bool checked);
};

}  // namespace QELwin
