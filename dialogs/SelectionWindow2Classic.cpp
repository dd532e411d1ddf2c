/*
 * Shows the selection window as three dependent lists (sources, categories, contents) with a
 * preview strip beneath them and an optional block of buttons. A choice runs downwards: a source
 * refills the categories, a category refills the contents, and a content row ends in query 2 and a
 * new preview. The auto-select level, the suppression count and the update count are shared by
 * these steps, so that filling a list by code does not announce every row. Table changes arrive as
 * posted client messages and are patched into the same lists. A thumbnail browser can be paired
 * with the window; the two follow each other's selection, and the browser's other questions are
 * answered here or passed on to this window's owners.
 */
#include "dialogs/SelectionWindow2Classic.h"

#include <algorithm>

#include "dialogs/SelectionWindow2Thumbs.h"

namespace QELdialogs {

namespace {

using QELwin::ControlItem;
using QELwin::ControlItemContainer;

// These sizes serve both the first layout in addControls and the stretched one in setPosition, so
// a change here moves both.
constexpr int32_t kButtonSide = 21;
constexpr int32_t kListTop = 54;
constexpr int32_t kStripHeight = 98;
constexpr int32_t kPreviewWidth = 124;
constexpr int32_t kSideWidth = 28;
constexpr int32_t kFrameHeight = 36;
constexpr int32_t kButtonHeight = 18;

// The event list is variadic and ends at kEndOfEvents; each call subscribes to one event.
void listen(QELwin::ControlBase& control, QELwin::Callback* listener, int32_t event) {
  control.setListener(listener, true, event, QELwin::kEndOfEvents);
}

}  // namespace

SelectionWindow2Classic::SelectionWindow2Classic(ClientRoot* root, ContentTable* content,
                                                 QELcls::ProjectTable* projects, QELcls::SelectionTable* table,
                                                 bool tableFlag)
    : SelectionWindow2(root, content, projects, table, tableFlag) {
  addControls();
  // Level -1 follows at both levels: applyCategoryEvent acts on -1 or 1, contentEvent on -1 or 2.
  // Level 0 also silences updatePreview.
  setAutoSelectLevel(-1);
}

// Owners hear nothing from a window that is going, not even the emptying of its lists.
SelectionWindow2Classic::~SelectionWindow2Classic() {
  suppressNotifications(true);
  // The window closes while this object is still whole, because the WM_DESTROY branch of
  // handleMessage uses the lists and m_browser. In the base destructor the override could no
  // longer be reached.
  close(0);
  endWindow();
  detach();
}

void SelectionWindow2Classic::addControls() {
  m_sources.setRect(0, 0, 131, 150);
  m_sources.setSorted(true, &SelectionWindow2::compareRows, nullptr);
  m_spare.setRect(131, 0, kButtonSide, kButtonSide);
  m_categories.setRect(0, 26, 131, 150);
  m_categories.setSorted(true, &SelectionWindow2::compareRows, nullptr);
  m_thumbs.setRect(131, 26, kButtonSide, kButtonSide);
  m_contents.setRect(0, kListTop, 152, 103);
  m_contents.setShowHeader(false);
  m_contents.setSelectionMode(ControlItemContainer::kSingleAlways);
  m_contents.setSorted(true, &SelectionWindow2::compareRows, nullptr);
  m_preview.setRect(0, 161, kPreviewWidth, kStripHeight);
  m_preview.setKind(QELwin::ControlImage::kBitmap);
  m_side.setRect(125, 161, kSideWidth, kStripHeight);
  m_side.setKind(QELwin::ControlImage::kBitmap);
  m_colour.setRect(153, 161, 19, kStripHeight);
  m_colour.setKind(QELwin::ControlImage::kFilled);
  m_frame.setRect(0, 263, 152, kFrameHeight);
  m_frame.setKind(QELwin::ControlImage::kFramed);
  m_frame.setColor(72, 144, 136);
  // The lower block is chained from the frame: with the frame at y 263 the icon sits at (4, 265),
  // the link at (37, 270), and the buttons at y 311, 336 and 360.
  m_icon.setRect(m_frame.getX() + 4, m_frame.getY() + 2, 31, 30);
  m_icon.setKind(QELwin::ControlImage::kIcon);
  m_link.setRect(m_icon.getX() + m_icon.getWidth() + 2, m_frame.getY() + 7, 114, 16);
  m_link.setColor(kStripRed, kStripGreen, kStripBlue);
  m_link.setUseColor(true);
  m_configure.setRect(0, m_frame.getY() + kFrameHeight + 12, 153, kButtonHeight);
  m_about.setRect(0, m_configure.getY() + kButtonHeight + 7, 153, kButtonHeight);
  m_help.setRect(0, m_about.getY() + kButtonHeight + 6, 153, kButtonHeight);
  setShowButtons(false);

  QELwin::ControlBase* const controls[] = {&m_sources, &m_spare, &m_categories, &m_thumbs, &m_contents,
                                           &m_preview, &m_side,  &m_colour,     &m_frame,  &m_icon,
                                           &m_link,    &m_configure, &m_about,  &m_help};
  for (QELwin::ControlBase* control : controls) addControl(control, false);
  // The casts give the braced list one element type, which the range-for needs to deduce it.
  for (QELwin::ControlBase* clicked : {static_cast<QELwin::ControlBase*>(&m_spare), static_cast<QELwin::ControlBase*>(&m_thumbs),
                                       static_cast<QELwin::ControlBase*>(&m_icon), static_cast<QELwin::ControlBase*>(&m_link),
                                       static_cast<QELwin::ControlBase*>(&m_configure),
                                       static_cast<QELwin::ControlBase*>(&m_about), static_cast<QELwin::ControlBase*>(&m_help)})
    listen(*clicked, this, QELwin::kEventClicked);
  for (ControlItemContainer* list : {static_cast<ControlItemContainer*>(&m_sources),
                                     static_cast<ControlItemContainer*>(&m_categories),
                                     static_cast<ControlItemContainer*>(&m_contents)})
    listen(*list, this, QELwin::kEventItemSelected);
}

void SelectionWindow2Classic::setShowButtons(bool show) {
  // Has an effect only before the window is created; afterwards the call is ignored. The six
  // controls change together, so setPosition can test one of them for the whole block.
  if (getHwnd()) return;
  for (QELwin::ControlBase* control : {static_cast<QELwin::ControlBase*>(&m_frame), static_cast<QELwin::ControlBase*>(&m_icon),
                                       static_cast<QELwin::ControlBase*>(&m_link), static_cast<QELwin::ControlBase*>(&m_configure),
                                       static_cast<QELwin::ControlBase*>(&m_about), static_cast<QELwin::ControlBase*>(&m_help)})
    control->setVisible(show);
  m_link.setText("Message Center");
  // An ampersand turns the next letter into a keyboard mnemonic; while the block is hidden the
  // texts carry none.
  m_configure.setText(show ? "&Configure Content" : "Configure Content");
  m_about.setText(show ? "&About" : "About");
  m_help.setText(show ? "&Help" : "Help");
}

INT_PTR SelectionWindow2Classic::handleMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  // A held message reaches neither the base class nor the switch below.
  if (heldDuringUpdate(message, lParam)) return 0;
  const INT_PTR result = ComposedWindow::handleMessage(dialog, message, wParam, lParam);
  switch (message) {
    case WM_DESTROY:
      // The browser's own destruction unpairs it.
      if (m_browser) m_browser->close(0);
      // The browser is set to delete itself with its window, so the pointer must not outlast the
      // close.
      m_browser = nullptr;
      clearLists();
      break;
    case WM_INITDIALOG:
      initialise();
      break;
    case kClientEventMessage:
      // The raised update count makes onEvent return at once, so row changes made while handling
      // the message are not taken for clicks of the user. It also defers the strip's repaint to
      // the matching endUpdate.
      beginUpdate(1);
      onClientMessage(int32_t(wParam), lParam);
      endUpdate(1);
      return TRUE;
    default:
      break;
  }
  return result;
}

