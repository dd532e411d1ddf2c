/*
 * Edits many instances at once through a list with one row per Entry. List notifications keep each
 * entry's selected flag in step with the list, and that flag decides which entries an edit
 * reaches. A change in a control arrives at applyControlChange, propagate picks the operation by
 * its kind, and forEachSelectedControl carries it to the control with the same key in the working
 * copy of each selected entry. OK writes all entries through commitAll. Sorting, type filters and
 * content switches end in fillList, which gives the entries their row numbers again.
 */
#include "dialogs/MassEditDialog.h"

#include <shellapi.h>

#include <algorithm>
#include <new>

#include "api/ConnectionPlatform.h"
#include "api/Interpreter.h"
#include "api/QELapiInternal.h"
#include "base/PrimParam.h"
#include "content/Instance.h"
#include "controls/BoxControl.h"
#include "controls/CheckBoxControl.h"
#include "controls/ControlContainer.h"
#include "controls/FileChooserButtonControl.h"
#include "controls/FilterControl.h"
#include "controls/IntegerEditControl.h"
#include "controls/RealEditControl.h"
#include "controls/SliderControl.h"
#include "controls/TextEditControl.h"
#include "dialogs/ItemTexts.h"
#include "win/ListView.h"
#include "win/Module.h"

namespace QELdialogs {

namespace {

constexpr const char* kSection = "API Mass Edit";
constexpr const wchar_t* kMakerPage = L"https://qel.example.com/mass-edit";
// Columns 0 to 9; column 0 has no width and is moved to the end.
constexpr int32_t kColumns = 10;
constexpr int32_t kHeaderBitmap = 168;
// API messages of the moving-content questions.
constexpr uint32_t kSwitchMoving = 5;
constexpr uint32_t kSwitchMovingTitle = 6;
constexpr uint32_t kSwitchMoving2 = 7;

// Content-type icons: item, type, bitmap shown, bitmap hidden.
struct TypeIcon {
  int32_t id;
  uint32_t type;
  int32_t shown;
  int32_t hidden;
};
// The type values start at 1 and index m_showType after subtracting 1, so type 3 is switched by
// m_showType[2].
constexpr TypeIcon kTypeIcons[] = {{MassEditDialog::kShow2D, 1, 162, 166},
                                   {MassEditDialog::kShow25D, 2, 159, 160},
                                   {MassEditDialog::kShow3D, 3, 161, 165},
                                   {MassEditDialog::kShow35D, 4, 164, 163},
                                   {MassEditDialog::kShow3DPlus, 5, 170, 169}};

// The caption and the buttons.
constexpr ItemText kItemTexts[] = {{0, "Title"},
                                   {MassEditDialog::kAll, "All"},
                                   {MassEditDialog::kNone, "None"},
                                   {MassEditDialog::kInvert, "Invert"},
                                   {1134, "Sort"},
                                   {MassEditDialog::kAlphabetical, "Alphabetical"},
                                   {MassEditDialog::kCategory, "Category"},
                                   {MassEditDialog::kEditControls, "Edit Controls"},
                                   {MassEditDialog::kSwitchContent, "Switch Content"},
                                   {IDOK, "OK"},
                                   {IDCANCEL, "Cancel"}};

// Image columns 2 to 8: widths, images 1 to 7.
constexpr int32_t kImageColumnWidths[] = {30, 30, 30, 30, 50, 39, 30};

template <class T>
T* controlAs(Control* control) {
  // Only an exact type code matches: a control of a derived class with a code of its own gives
  // null, as does a null control.
  return control && control->typeCode() == T::kTypeCode ? static_cast<T*>(control) : nullptr;
}

// Filter controls count as check boxes here, and applyRandom casts on the strength of this answer.
bool isCheckBox(const Control* control) {
  return control->typeCode() == CheckBoxControl::kTypeCode || control->typeCode() == FilterControl::kTypeCode;
}

}  // namespace

MassEditDialog::MassEditDialog(const Units* units, Instance* const* instances, int32_t count) : UnitsDialog(units) {
  const connectionPlatform::WaitCursor wait;
  try {
    // Reserving first means that push_back cannot throw after an Entry has been made, which would
    // lose that entry. A negative count gives an empty list.
    m_entries.reserve(size_t(std::max(count, 0)));
    for (int32_t i = 0; i < count; ++i) m_entries.push_back(QEL_NEW Entry(instances[i]));
    QELcontrols::registerMassEditClient(this, this, true);
  } catch (...) {
    // The destructor does not run when a constructor throws, so the entries made so far are
    // deleted here.
    for (Entry* entry : m_entries) delete entry;
    throw;
  }
}

MassEditDialog::~MassEditDialog() {
  // The window has to go first: its WM_DESTROY handler still uses the panel and the header images,
  // and list rows hold pointers to the entries.
  endWindow();
  QELcontrols::registerMassEditClient(this, this, false);
  for (Entry* entry : m_entries) delete entry;
  m_entries.clear();
  if (m_headerImages) ::ImageList_Destroy(m_headerImages);
}

void MassEditDialog::destroy(uint32_t flags) {
  if (flags & QELapi::kDestroyFree) delete this;
}

QELapi::TextRef* MassEditDialog::getName(QELapi::TextRef* out) {
  *out = QELapi::TextRef("MassEditDialog");
  return out;
}

void MassEditDialog::getTemplate(int32_t* resourceId, QELwin::TemplateBytes*) { *resourceId = kResource; }

bool MassEditDialog::isTypeShown(uint32_t contentType) const {
  // Types outside 1 to kContentTypes have no switch, so their entries are always shown.
  return contentType < 1 || contentType > uint32_t(kContentTypes) || m_showType[contentType - 1] != 0;
}

MassEditDialog::Entry* MassEditDialog::entryOfRow(int32_t row) const {
  // fillList stores the Entry pointer as the item data of its row. A negative row, as for a click
  // beside the items, gives null.
  return row < 0 ? nullptr : reinterpret_cast<Entry*>(QELwin::ListView::getItemData(m_listView, row));
}

// Messages.

INT_PTR MassEditDialog::handleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      initDialog(hwnd);
      return TRUE;
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      if (!header || header->idFrom != UINT_PTR(kList)) return 0;
      // A dialog procedure passes a notification result through DWLP_MSGRESULT. Without that the
      // TRUE that refuses a selection change in LVN_ITEMCHANGING would not reach the list.
      const LRESULT result = handleNotify(header);
      ::SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, result);
      return INT_PTR(result);
    }
    case WM_COMMAND:
      // BN_CLICKED is 0, so the IDOK and IDCANCEL that the Enter and Escape keys produce pass this
      // test too.
      if (HIWORD(wParam) != BN_CLICKED) return 0;
      return handleCommand(LOWORD(wParam));
    case WM_DESTROY:
      setMode(kModeNone);
      // An index of -1 removes all images; the emptied image list itself lives until the
      // destructor.
      if (m_headerImages) ::ImageList_Remove(m_headerImages, -1);
      return 0;
    default:
      return 0;
  }
}

