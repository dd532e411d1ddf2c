/*
 * Lets the user build a list of texts or file paths, from which a control then takes one at
 * random. runRandomizeTextDlg() picks the kind from the control's class, runs the dialog and, only
 * if Randomize closed it, passes the list to the control. While the dialog is open the list view
 * holds the rows; collect() copies them into m_texts before closing, because the window and its
 * rows are gone when the caller reads them.
 */
#include "dialogs/RandomizeTextDlg.h"

#include <cwctype>

#include "api/Interpreter.h"
#include "controls/FileChooserButtonControl.h"
#include "controls/TextEditControl.h"
#include "dialogs/DialogText.h"
#include "win/FileDialogs.h"
#include "win/ListView.h"

namespace QELdialogs {
namespace {

// Rows in text order, not case-sensitive.
int compareNoCase(const LVITEMW& a, const LVITEMW& b) {
  // A row without text sorts as an empty one.
  const wchar_t* x = a.pszText ? a.pszText : L"";
  const wchar_t* y = b.pszText ? b.pszText : L"";
  for (;; ++x, ++y) {
    // The terminator takes part in the comparison, so a shorter text comes first: "ab" against
    // "abc" compares 0 with 'c' and gives -1.
    const wint_t p = std::towlower(wint_t(*x));
    const wint_t q = std::towlower(wint_t(*y));
    if (p != q) return p < q ? -1 : 1;
    // Both characters are equal here, so if one text ends, the other ends too.
    if (!*x) return 0;
  }
}

void insertRow(HWND list, TLabelArg text) {
  const TLabelArg texts[] = {std::move(text)};
  QELwin::ListView::insertSorted(list, compareNoCase, 0, 1, texts);
}

}  // namespace

RandomizeTextDlg::RandomizeTextDlg(Kind kind, Control* control) : m_kind(kind), m_control(control) {}

void RandomizeTextDlg::getTemplate(int32_t* resourceId, QELwin::TemplateBytes*) { *resourceId = kResource; }

void RandomizeTextDlg::initialise(HWND hwnd) {
  const Interpreter texts("API Randomize Text", nullptr);
  TLabel title(titleWithName(texts.getText("Title", "Randomize"), TLabelArg(m_name)));
  ::SetWindowTextW(hwnd, wideText(title));
  TLabel add(texts.getText("Add", "Add"));
  // The dots show that the button opens a further dialog, which it does only for file choosers.
  if (m_kind == kFileChooser) add.append("...");
  ::SetDlgItemTextW(hwnd, kAdd, wideText(add));
  for (auto [id, key] : {std::pair<int32_t, const char*>{kDelete, "Delete"}, {kRandomize, "Randomize"}}) {
    TLabel found(texts.getText(key, TLabelArg("")));
    if (found.length() > 0) ::SetDlgItemTextW(hwnd, id, wideText(found));
  }
  m_list = ::GetDlgItem(hwnd, kList);
  QELwin::ListView::insertColumn(m_list, "text", 0, -1, LVCFMT_LEFT);
  // Rows are inserted in sorted order, so the order of m_texts is not kept.
  for (const TLabel& text : m_texts) insertRow(m_list, TLabelArg(text));
}

void RandomizeTextDlg::add() {
  if (m_kind == kTextEdit) {
    insertRow(m_list, "New Text");
    // Sorted insertion can put the new row anywhere, so it is looked up by its text. The list must
    // have the focus before it accepts the edit message that follows.
    const int row = QELwin::ListView::findText(m_list, "New Text", 0);
    ::SetFocus(m_list);
    ::SendMessageW(m_list, LVM_EDITLABELW, WPARAM(row), 0);
    return;
  }
  auto* chooser = isControlClass(m_control, "FileChooserButtonControl")
                      ? static_cast<FileChooserButtonControl*>(m_control)
                      : nullptr;
  const TLabel filter(chooser ? chooser->getFilter() : TLabelArg(""));
  const TLabel suffix(chooser ? chooser->getSuffix() : TLabelArg(""));
  const TLabel path(QELwin::runFileDialogWithTypes(true, getHwnd(), TLabelArg(m_name), 1, &filter, &suffix));
  // An empty path adds no row.
  if (path.length() > 0) insertRow(m_list, TLabelArg(path));
}

void RandomizeTextDlg::collect() {
  // Starts from nothing, so texts set before the dialog opened survive only as rows still in the
  // list. Rows with empty text are left out.
  m_texts.clear();
  const int rows = QELwin::ListView::getItemCount(m_list);
  for (int row = 0; row < rows; ++row) {
    TLabel text(QELwin::ListView::getItemText(m_list, row, 0));
    if (text.length() > 0) m_texts.push_back(std::move(text));
  }
}

INT_PTR RandomizeTextDlg::labelEdited(HWND hwnd, const NMLVDISPINFOW& info) {
  // No text: the edit was cancelled and the row keeps its text.
  if (!info.item.pszText) return 0;
  TLabel text(reinterpret_cast<const char16_t*>(info.item.pszText));
  // The handler writes the text into the row itself, then returns TRUE through the dialog result
  // to accept the edit.
  QELwin::ListView::setItemText(m_list, info.item.iItem, 0, TLabelArg(text));
  ::SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, TRUE);
  return TRUE;
}