void SelectionWindow2Classic::initialise() {
  if (m_link.isVisible() && !m_link.getFont()) {
    // The negative height asks for a character height of 13 units instead of a cell height; italic
    // is off and underline is on, as for a link. The test above keeps a second font from being
    // made.
    m_link.setFont(::CreateFontW(-13, 0, 0, 0, 900, FALSE, TRUE, FALSE, DEFAULT_CHARSET, 5, 0, 2, 0x22, L"Arial"));
    m_link.setColor(kStripRed, kStripGreen, kStripBlue);
  }
  m_thumbs.setBitmapResource(resources().thumbnailsButton);
  m_spare.setEnabled(false);
  m_side.setBitmapResource(resources().sideStrip);
  m_colour.setColor(kStripRed, kStripGreen, kStripBlue);
  fitToParent();
  updateConnectionIcon();
  // Comes last, when the controls have their pictures and sizes. The state may be null.
  setSelectionState(getPendingState());
}

void SelectionWindow2Classic::updateConnectionIcon() {
  if (!m_icon.isVisible()) return;
  m_icon.setIconResource(isConnected() ? resources().connected : resources().notConnected);
  // The icon lies inside the frame, so the frame is repainted at once along with the new picture.
  if (m_frame.getHwnd()) ::RedrawWindow(m_frame.getHwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

void SelectionWindow2Classic::rebuildSources(bool) { fillSourceRows(m_sources); }

void SelectionWindow2Classic::selectSourceFromList(bool refresh) { syncSourceFromList(m_sources, refresh); }

void SelectionWindow2Classic::refresh() {
  setAutoSelectLevel(0);
  // The lists are refilled by hand below. Events raised by the table's own refill would otherwise
  // be posted and applied to the new rows a second time.
  holdClientEvents(true);
  SelectionWindow2::refresh();
  holdClientEvents(false);
  // The row is found by value, through a temporary parameter holding the current source. Should
  // the selection raise an event, syncSourceFromList finds the source unchanged and stops there.
  if (ControlItem* source = findItemByUserData(m_sources, PIDparam(getSourceKind(), getProjectIndex())))
    m_sources.setSelected(source, false, true);
  clearLists();
  selectCategory(fillCategoryRows(m_categories));
}

void SelectionWindow2Classic::clearLists() {
  clearContentList();
  m_categories.clear(true);
}

// Null keeps the list's own selection and only refills the contents from it. The category is read
// back from the list, so no selected row, or one with empty text, leaves the content list empty.
void SelectionWindow2Classic::selectCategory(ControlItem* row) {
  if (row) {
    // Without the update bracket a selection event would come back through onEvent and fill the
    // contents twice.
    beginUpdate(1);
    m_categories.setSelected(row, false, true);
    endUpdate(1);
  }
  ControlItem* selected = selectedItemOf(m_categories);
  const TLabel category(selected ? selected->getText(0) : TLabel(u""));
  if (category.length() > 0) {
    fillContentList(category);
  } else {
    clearContentList();
  }
}

// Empties the rows silently, then lets selectRow announce the change once. Inside fillContentList
// the suppression count goes from 1 to 2 and back to 1 and the level stays 0, so there even that
// announcement is silent.
void SelectionWindow2Classic::clearContentList() {
  const int32_t level = getAutoSelectLevel();
  setAutoSelectLevel(0);
  suppressNotifications(true);
  m_contents.clear(true);
  setAutoSelectLevel(level);
  suppressNotifications(false);
  selectRow(nullptr);
}

// Replaces all content rows with those of the category and ends in a single selectRow, so
// listeners hear one query 2 however many rows were added.
void SelectionWindow2Classic::fillContentList(const TLabel& category) {
  const int32_t level = getAutoSelectLevel();
  setAutoSelectLevel(0);
  suppressNotifications(true);
  clearContentList();
  // Sorting is off while rows are added and is switched on again once after the loop.
  m_contents.setSorted(false, nullptr, nullptr);
  QELcls::SelectionTable* table = getSelectionTable();
  QELcls::ContentKey** keys = nullptr;
  QELapi::TString** names = nullptr;
  const QELapi::TextRef wanted(category);
  const int32_t count = table ? table->getContents(&wanted, false, &keys, &names) : 0;
  const SelectionState* pending = pendingState();
  // A pending state can pick a row only if it has both a name and an identifier; a state that
  // names just a category falls through to the first row.
  const bool lookForPending = pending && pending->name.length() > 0 && pending->getId();
  ControlItem* toSelect = nullptr;
  for (int32_t i = 0; i < count; ++i) {
    const QELapi::ID* id = table->getContentId(keys[i]);
    const bool available = id && table->isAvailable(id);
    const TLabel name(*names[i]);
    // Each name string is destroyed after copying, while each key passes to its row's SIDparam,
    // which deletes it. Only the two arrays remain to be released after the loop.
    QELbase::destroy(names[i]);
    ControlItem* row = m_contents.addItem(QEL_NEW SIDparam(keys[i]), name);
    if (!row) continue;
    // Content without an identifier, or which the table reports as unavailable, is still listed,
    // only coloured.
    if (!available) {
      row->setColor(0, true, kMissingRed, 0, 0);
      row->setColor(3, true, kMissingRed, 0, 0);
    }
    if (lookForPending && id && id->compare(*pending->getId()) == 0 && name == TLabelArg(pending->name)) toSelect = row;
  }
  QELbase::release(keys);
  QELbase::release(names);
  m_contents.setSorted(true, &SelectionWindow2::compareRows, nullptr);
  // Has to follow the sorting, or the first row would be the first one added. An empty list gives
  // null.
  if (!toSelect) toSelect = m_contents.getFirst(nullptr);
  // Level and suppression are restored before selectRow, since it sends the one query and preview
  // that are meant to get out.
  setAutoSelectLevel(level);
  suppressNotifications(false);
  selectRow(toSelect);
  if (m_contents.getHwnd()) {
    RECT client;
    ::GetClientRect(m_contents.getHwnd(), &client);
    m_contents.setColumnWidth(0, client.right - 1);
  }
}

void SelectionWindow2Classic::selectRow(ControlItem* row) {
  if (row) m_contents.setSelected(row, false, true);
  // Set before the query goes out: a listener may call updatePreview with an identifier of its
  // own, and whichever call comes first takes the flag. The call below then changes nothing.
  setPreviewPending(true);
  notifyListeners(this, kQuerySelectionChanged);
  updatePreview(nullptr);
}

void SelectionWindow2Classic::updatePreview(const QELapi::ID* id) {
  // The flag is taken before the level is tested, so a request made at level 0 is dropped, not
  // kept for later.
  if (!takePreviewPending() || getAutoSelectLevel() == 0) return;
  int32_t level = 1;
  const QELapi::ID* shown = id;
  if (id) {
    level = 2;
  } else if (ControlItem* row = selectedItemOf(m_contents)) {
    level = 2;
    const auto* data = dynamic_cast<const SIDparam*>(row->getUserDataConst());
    // A row without a key or a table still counts as level 2, with a null identifier.
    shown = data && data->key && getSelectionTable() ? getSelectionTable()->getContentId(data->key) : nullptr;
  }
  showPreview(level, shown, m_preview, m_side, m_colour);
}

void SelectionWindow2Classic::getSelection(TLabel* category, TLabel* name, const QELapi::ID** id) {
  // The outputs are emptied first, so an early return leaves a consistent answer: with only a
  // category selected, the name is empty and the identifier null. Any of the three pointers may be
  // null.
  if (category) *category = u"";
  if (name) *name = u"";
  if (id) *id = nullptr;
  ControlItem* selected = selectedItemOf(m_categories);
  if (!selected) return;
  if (category) *category = selected->getText(0);
  ControlItem* row = selectedItemOf(m_contents);
  if (!row) return;
  if (name) *name = row->getText(0);
  const auto* data = dynamic_cast<const SIDparam*>(row->getUserDataConst());
  if (id && data && data->key && getSelectionTable()) *id = getSelectionTable()->getContentId(data->key);
}

int32_t SelectionWindow2Classic::getSelectionLevel() {
  if (selectedItemOf(m_contents)) return 2;
  return selectedItemOf(m_categories) ? 1 : 0;
}

void SelectionWindow2Classic::followSelection(SelectionState* state) {
  if (!state || getClientBusyCount() > 0) return;
  // When the source or category has to change, the state is pending during the refill, and
  // fillContentList picks the content row from it. The search below is for a window already on the
  // right category.
  if (followSourceAndCategory(state, m_sources, m_categories, [this](ControlItem* row) { selectCategory(row); }))
    return;
  if (state->name.length() == 0 || !state->getId() || !getSelectionTable()) return;
  ControlItem* match = nullptr;
  for (ControlItem* row = m_contents.getFirst(nullptr); row && !match; row = row->next(nullptr, 1)) {
    const auto* data = dynamic_cast<const SIDparam*>(row->getUserDataConst());
    const QELapi::ID* id = data && data->key ? getSelectionTable()->getContentId(data->key) : nullptr;
    if (row->getText(0) == TLabelArg(state->name) && id && id->compare(*state->getId()) == 0) match = row;
  }
  // A row that is already selected sends no query, which lets two windows following each other
  // come to rest.
  if (match != selectedItemOf(m_contents)) selectRow(match);
}

void SelectionWindow2Classic::setPosition(int32_t x, int32_t y, int32_t cx, int32_t cy, HWND insertAfter) {
  // A call without a size passes straight through and leaves the controls where they are.
  if (cx < 1 && cy < 1) {
    ComposedWindow::setPosition(x, y, cx, cy, insertAfter);
    return;
  }
  // Sizes below the minimum are raised, and the raised size is what the base receives at the end,
  // so the window can become larger than asked.
  const int32_t width = std::max(cx, kMinimumWidth);
  const int32_t height = std::max(cy, kMinimumHeight);
  m_spare.setX(width - kButtonSide);
  m_thumbs.setX(width - kButtonSide);
  m_sources.setWidth(width - kButtonSide);
  m_categories.setWidth(width - kButtonSide);
  int32_t bottom = height;
  // The block is stacked upwards from the bottom edge. At height 500 help is at y 482, about at
  // 458, configure at 433 and the frame at 385, which leaves 373 as the bottom of the preview
  // strip.
  if (m_configure.isVisible()) {
    m_help.setRect(0, height - kButtonHeight, width, kButtonHeight);
    m_about.setRect(0, m_help.getY() - 6 - kButtonHeight, width, kButtonHeight);
    m_configure.setRect(0, m_about.getY() - 7 - kButtonHeight, width, kButtonHeight);
    m_frame.setY(m_configure.getY() - 12 - kFrameHeight);
    m_icon.setY(m_frame.getY() + 2);
    m_link.setY(m_frame.getY() + 7);
    bottom = m_frame.getY() - 12;
  }
  const int32_t stripTop = bottom - kStripHeight;
  m_preview.setY(stripTop);
  m_side.setY(stripTop);
  m_colour.setY(stripTop);
  if (width >= kPreviewWidth) {
    // The side picture needs 124 + 28 = 152. At width 200 it starts at 124 and the colour strip
    // fills 152 to 200; at width 140 it is hidden and the strip runs from 124 to 140.
    const bool sideShown = width >= kPreviewWidth + kSideWidth;
    m_side.setVisible(sideShown);
    if (sideShown) m_side.setX(kPreviewWidth);
    const int32_t colourX = sideShown ? kPreviewWidth + kSideWidth : kPreviewWidth;
    m_colour.setRect(colourX, stripTop, width - colourX, kStripHeight);
    m_colour.setVisible(true);
  } else {
    m_side.setVisible(false);
    m_colour.setVisible(false);
  }
  // The list takes what is left above the strip: with its bottom at 373 the strip starts at 275
  // and the list is 275 - 54 - 7 = 214 high.
  m_contents.setRect(0, kListTop, width, stripTop - kListTop - 7);
  m_contents.setColumnWidth(0, width - 7);
  ComposedWindow::setPosition(x, y, width, height, insertAfter);
}

void SelectionWindow2Classic::endUpdate(int32_t count) {
  // The base lowers the count first, because the repaint depends on the last update having ended.
  SelectionWindow2::endUpdate(count);
  redrawAfterUpdate(m_side, m_colour);
}

void SelectionWindow2Classic::setConnected(bool connected) {
  // Compared before the base stores the new value; afterwards the two would be equal and the
  // browser would never be told.
  const bool changed = connected != isConnected();
  SelectionWindow2::setConnected(connected);
  updateConnectionIcon();
  if (changed && m_browser) m_browser->setConnected(connected);
}

// The browser shows the same sources, so it never keeps a table that this
// window is about to delete.
void SelectionWindow2Classic::setSource(QELcls::ProjectTable* table, bool owned, bool rebuild) {
  // Ownership is passed as false, so that only this window may delete the table.
  if (m_browser) m_browser->setSource(table, false, rebuild);
  SelectionWindow2::setSource(table, owned, rebuild);
}

void SelectionWindow2Classic::openThumbnailBrowser() {
  // One browser at a time: with a browser paired, a further click does nothing.
  if (m_browser) return;
  SelectionWindow2* made =
      SelectionWindow2::create(2, getClientRoot(), getContentTable(), getSource(1), nullptr, false);
  auto* browser = dynamic_cast<SelectionWindow2Thumbs*>(made);
  if (!browser) {
    delete made;
    return;
  }
  // While this is set, answerBrowser ignores queries 1 and 2, so this window does not follow a
  // browser that is still being given its sources and state.
  m_openingBrowser = true;
  browser->setSource(getSource(0), false, false);
  browser->setCompanion(this);
  // The captured state belongs to this method; the browser keeps a copy of its own, so it is
  // deleted right after use.
  SelectionState* state = captureSelectionState();
  browser->setSelectionState(state);
  delete state;
  m_openingBrowser = false;
  browser->setDeleteOnDestroy(true);
  browser->createModeless(getHwnd(), true, nullptr);
  // Without a window there is no destruction to trigger the self-deletion, so the object is
  // deleted by hand.
  if (!browser->getHwnd()) delete browser;
}

int32_t SelectionWindow2Classic::onEvent(QELwin::CallbackList* list, int32_t event, va_list args) {
  // Selections made by code inside an update are ignored; the code that made them does the
  // follow-up itself.
  if (getUpdateCount() > 0) return 0;
  if (event == QELwin::kEventClicked) {
    if (list == &m_configure) notifyListeners(this, kQueryConfigureRequested);
    if (list == &m_about) notifyListeners(this, kQueryAboutRequested);
    if (list == &m_help) notifyListeners(this, kQueryHelpRequested);
    if (list == &m_icon || list == &m_link) notifyListeners(this, kQueryMessageCenterRequested);
    if (list == &m_thumbs) openThumbnailBrowser();
    return 0;
  }
  if (event != QELwin::kEventItemSelected) return 0;
  auto* item = va_arg(args, ControlItem*);
  // The row losing the selection is skipped, so a move from one row to another is handled once,
  // for the new row.
  if (!item || !item->isSelected()) return 0;
  if (list == &m_contents) {
    // The user has already selected the row, so only the remaining steps of selectRow are needed.
    setPreviewPending(true);
    notifyListeners(this, kQuerySelectionChanged);
    updatePreview(nullptr);
  } else if (list == &m_categories) {
    selectCategory(item);
  } else if (list == &m_sources) {
    selectSourceFromList(true);
  }
  return 0;
}

// Only this window's browser is answered, and not while this window is
// itself notifying, so that the pair never answers each other in a loop.
int64_t SelectionWindow2Classic::onSelectionQuery(SelectionWindow2* window, int32_t code, va_list args) {
  if (!window || window != m_browser || getNotificationDepth() > 0 || code < kQuerySourceSelected ||
      code > kQueryGetSelectionDialogName)
    return 0;
  answerBrowser(code, args);
  return 0;
}

// Sorts the browser's queries into three groups: selection changes are followed, content changes
// end here, and the rest go on to this window's owners.
void SelectionWindow2Classic::answerBrowser(int32_t code, va_list args) {
  switch (code) {
    case kQuerySourceSelected:
    case kQuerySelectionChanged: {
      // The first argument is a copy of the pointer and the second a reference to the member, so
      // the browser stays reachable while the link is cleared.
      if (!m_openingBrowser) followWindow(m_browser, m_browser);
      return;
    }
    case kQueryContentAdded:
    // Not passed on: contentEvent raises queries 3 and 4 for this window itself.
    case kQueryContentRemoved:
      return;
    case kQueryShowAboutButton:
    case kQueryShowMessageCenter:
    case kQueryShowConfigureButton:
    case kQueryShowHelpButton: {
      va_list copy;
      // Reading an argument uses up the list, so the copy is read and the untouched original goes
      // to notifyListenersV.
      va_copy(copy, args);
      QELwin::ControlBase* shown = code == kQueryShowAboutButton       ? static_cast<QELwin::ControlBase*>(&m_about)
                                   : code == kQueryShowMessageCenter   ? static_cast<QELwin::ControlBase*>(&m_icon)
                                   : code == kQueryShowConfigureButton ? static_cast<QELwin::ControlBase*>(&m_configure)
                                                                       : static_cast<QELwin::ControlBase*>(&m_help);
      // This window's own visibility is the default answer. The owners are asked afterwards with
      // the same pointer and may overwrite it.
      if (auto* out = va_arg(copy, uint8_t*)) *out = shown->isVisible() ? 1 : 0;
      va_end(copy);
      break;
    }
    default:
      break;
  }
  // The browser is named as the window, so owners can tell whose question it is.
  notifyListenersV(m_browser, code, args);
}

ControlItem* SelectionWindow2Classic::neighbour(ControlItemContainer&, ControlItem* row) {
  // The next row, else the previous one, and null for the only row. It must be asked for before
  // the row is removed.
  ControlItem* next = row->next(nullptr, 1);
  return next ? next : row->next(nullptr, -1);
}

// The code alone decides how the payload is cast: category codes carry UTF-16 text and content
// codes a CallbackContEntry, so sender and receiver must agree on it.
void SelectionWindow2Classic::onClientMessage(int32_t code, LPARAM payload) {
  if (handleSourceMessage(m_sources, code, payload)) return;
  switch (code) {
    case QELcls::kEventCategoriesCleared:
      clearLists();
      break;
    case QELcls::kEventCategoryAdded:
    case QELcls::kEventCategoryRemoved:
    case QELcls::kEventCategoryChanged:
      if (payload) categoryEvent(code, TLabel(reinterpret_cast<const char16_t*>(payload)));
      break;
    case QELcls::kEventContentAdded:
    case QELcls::kEventContentRemoved:
      if (payload) contentEvent(code, *reinterpret_cast<const CallbackContEntry*>(payload));
      break;
    default:
      break;
  }
}

void SelectionWindow2Classic::categoryEvent(int32_t code, const TLabel& text) {
  applyCategoryEvent(m_categories, code, text, [this](ControlItem* row) { selectCategory(row); });
}

void SelectionWindow2Classic::contentEvent(int32_t code, const CallbackContEntry& entry) {
  ControlItem* category = selectedItemOf(m_categories);
  // Only the category on show has rows to patch; another one is read afresh from the table when it
  // is selected.
  if (!category || category->getText(0) != TLabelArg(entry.category)) return;
  const int32_t level = getAutoSelectLevel();
  const bool follow = level == -1 || level == 2;
  QELcls::SelectionTable* table = getSelectionTable();
  if (code == QELcls::kEventContentAdded) {
    // The row deletes its key, and the entry keeps its own, hence the clone.
    ControlItem* row = m_contents.addItem(QEL_NEW SIDparam(entry.key ? entry.key->clone() : nullptr), entry.name);
    if (!row) return;
    if (!entry.id || !table || !table->isAvailable(entry.id)) {
      row->setColor(0, true, kMissingRed, 0, 0);
      row->setColor(3, true, kMissingRed, 0, 0);
    }
    if (follow) selectRow(row);
    notifyListeners(this, kQueryContentAdded, &entry.category, entry.key, &entry.name, entry.id);
    return;
  }
  ControlItem* row = nullptr;
  for (ControlItem* it = m_contents.getFirst(nullptr); it && !row; it = it->next(nullptr, 1)) {
    const auto* data = dynamic_cast<const SIDparam*>(it->getUserDataConst());
    // Rows are matched by key and not by name; a row or entry without a key never matches.
    if (data && data->key && entry.key && data->key->compare(entry.key) == 0) row = it;
  }
  if (!row) return;
  // The selection moves on before the row goes. When the window does not follow, the row is merely
  // deselected and no neighbour takes its place.
  if (follow && row->isSelected()) {
    selectRow(neighbour(m_contents, row));
  } else if (!follow) {
    m_contents.setSelected(row, false, false);
  }
  m_contents.removeItem(row, true, false, false);
  // Sent after the removal, so a listener that reads the selection no longer finds the row.
  notifyListeners(this, kQueryContentRemoved, &entry.category, entry.key, &entry.name, entry.id);
}

}  // namespace QELdialogs