void MassEditDialog::initDialog(HWND hwnd) {
  translateItems(*this, kSection, kItemTexts);
  setMode(kModeKey);
  ::SendDlgItemMessageW(hwnd, kAlphabetical, BM_SETCHECK, BST_CHECKED, 0);
  m_listView = ::GetDlgItem(hwnd, kList);
  insertColumns();
  ::SendMessageW(m_listView, LVM_SETEXTENDEDLISTVIEWSTYLE, 0x4A0, 0x4A0);
  loadHeaderImages();
  // Sorting has to come before filling, because fillList numbers the rows in the order of
  // m_entries.
  sortEntries(false);
  fillList();
}

void MassEditDialog::insertColumns() {
  const Interpreter texts(kSection, nullptr);
  QELwin::ListView::insertImageColumn(m_listView, 0, 0, 0, LVCFMT_LEFT);
  QELwin::ListView::insertColumn(m_listView, texts.getText("List-Name", "Object Name"), 1, 120, LVCFMT_LEFT);
  // Image i + 1 goes to column i + 2: i = 4 puts image 5 into column 6 with a width of 50.
  for (int32_t i = 0; i < 7; ++i)
    QELwin::ListView::insertImageColumn(m_listView, i + 1, i + 2, kImageColumnWidths[i], LVCFMT_LEFT);
  QELwin::ListView::insertColumn(m_listView, texts.getText("List-Filter", "Filter"), 9, 105, LVCFMT_LEFT);
  // Shows the name column first and the zero-width column 0 last. The column indexes themselves do
  // not change, so the name is still sub-item 1 in the click handlers.
  int order[kColumns] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0};
  ::SendMessageW(m_listView, LVM_SETCOLUMNORDERARRAY, kColumns, LPARAM(order));
}