INT_PTR RandomizeTextDlg::handleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      initialise(hwnd);
      return TRUE;
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      // Identifier and code are both checked before the cast, because other notifications carry
      // other structures.
      if (header && header->idFrom == UINT_PTR(kList) && header->code == LVN_ENDLABELEDITW) {
        return labelEdited(hwnd, *reinterpret_cast<const NMLVDISPINFOW*>(lParam));
      }
      return 0;
    }
    case WM_COMMAND:
      break;
    default:
      return 0;
  }
  if (HIWORD(wParam) != BN_CLICKED) return 0;
  switch (LOWORD(wParam)) {
    case kAdd:
      add();
      break;
    case kDelete: {
      const int row = QELwin::ListView::getFirstSelected(m_list);
      // A negative row means nothing is selected, and nothing is deleted.
      if (row >= 0) QELwin::ListView::deleteItem(m_list, row, nullptr);
      break;
    }
    // Both buttons collect the rows, but the caller changes the control only for kRandomize.
    case IDOK:
    case kRandomize:
      collect();
      close(LOWORD(wParam));
      break;
    case IDCANCEL:
      close(IDCANCEL);
      break;
    default:
      break;
  }
  return 0;
}

void runRandomizeTextDlg(Control* control) {
  RandomizeTextDlg::Kind kind;
  if (isControlClass(control, "TextEditControl")) {
    kind = RandomizeTextDlg::kTextEdit;
  } else if (isControlClass(control, "FileChooserButtonControl")) {
    kind = RandomizeTextDlg::kFileChooser;
  } else {
    return;
  }
  RandomizeTextDlg dialog(kind, control);
  HWND window = static_cast<HWND>(control->getWindow());
  // Only a file chooser's window text serves as a name; it goes into the dialog title and the file
  // dialog.
  if (kind == RandomizeTextDlg::kFileChooser && window) {
    wchar_t name[RandomizeTextDlg::kMaxName + 1] = {};
    ::GetWindowTextW(window, name, RandomizeTextDlg::kMaxName + 1);
    dialog.setName(reinterpret_cast<const char16_t*>(name));
  }
  if (dialog.runModal(window ? ::GetParent(window) : nullptr, nullptr) != RandomizeTextDlg::kRandomize)
    return;
  const auto& texts = dialog.texts();
  // The dialog gives out its list as const, so the control works on a separate copy. An empty list
  // is passed on with a count of 0.
  QELbase::Vector<TLabel> copies(texts.begin(), texts.end());
  auto randomize = [&](auto* target) { target->randomizeFromList(copies.data(), int32_t(copies.size())); };
  if (kind == RandomizeTextDlg::kTextEdit) {
    randomize(static_cast<TextEditControl*>(control));
  } else {
    randomize(static_cast<FileChooserButtonControl*>(control));
  }
}

}  // namespace QELdialogs