void MassEditDialog::loadHeaderImages() {
  HWND header = HWND(::SendMessageW(m_listView, LVM_GETHEADER, 0, 0));
  if (!header) return;
  m_headerImages = ::ImageList_LoadImageW(QELwin::moduleHandle(), MAKEINTRESOURCEW(kHeaderBitmap), 16, 8,
                                          CLR_DEFAULT, IMAGE_BITMAP, LR_LOADTRANSPARENT);
  if (!m_headerImages) return;
  ::SendMessageW(header, HDM_SETIMAGELIST, 0, LPARAM(m_headerImages));
  // The same pairing as in insertColumns: header item 2 shows image 1 and item 8 shows image 7.
  for (int32_t item = 2; item <= 8; ++item) {
    HDITEMW info{};
    info.mask = HDI_FORMAT | HDI_IMAGE;
    info.fmt = HDF_IMAGE;
    info.iImage = item - 1;
    ::SendMessageW(header, HDM_SETITEMW, WPARAM(item), LPARAM(&info));
  }
}

LRESULT MassEditDialog::handleNotify(const NMHDR* header) {
  switch (header->code) {
    case LVN_GETINFOTIPW: {
      const auto* tip = reinterpret_cast<const NMLVGETINFOTIPW*>(header);
      const Entry* entry = entryOfRow(tip->iItem);
      if (entry && entry->categoryName().data() && tip->pszText && tip->cchTextMax > 0) {
        int32_t position = 0;
        auto* buffer = reinterpret_cast<char16_t*>(tip->pszText);
        entry->categoryName().copyWideTo(buffer, tip->cchTextMax, &position);
        // The terminator stays inside the buffer even when the name fills it: with 80 characters
        // of room and position 80 it is written at index 79.
        buffer[std::min(position, tip->cchTextMax - 1)] = 0;
      }
      return 0;
    }
    case LVN_MARQUEEBEGIN:
      // Lets the rubber band change the selection. The flag stays set until the click that ends
      // the marquee reaches handleClick.
      m_selectionChangeAllowed = 1;
      return 0;
    case LVN_ITEMACTIVATE:
      activateItem(*reinterpret_cast<const NMITEMACTIVATE*>(header));
      return 0;
    case LVN_ITEMCHANGED: {
      const auto* change = reinterpret_cast<const NMLISTVIEW*>(header);
      // Mirrors the list's selection in the entry, which is what the editing code reads. Changes
      // that involve more than the state are ignored.
      if (change->uChanged != LVIF_STATE || change->iItem < 0) return 0;
      if (Entry* entry = entryOfRow(change->iItem)) entry->selected = (change->uNewState & LVIS_SELECTED) ? 1 : 0;
      return 0;
    }
    case LVN_ITEMCHANGING:
      // TRUE refuses the change. The list therefore cannot alter the selection on its own;
      // handleClick and changeSelection do it with the flag raised.
      return m_selectionChangeAllowed ? 0 : TRUE;
    case NM_CLICK:
      handleClick(*reinterpret_cast<const NMITEMACTIVATE*>(header));
      return 0;
    default:
      return 0;
  }
}

INT_PTR MassEditDialog::handleCommand(int32_t id) {
  switch (id) {
    case IDOK:
      accept();
      return TRUE;
    case IDCANCEL:
      close(IDCANCEL);
      return TRUE;
    case kSwitchContent:
      setMode(kModeSelection);
      return 0;
    case kAlphabetical:
    case kCategory:
      // The rows keep their old numbers until fillList has run, so it must follow each sort.
      sortEntries(id == kCategory);
      setMode(kModeKey);
      fillList();
      return TRUE;
    case kAll:
    case kNone:
    case kInvert:
      changeSelection(id);
      return 0;
    case kShow2D:
    case kShow25D:
    case kShow3D:
    case kShow35D:
    case kShow3DPlus:
      toggleContentType(id);
      return 0;
    case kLogo:
      ::ShellExecuteW(nullptr, L"open", kMakerPage, L"", L"", 0);
      return 0;
    case kEditControls:
      setMode(kModeParameters);
      return 0;
    case kCountBox:
      showCount();
      return 0;
    default:
      return 0;
  }
}

void MassEditDialog::accept() {
  bool written = false;
  {
    // The block ends the wait cursor before the dialog closes.
    const connectionPlatform::WaitCursor wait;
    written = commit();
  }
  // A failed write changed no instance; the edits stay for another try.
  if (written) close(IDOK);
}

// All entries are written, including unselected ones and those hidden by a type filter.
bool MassEditDialog::commit() { return Entry::commitAll(m_entries.data(), int32_t(m_entries.size())); }

// Selection.

void MassEditDialog::selectRow(int32_t row, bool select) {
  // Raises the flag that LVN_ITEMCHANGING tests, then puts the former value back instead of 0, so
  // a caller that had already raised it keeps it. Row -1 stands for all rows.
  const uint8_t allowed = m_selectionChangeAllowed;
  m_selectionChangeAllowed = 1;
  QELwin::ListView::setSelected(m_listView, select, row);
  m_selectionChangeAllowed = allowed;
}

void MassEditDialog::handleClick(const NMITEMACTIVATE& click) {
  if (m_selectionChangeAllowed) {
    // The click that ends a marquee.
    m_selectionChangeAllowed = 0;
    setMode(kModeKey);
    return;
  }
  const int32_t row = click.iItem;
  if (row < 0) {
    changeSelection(kNone);
    setMode(kModeKey);
    return;
  }
  Entry* clicked = entryOfRow(row);
  // Control toggles one row and makes it the anchor for a later Shift click.
  if (click.uKeyFlags & LVKF_CONTROL) {
    if (!clicked) return;
    selectRow(row, !QELwin::ListView::isSelected(m_listView, row));
    m_currentEntry = clicked;
    setMode(kModeKey);
    return;
  }
  if (click.uKeyFlags & LVKF_SHIFT) {
    if (!m_currentEntry) m_currentEntry = clicked;
    // The current entry is the anchor: with it in row 5, a Shift click on row 2 selects rows 2 to
    // 5. It does not move, so the next Shift click starts from row 5 again. An anchor hidden by a
    // type filter has row -1, and then only the clicked row is selected.
    const int32_t anchor = m_currentEntry ? m_currentEntry->row : row;
    const int32_t first = anchor < 0 ? row : std::min(anchor, row);
    const int32_t last = anchor < 0 ? row : std::max(anchor, row);
    selectRow(-1, false);
    for (int32_t r = first; r <= last; ++r) selectRow(r, true);
    setMode(kModeKey);
    return;
  }
  // A click in a value column of a selected row keeps the whole selection, so that activating the
  // cell afterwards can change all selected entries. A click on the name always reduces the
  // selection to that row.
  if (click.iSubItem == 1 || !QELwin::ListView::isSelected(m_listView, row)) {
    selectRow(-1, false);
    selectRow(row, true);
    setMode(kModeKey);
  }
  m_currentEntry = clicked;
}

void MassEditDialog::changeSelection(int32_t id) {
  const uint8_t allowed = m_selectionChangeAllowed;
  m_selectionChangeAllowed = 1;
  if (id == kInvert) {
    for (Entry* entry : m_entries) {
      // Hidden entries have row -1, which setSelected would take as all rows. Each flag is read
      // before its own row changes, so the notifications sent during the loop do no harm.
      if (entry->row >= 0) QELwin::ListView::setSelected(m_listView, entry->selected == 0, entry->row);
    }
  } else {
    QELwin::ListView::setSelected(m_listView, id == kAll, -1);
  }
  m_selectionChangeAllowed = allowed;
  ::SetFocus(m_listView);
  setMode(kModeKey);
}

void MassEditDialog::activateItem(const NMITEMACTIVATE& activation) {
  Entry* entry = entryOfRow(activation.iItem);
  // Only a selected row can be activated, since the edit goes to the selected entries.
  if (!entry || !entry->selected) return;
  m_currentEntry = entry;
  const int32_t column = activation.iSubItem;
  switch (column) {
    case 1:
      setMode(kModeKey);
      return;
    case 2:
    case 3:
    case 4:
    case 5: {
      setMode(kModeKey);
      int32_t value = 0;
      if (!entry->readInteger(Entry::keyForColumn(column), &value)) return;
      // The activated entry decides for all: with values 0, 1, 1 and the first one activated,
      // every selected entry gets 1 instead of being flipped by itself.
      const PrimParam<int> flipped(value == 0 ? 1 : 0);
      applySetValue(Entry::keyForColumn(column), &flipped, column);
      return;
    }
    case 6:
      setMode(kModeHeight);
      return;
    case 7:
      setMode(kModeSelfIllum);
      return;
    case 8:
      setMode(kModeFrame);
      return;
    case 9:
      setMode(kModeKey);
      activateFilter();
      return;
    default:
      return;
  }
}

void MassEditDialog::activateFilter() {
  const char* key = Entry::keyForColumn(9);
  // The filter is chosen on the current entry's own control. activateItem has set m_currentEntry
  // just before, so it is not null here.
  auto* filter = controlAs<FilterControl>(m_currentEntry->getWorkingCopy()->getControlContainer().findByKey(key));
  if (!filter) return;
  filter->setId(0);
  // Nothing is copied to the other entries when no filter was chosen.
  if (!filter->chooseFilter(getHwnd())) return;
  for (Entry* entry : m_entries) {
    if (!entry->selected) continue;
    copyControlValue(entry->getWorkingCopy()->getControlContainer().findByKey(key), filter);
    updateColumn(entry, 9);
  }
  applySetValue(key, static_cast<Control*>(filter)->getValue(), 9);
}

void MassEditDialog::toggleContentType(int32_t id) {
  for (const TypeIcon& icon : kTypeIcons) {
    if (icon.id != id) continue;
    uint8_t& shown = m_showType[icon.type - 1];
    shown = shown ? 0 : 1;
    HBITMAP bitmap = ::LoadBitmapW(QELwin::moduleHandle(), MAKEINTRESOURCEW(shown ? icon.shown : icon.hidden));
    // STM_SETIMAGE returns the bitmap shown before, which the static control does not delete, so
    // it is deleted below.
    auto previous = HGDIOBJ(::SendDlgItemMessageW(getHwnd(), id, STM_SETIMAGE, IMAGE_BITMAP, LPARAM(bitmap)));
    if (previous) ::DeleteObject(previous);
  }
  // Hiding a type also deselects its entries, and they come back unselected when the type is shown
  // again.
  fillList();
}

void MassEditDialog::showCount() {
  const Interpreter texts(kSection, nullptr);
  const TLabel label(texts.getText("Number In List", "Number of QELs in the list"));
  TLabel text;
  // Counts the hidden entries too, so the number can be larger than that of the visible rows.
  text.format("%Ts : %d", &label, int32_t(m_entries.size()));
  TLabel caption(texts.getText("Number of QELs in the list", "Number of QELs in the list"));
  ::MessageBoxW(nullptr, reinterpret_cast<const wchar_t*>(text.tcharText(true)),
                reinterpret_cast<const wchar_t*>(caption.tcharText(true)), MB_OK);
}

// The list.

void MassEditDialog::updateColumn(Entry* entry, int32_t column) {
  // Callers may pass any column: keys without a flag column, hidden entries and a list that does
  // not exist yet are all ignored.
  if (column < Entry::kFirstFlagColumn || column > Entry::kLastFlagColumn || entry->row < 0 || !m_listView) return;
  QELwin::ListView::setItemText(m_listView, entry->row, column, entry->cellText(column, getUnits()));
}

void MassEditDialog::fillList() {
  QELwin::ListView::deleteAllItems(m_listView, nullptr);
  m_selectionChangeAllowed = 1;
  int32_t row = 0;
  for (Entry* entry : m_entries) {
    if (!isTypeShown(entry->contentType())) {
      entry->selected = 0;
      entry->row = -1;
      continue;
    }
    entry->row = row;
    // Read before the row is inserted, because list notifications can overwrite entry->selected.
    const bool selected = entry->selected != 0;
    QELwin::ListView::insertItem(m_listView, row, LPARAM(entry), {TLabelArg("")});
    QELwin::ListView::setItemText(m_listView, row, 1, entry->name());
    for (int32_t column = Entry::kFirstFlagColumn; column <= Entry::kLastFlagColumn; ++column)
      updateColumn(entry, column);
    QELwin::ListView::setSelected(m_listView, selected, row);
    // Without a current entry the first selected visible one becomes it; an existing one is kept,
    // even if it is now hidden.
    if (!m_currentEntry && selected) m_currentEntry = entry;
    ++row;
  }
  m_selectionChangeAllowed = 0;
}

int32_t MassEditDialog::compareNames(const TLabel& a, const TLabel& b) {
  const bool emptyA = a.length() == 0;
  const bool emptyB = b.length() == 0;
  // Empty names sort before all others and equal each other.
  if (emptyA || emptyB) return emptyA == emptyB ? 0 : (emptyA ? -1 : 1);
  int32_t startA = -1;
  int32_t startB = -1;
  const int32_t numberA = a.trailingNumber(&startA);
  const int32_t numberB = b.trailingNumber(&startB);
  if (numberA < 0) startA = -1;
  if (numberB < 0) startB = -1;
  // The text in front of the trailing numbers decides first, then the numbers by value. "Tree 2"
  // and "Tree 10" share the text up to position 5, so 2 puts the first one ahead, where plain text
  // order would start with "Tree 10".
  const int32_t text = TLabel::compareText(a, b, true, std::max(startA, startB));
  if (text != 0) return text;
  return numberA < numberB ? -1 : (numberA > numberB ? 1 : 0);
}

void MassEditDialog::sortEntries(bool byCategory) {
  if (m_entries.empty()) return;
  // Equal categories fall back to the name order. std::sort is not stable, so entries with the
  // same name may change places.
  std::sort(m_entries.begin(), m_entries.end(), [byCategory](const Entry* a, const Entry* b) {
    if (byCategory) {
      const int32_t category = TLabel::compareText(a->categoryName(), b->categoryName());
      if (category != 0) return category < 0;
    }
    return compareNames(a->name(), b->name()) < 0;
  });
}

// Propagation.

template <class Visit>
void MassEditDialog::forEachSelectedControl(TLabelArg key, int32_t column, Visit&& visit) {
  // Edits go to the working copies and reach the instances through commit. Entries without a
  // control for the key are skipped, since the selected contents can differ. A negative column
  // means that no list cell shows the key.
  for (Entry* entry : m_entries) {
    if (!entry->selected) continue;
    Control* control = entry->getWorkingCopy()->getControlContainer().findByKey(key);
    if (!control) continue;
    visit(entry, control);
    if (column >= 0) updateColumn(entry, column);
  }
}

bool MassEditDialog::takeMergedValue(Entry* entry, Control* control, TLabelArg key) {
  // The panel's merged control already has its random value. The current entry takes that value
  // instead of drawing a second one, so the panel and the entry agree. False tells the caller to
  // draw.
  if (entry != m_currentEntry || !m_mergedInstance) return false;
  const Control* merged = m_mergedInstance->getControlContainer().findByKey(key);
  if (!merged || merged->typeCode() != control->typeCode()) return false;
  control->setValueIfEnabled(merged->getValue());
  return true;
}

void MassEditDialog::applyValue(TLabelArg key, const Control* source, int32_t column) {
  forEachSelectedControl(key, column, [&](Entry*, Control* control) { copyControlValue(control, source); });
}

void MassEditDialog::applySetValue(TLabelArg key, const QELapi::Param* value, int32_t column) {
  forEachSelectedControl(key, column, [&](Entry*, Control* control) { control->setValueIfEnabled(value); });
}

void MassEditDialog::applyScale(TLabelArg key, double factor, int32_t column) {
  forEachSelectedControl(key, column, [&](Entry*, Control* control) {
    // A control has one type code, so at most one of the two lines acts; controls of other types
    // keep their value.
    if (auto* real = controlAs<RealEditControl>(control)) real->scaleValue(factor);
    if (auto* integer = controlAs<IntegerEditControl>(control)) integer->scaleValue(factor);
  });
}

void MassEditDialog::applyRandom(TLabelArg key, int32_t column) {
  forEachSelectedControl(key, column, [&](Entry* entry, Control* control) {
    // The draw is made per entry, so the selected entries can end up with different values.
    if (takeMergedValue(entry, control, key)) return;
    if (auto* box = controlAs<ComboBoxControl>(control)) box->randomize();
    if (auto* slider = controlAs<SliderControl>(control)) slider->randomize();
    if (isCheckBox(control)) static_cast<CheckBoxControl*>(control)->randomize();
  });
}

void MassEditDialog::applyRandomInRange(TLabelArg key, double low, double high, int32_t column) {
  forEachSelectedControl(key, column, [&](Entry* entry, Control* control) {
    if (takeMergedValue(entry, control, key)) return;
    if (auto* real = controlAs<RealEditControl>(control)) real->randomizeInRange(low, high);
    if (auto* integer = controlAs<IntegerEditControl>(control)) integer->randomizeInRange(low, high);
  });
}

void MassEditDialog::applyRandomFromList(TLabelArg key, const TLabel* texts, int32_t count, int32_t column) {
  forEachSelectedControl(key, column, [&](Entry* entry, Control* control) {
    if (takeMergedValue(entry, control, key)) return;
    if (auto* text = controlAs<TextEditControl>(control)) text->randomizeFromList(texts, count);
    if (auto* chooser = controlAs<FileChooserButtonControl>(control)) chooser->randomizeFromList(texts, count);
  });
}

void MassEditDialog::applyControlChange(Control* control, int32_t, uint32_t kind, va_list extra) {
  if (!control) return;
  // The container that calls is in the middle of its change bracket: nothing
  // may be thrown back into it.
  QELbase::noThrow([&] { propagate(*control, kind, extra); });
}

void MassEditDialog::propagate(const Control& control, uint32_t kind, va_list extra) {
  const TLabel key(*control.getKey());
  const int32_t column = columnForKey(key);
  switch (kind) {
    case kChangeValue:
      applyValue(key, &control, column);
      return;
    case kChangeRandomPick:
      applyRandom(key, column);
      return;
    case kChangeRandomRange: {
      // va_arg must follow the order and the types of the call. Two statements fix that order,
      // which two arguments of one call would leave open.
      const double low = va_arg(extra, double);
      const double high = va_arg(extra, double);
      applyRandomInRange(key, low, high, column);
      return;
    }
    case kChangeScale:
      applyScale(key, va_arg(extra, double), column);
      return;
    case kChangeRandomText: {
      const auto* texts = va_arg(extra, const TLabel*);
      const int32_t count = va_arg(extra, int32_t);
      applyRandomFromList(key, texts, count, column);
      return;
    }
    default:
      return;
  }
}

// The merged instance and content switches.

Instance* MassEditDialog::buildMergedInstance() {
  Instance* merged = nullptr;
  auto start = [&](Entry* from) {
    // The clone brings the source's other properties, but its controls are cleared, so that the
    // controls come from the loop below for every selected entry alike.
    merged = from ? static_cast<Instance*>(from->getEditTarget()->clone()) : QEL_NEW Instance();
    m_mergedInstance = merged;
    merged->setAPI(getApi());
    merged->setClientInstance(this);
    if (from) merged->getControlContainer().clear();
  };
  // The current entry is the preferred base; if it is not selected, the first selected entry takes
  // its place.
  if (m_currentEntry && m_currentEntry->selected) start(m_currentEntry);
  for (Entry* entry : m_entries) {
    if (!entry->selected) continue;
    if (!merged) start(entry);
    merged->getControlContainer().addFrom(entry->getEditTarget()->getControlContainer(), true);
  }
  // With nothing selected the panel still gets an instance, one without controls from any entry.
  if (!merged) start(nullptr);
  int32_t count = 0;
  Control** controls = merged->getControlContainer().allControls(&count);
  for (int32_t i = 0; i < count; ++i) controls[i]->setRandomButton(true);
  // Frees only the array; the controls stay with the container.
  QELbase::release(controls);
  return merged;
}

void MassEditDialog::switchContentOfSelected(Instance* chosen) {
  QELapiInternal* api = getApi();
  const auto ask = [&](uint32_t text) {
    // Without an API object the question counts as refused, so a switch that involves moving
    // content is not made.
    return api && api->userMessageIds(2, 1, kSwitchMovingTitle, text) != 0;
  };
  // Both questions come before the first switch, so a refusal leaves all entries as they were.
  if (chosen->isMoving() && !ask(kSwitchMoving)) return;
  for (Entry* entry : m_entries) {
    if (!entry->selected || !entry->getEditTarget()->isMoving()) continue;
    if (!ask(kSwitchMoving2)) return;
    // One moving entry is enough to ask; the answer holds for the whole selection.
    break;
  }
  const QELapi::ID* id = chosen->getID();
  for (Entry* entry : m_entries) {
    if (entry->selected && id) entry->switchContent(*id);
  }
  // The new content can have another name and type. An entry whose new type is hidden loses its
  // row and its selection here.
  fillList();
}

// Edit modes.

void MassEditDialog::setMode(uint32_t mode) {
  // The panel is kept when the mode does not change, so callers may ask for a mode without
  // checking it first.
  if (mode == m_mode) return;
  SubDlg* old = m_panel;
  // The members are updated before the old panel is deleted, so code that runs during its
  // destruction does not find it through m_panel.
  m_panel = nullptr;
  m_mode = mode;
  delete old;
  // Without a window there is no parent for a panel; the mode is still remembered, with m_panel
  // null.
  SubDlg* panel = getHwnd() ? makePanel(mode) : nullptr;
  if (!panel) return;
  m_panel = panel;
  // Set before createChild, so the owner is already there when the creation messages arrive.
  panel->owner = this;
  panel->createChild(getHwnd(), false, nullptr);
  panel->placeBetween(kPanelArea, 0, 1, 0, 1, 0, 1, 0, 1);
  panel->show(0);
}

}  // namespace QELdialogs
