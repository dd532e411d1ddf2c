/*
 * Shows the contents of one category as a scrolling grid of picture cells and keeps one of them
 * selected. Choosing a category row leads through selectCategory to buildThumbnails, which
 * replaces the cells, and on to layoutThumbnails, which places them and, once the window has been
 * shown, creates their windows and starts the loader. The loader fetches pictures in
 * ThumbFiller::work and sends kCellLoaded back, so that the window itself displays them. Both
 * sides use m_cells, so the loader is cancelled before the cells are deleted. A change of
 * selection goes through selectIndex to the listeners, among them the companion window, whose own
 * changes come back through onSelectionQuery.
 */
#include "dialogs/SelectionWindow2Thumbs.h"

#include <algorithm>

#include "api/WindowTranslator.h"
#include "dialogs/DragSource.h"
#include "dialogs/SelectionWindow2Classic.h"
#include "win/Module.h"

namespace QELdialogs {

namespace {

using QELwin::ControlBase;
using QELwin::ControlItem;

// Message 1030 code of a cell whose picture the loader has fetched.
constexpr int32_t kCellLoaded = 6003;
constexpr int32_t kListWidth = 135;
constexpr int32_t kFrameWidth = 153;
constexpr UINT kRepaintAll = RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW;

// Listeners answer by writing into the label whose address they get, so the text stays empty when
// nobody answers.
TLabel queryText(SelectionWindow2* window, int32_t code) {
  TLabel text(u"");
  window->notifyListeners(window, code, &text);
  return text;
}

}  // namespace

// Called by the window to steer the loader: work compares m_next with the index it has just
// handled and so notices the move.
void SelectionWindow2Thumbs::ThumbFiller::setNextIndex(int32_t index) {
  const MonitorGuard guard(monitor());
  m_next = index;
}

int32_t SelectionWindow2Thumbs::ThumbFiller::getNextIndex() {
  const MonitorGuard guard(monitor());
  return m_next;
}

// Holds the monitor except while a picture is fetched; the window may move
// the next index meanwhile, which starts the round of examined cells again.
int32_t SelectionWindow2Thumbs::ThumbFiller::work() {
  HWND target = m_window->getHwnd();
  // The count is taken once for the whole run, so the list must not change under a running loader;
  // deleteCells cancels it first.
  const int32_t count = m_window->cellCount();
  if (!target || count < 1) return 0;
  int32_t examined = 0;
  int32_t loaded = 0;
  // Ends when a full round has been examined without the window moving the index, or when as many
  // pictures were fetched as there are cells. With 10 cells and a start at 6, the order is 6 to 9,
  // then 0 to 5.
  while (loaded < count && examined < count && !isCancelRequested()) {
    const int32_t i = m_next;
    // What leave returns is handed back to enter below. Between the two the window can call
    // setNextIndex without waiting for a slow fetch.
    const int32_t levels = monitor().leave(-1);
    ThumbFrame2* cell = m_window->cellAt(i);
    if (cell && !cell->isLoaded()) {
      cell->loadBitmap();
      // Only the index travels with the message; onClientMessage looks the cell up again and lets
      // it show its bitmap there.
      BaseWindow::sendAsync(target, kClientEventMessage, kCellLoaded, i, kPayloadValue, nullptr, 0);
      ++loaded;
    }
    ++examined;
    monitor().enter(levels);
    // An unchanged m_next means the window did not interfere, so the loader advances and wraps:
    // with 10 cells, 9 is followed by 0. Otherwise the window's index stands and a fresh round
    // starts from it.
    if (m_next == i) {
      m_next = i + 1 >= count ? 0 : i + 1;
    } else {
      examined = 0;
    }
  }
  return 0;
}

SelectionWindow2Thumbs::SelectionWindow2Thumbs(ClientRoot* root, ContentTable* content,
                                               QELcls::ProjectTable* projects, QELcls::SelectionTable* table,
                                               bool tableFlag)
    : SelectionWindow2(root, content, projects, table, tableFlag) {
  setTitle("QEL Thumbnail Browser");
  addControls();
  // Scrolling the panel moves the loader to the rows in view, see onEvent.
  m_panel.setListener(this, true, QELwin::kEventWindowScrolled, QELwin::kEndOfEvents);
}

SelectionWindow2Thumbs::~SelectionWindow2Thumbs() {
  close(0);
  endWindow();
  // A window destroyed during an update never handled its WM_DESTROY.
  setCompanion(nullptr);
  // After a normal WM_DESTROY the list is already empty and this does nothing more than cancel the
  // loader again.
  deleteCells();
  detach();
}

// Widths below kMinimumClientWidth count as that width, and the result is at least 1, because the
// layout code divides by the column count.
int32_t SelectionWindow2Thumbs::columnsFor(int32_t clientWidth) {
  return std::max(1, (std::max(clientWidth, kMinimumClientWidth) - 22) / kPitchX);
}

// The system gives out this number at run time, unique for the string, so it can't be a case
// label; handleMessage compares it before its switch.
UINT SelectionWindow2Thumbs::firstShownMessage() {
  static const UINT message = ::RegisterWindowMessageW(L"QELapi Thumbs First Shown");
  return message;
}

void SelectionWindow2Thumbs::addControls() {
  m_check.setVisible(false);
  for (QELwin::ControlComboBox* list : {&m_sources, &m_categories}) {
    list->setSorted(true, &SelectionWindow2::compareRows, nullptr);
    // The two events do different work: a selected item rebuilds the grid, while a choice made in
    // the list moves the focus to the selected cell.
    list->setListener(this, true, QELwin::kEventItemSelected, QELwin::kEventListChosen, QELwin::kEndOfEvents);
  }
  m_small.setVisible(false);
  m_edit.setVisible(false);
  m_showAll.setText("&Show All");
  m_showAll.setVisible(false);
  m_close.setText("&Close");
  m_close.setVisible(false);
  for (QELwin::ControlImage* line : {&m_lineLeft, &m_lineRight, &m_lineTop, &m_lineBottom})
    line->setKind(QELwin::ControlImage::kFilled);
  m_frame.setKind(QELwin::ControlImage::kFramed);
  m_frame.setColor(72, 144, 136);
  m_icon.setKind(QELwin::ControlImage::kIcon);
  m_link.setName("Message Center");
  m_link.setText("Message Center");
  m_link.setColor(kStripRed, kStripGreen, kStripBlue);
  m_link.setUseColor(true);
  m_configure.setName("Configure Content");
  m_about.setName("About");
  m_help.setName("Help");

  ControlBase* const controls[] = {&m_check,      &m_sources, &m_categories, &m_small,     &m_edit,
                                   &m_showAll,    &m_close,   &m_lineLeft,   &m_lineRight, &m_lineTop,
                                   &m_lineBottom, &m_frame,   &m_icon,       &m_link,      &m_configure,
                                   &m_about,      &m_help};
  for (ControlBase* control : controls) addControl(control, false);
  for (ControlBase* clicked : {static_cast<ControlBase*>(&m_icon), static_cast<ControlBase*>(&m_link),
                               static_cast<ControlBase*>(&m_configure), static_cast<ControlBase*>(&m_about),
                               static_cast<ControlBase*>(&m_help)})
    clicked->setListener(this, true, QELwin::kEventClicked, QELwin::kEndOfEvents);
}

void SelectionWindow2Thumbs::show(int32_t command) {
  // The stored maximised state is applied once, on the first show that qualifies, and then
  // forgotten, so later calls keep the state the user has chosen. A command of 0 or 1 becomes 3,
  // SW_SHOWMAXIMIZED; a plain 2 passes unchanged.
  if ((command == 0 || (command & 1) || (command & 4)) && m_maximiseOnShow) {
    command |= SW_SHOWMAXIMIZED;
    m_maximiseOnShow = false;
  }
  ComposedWindow::show(command);
}

INT_PTR SelectionWindow2Thumbs::handleMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  // During an update the message is dropped altogether, before the base class sees it.
  if (getUpdateCount() > 0) return 0;
  const INT_PTR result = ComposedWindow::handleMessage(dialog, message, wParam, lParam);
  if (message == firstShownMessage()) {
    // Must be set before the layout, because layoutThumbnails creates the cell windows only when
    // it finds the flag set.
    m_firstShown = true;
    layoutThumbnails(true);
    if (getMode() == QELwin::kModeModal) focusSelectedCell();
    return result;
  }
  switch (message) {
    case WM_INITDIALOG:
      initialise();
      return TRUE;
    case WM_PAINT:
      // The first paint of a visible window triggers the building of the cells, so the empty
      // window is on screen before the longer work begins. The flag set by the handler keeps later
      // paints from repeating it.
      if (!m_firstShown && ::IsWindowVisible(dialog)) ::SendMessageW(dialog, firstShownMessage(), 0, 0);
      break;
    case WM_SIZE:
      // A minimised window has no useful client area, and before initialise has run there is
      // nothing to lay out.
      if (!m_controlsMade || wParam == SIZE_MINIMIZED) break;
      layoutControls(wParam == SIZE_RESTORED || wParam == SIZE_MAXIMIZED);
      break;
    case WM_SIZING:
      if (m_controlsMade) layoutControls(false);
      break;
    case WM_GETMINMAXINFO:
      // These are outer sizes, frame included, worked out in askPlacement.
      reinterpret_cast<MINMAXINFO*>(lParam)->ptMinTrackSize = POINT{m_minWindowWidth, m_minWindowHeight};
      break;
    // A dialog procedure returns this answer through DWLP_MSGRESULT and TRUE. It claims the arrow
    // keys and Tab, which the dialog manager would otherwise use for moving between controls.
    case WM_GETDLGCODE:
      ::SetWindowLongPtrW(dialog, DWLP_MSGRESULT, DLGC_WANTARROWS | DLGC_WANTTAB);
      return TRUE;
    case WM_DESTROY:
      onWindowDestroyed(dialog);
      break;
    case kClientEventMessage:
      // While the update count is above zero, onEvent ignores the lists' events, so rows changed
      // by a client message do not start a second rebuild through the listener.
      beginUpdate(1);
      onClientMessage(int32_t(wParam), lParam);
      endUpdate(1);
      break;
    default:
      break;
  }
  return result;
}

void SelectionWindow2Thumbs::initialise() {
  m_firstShown = false;
  const int small = ::GetSystemMetrics(SM_CXSMICON);
  if (HANDLE icon = ::LoadImageW(QELwin::moduleHandle(), MAKEINTRESOURCEW(resources().thumbnailsIcon),
                                 IMAGE_ICON, small, small, LR_SHARED))
    ::SendMessageW(getHwnd(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
  if (getClientRoot()) translateTexts();
  // Set before setupWindow, whose setPosition call causes a WM_SIZE; with the flag still false the
  // controls would not be laid out.
  m_controlsMade = true;
  setupWindow();
  updateMessageCenterIcon();
  m_panel.show(0);
  // While m_companion is null, the window takes up its starting state alone: onSelectionQuery
  // ignores the companion, and setSource and setConnected pass nothing on to it.
  SelectionWindow2* companion = m_companion;
  m_companion = nullptr;
  setSelectionState(getPendingState());
  m_companion = companion;
}

// Works in two passes with two dialog names. The first uses the browser's own name with an empty
// control list and then puts the title on the window; the second uses the selection dialog's name
// for the remaining texts. A query left unanswered skips its pass, and without a translations id
// both are skipped.
void SelectionWindow2Thumbs::translateTexts() {
  const TLabel translations = queryText(this, kQueryGetTranslationsId);
  if (translations.length() == 0) return;
  const TLabel browserName = queryText(this, kQueryGetThumbnailDialogName);
  if (browserName.length() > 0) {
    setTranslator(&WindowTranslator::instance(), translations, browserName);
    ControlBase* const none[1] = {nullptr};
    translate(true, none, 0);
    ::SetWindowTextW(getHwnd(), reinterpret_cast<const wchar_t*>(TLabel(getTitle()).wideText(true)));
  }
  const TLabel selectionName = queryText(this, kQueryGetSelectionDialogName);
  if (selectionName.length() == 0) return;
  setTranslator(&WindowTranslator::instance(), translations, selectionName);
  translate(false);
}

void SelectionWindow2Thumbs::setupWindow() {
  // The font is made only if the link has none yet, so a second setup reuses it. The negative
  // height asks for 13 units of character height, and the seventh argument underlines the text
  // like a link.
  if (!m_link.getFont()) {
    m_link.setFont(::CreateFontW(-13, 0, 0, 0, 900, FALSE, TRUE, FALSE, DEFAULT_CHARSET, 5, 0, PROOF_QUALITY,
                                 FF_SWISS | VARIABLE_PITCH, L"Arial"));
    m_link.setUseColor(true);
    m_link.setColor(kStripRed, kStripGreen, kStripBlue);
  }
  m_panel.setScrollBars(false, true);
  // The panel needs its window before askPlacement sets the size, since layoutControls returns at
  // once without it.
  m_panel.createChild(getHwnd(), false, nullptr);
  // All flags start at 0, so a query that no listener answers means hidden, or not connected.
  uint8_t centre = 0, connected = 0, configure = 0, about = 0, help = 0;
  notifyListeners(this, kQueryShowMessageCenter, &centre);
  notifyListeners(this, kQueryIsConnected, &connected);
  // Calls the base class directly, because the override would also pass the state on to the
  // companion; initialise updates the icon afterwards.
  SelectionWindow2::setConnected(connected != 0);
  notifyListeners(this, kQueryShowConfigureButton, &configure);
  notifyListeners(this, kQueryShowAboutButton, &about);
  notifyListeners(this, kQueryShowHelpButton, &help);
  const int32_t bar = (centre || configure || about || help) ? kBarHeight : 0;
  for (ControlBase* part : {static_cast<ControlBase*>(&m_frame), static_cast<ControlBase*>(&m_icon),
                            static_cast<ControlBase*>(&m_link)})
    part->setVisible(centre != 0);
  m_configure.setVisible(configure != 0);
  // The mnemonic is in the text only while the button is shown, so a hidden button claims no Alt
  // key.
  m_configure.setText(configure ? "&Configure Content" : "Configure Content");
  m_about.setVisible(about != 0);
  m_about.setText(about ? "&About" : "About");
  m_help.setVisible(help != 0);
  m_help.setText(help ? "&Help" : "Help");
  m_small.setVisible(false);
  m_edit.setVisible(false);
  askPlacement(bar);
}

// The stored or asked placement, at least the minimum size and, for a
// popup, inside the desktop.
void SelectionWindow2Thumbs::askPlacement(int32_t bar) {
  RECT outer, client;
  ::GetWindowRect(getHwnd(), &outer);
  ::GetClientRect(getHwnd(), &client);
  // A client rectangle starts at 0, 0, so its right and bottom are its width and height. The
  // difference is what the frame adds, needed because the minimum sizes are kept for the client
  // area.
  const int32_t frameWidth = (outer.right - outer.left) - client.right;
  const int32_t frameHeight = (outer.bottom - outer.top) - client.bottom;
  const bool popup = getMode() == QELwin::kModeModeless || getMode() == QELwin::kModeModal;
  // The values travel as unsigned numbers and are cast back below, which keeps negative positions:
  // 0xFFFFFFF6 becomes -10 again. A window that is not a popup keeps its present placement as the
  // starting point.
  uint32_t stored[4] = {uint32_t(getX()), uint32_t(getY()), uint32_t(getWidth()), uint32_t(getHeight())};
  if (popup) {
    uint8_t maximised = 0;
    notifyListeners(this, kQueryGetThumbnailPlacement, &stored[0], &stored[1], &stored[2], &stored[3],
                    &maximised);
    m_maximiseOnShow = maximised != 0;
  }
  m_minClientWidth = kMinimumClientWidth;
  m_minWindowWidth = kMinimumClientWidth + frameWidth;
  m_minClientHeight = kMinimumClientHeight + bar;
  m_minWindowHeight = kMinimumClientHeight + bar + frameHeight;
  auto x = int32_t(stored[0]);
  auto y = int32_t(stored[1]);
  auto width = int32_t(stored[2]);
  auto height = int32_t(stored[3]);
  // A size that is too small, such as a stored 0, is replaced by the default size and not by the
  // minimum.
  if (width < m_minWindowWidth) width = kDefaultClientWidth + frameWidth;
  if (height < m_minWindowHeight) height = bar + kDefaultClientHeight + frameHeight;
  if (popup) {
    RECT desktop;
    ::GetWindowRect(::GetDesktopWindow(), &desktop);
    // The size is cut first, then the position is moved to fit it. On a desktop from 0 to 1920, a
    // width of 800 at x 1500 is moved to 1120. The left and top edges are applied last, so they
    // win.
    width = std::min<int32_t>(width, desktop.right - desktop.left);
    height = std::min<int32_t>(height, desktop.bottom - desktop.top);
    x = std::max<int32_t>(std::min<int32_t>(x, desktop.right - width), desktop.left);
    y = std::max<int32_t>(std::min<int32_t>(y, desktop.bottom - height), desktop.top);
  }
  setPosition(x, y, width, height, nullptr);
}

// The row of drop-down lists at the top costs one bar height in any case; the bottom bar costs a
// second one as soon as one of its parts is visible.
int32_t SelectionWindow2Thumbs::gridHeight(int32_t clientHeight) const {
  const bool bar =
      m_frame.isVisible() || m_configure.isVisible() || m_about.isVisible() || m_help.isVisible();
  return clientHeight - (bar ? 2 * kBarHeight : kBarHeight);
}

// The panel hangs between the four border lines, 2 away from each, so the lines have to be placed
// first.
void SelectionWindow2Thumbs::placePanel() {
  m_panel.placeBetween(0, int32_t(m_lineTop.getId()), 2, int32_t(m_lineBottom.getId()), 2,
                       int32_t(m_lineLeft.getId()), 2, int32_t(m_lineRight.getId()), 2);
}

void SelectionWindow2Thumbs::layoutControls(bool keepSelectionVisible) {
  if (!getHwnd() || !m_panel.getHwnd()) return;
  RECT client;
  ::GetClientRect(getHwnd(), &client);
  const int32_t width = client.right;
  const int32_t height = client.bottom;
  // Below the minimum the controls are laid out as if the window had the minimum size, and the
  // excess is clipped.
  const int32_t cw = std::max(width, kMinimumClientWidth);
  const int32_t ch = std::max(height, m_minClientHeight);
  const int32_t columns = columnsFor(cw);

  m_check.setRect(2, 5, 21, 21);
  // The right edge of the source list stays at 142 in both cases. With the check box hidden the
  // list starts at 7 and is 135 wide, the same as kListWidth, and the category list starts at 146;
  // with it visible the list starts at 27 and is 115 wide.
  const int32_t x0 = m_check.isVisible() ? m_check.getX() + m_check.getWidth() + 4 : 7;
  m_sources.setRect(x0, 5, 142 - x0, 150);
  m_categories.setRect(m_sources.getX() + m_sources.getWidth() + 4, 5, kListWidth, 150);
  const int32_t grid = gridHeight(ch);
  m_lineLeft.setRect(0, kListRow, 1, grid);
  m_lineRight.setRect(cw - 1, kListRow, 1, grid);
  m_lineTop.setRect(0, kListRow, cw, 1);
  m_lineBottom.setRect(0, grid + kListRow - 1, cw, 1);
  // The bottom bar is a chain from left to right, each part placed from the one before: the frame
  // spans 7 to 160, Configure Content starts at 165, About at 295 and Help at 374. Hidden parts
  // keep their room.
  const int32_t barTop = ch - kBarHeight;
  m_frame.setRect(7, barTop + 1, kFrameWidth, 31);
  m_icon.setRect(m_frame.getX() + 4, m_frame.getY() + 1, 26, 30);
  m_link.setRect(m_icon.getX() + m_icon.getWidth() + 2, m_frame.getY() + 7, 114, 16);
  if (m_link.isVisible()) {
    // Hidden and shown again so that it repaints over the moved frame.
    m_link.setVisible(false);
    m_link.setVisible(true);
  }
  m_configure.setRect(m_frame.getX() + m_frame.getWidth() + 5, barTop + 6, 125, 20);
  m_about.setRect(m_configure.getX() + m_configure.getWidth() + 5, barTop + 6, 74, 20);
  m_help.setRect(m_about.getX() + m_about.getWidth() + 5, barTop + 6, 74, 20);
  placePanel();

  // Cells move only when the number of columns changes. Before the first show the count is merely
  // recorded for the layout to come.
  const bool relaid = m_firstShown && columns != m_columns;
  m_columns = columns;
  if (relaid) layoutThumbnails(false);
  // A scroll moves the whole grid, so everything is repainted; the sizes are still recorded,
  // because the next resize compares against them.
  if (keepSelectionVisible && ensureVisible(m_selected)) {
    ::RedrawWindow(getHwnd(), nullptr, nullptr, kRepaintAll);
    m_lastWidth = width;
    m_lastHeight = height;
    return;
  }
  repaintAfterResize(relaid, width, height);
}

// Only what the size change exposed, unless the cells moved.
void SelectionWindow2Thumbs::repaintAfterResize(bool relaid, int32_t width, int32_t height) {
  HWND window = getHwnd();
  const int32_t oldWidth = m_lastWidth;
  const int32_t oldHeight = m_lastHeight;
  m_lastWidth = width;
  m_lastHeight = height;
  if (relaid) {
    ::RedrawWindow(window, nullptr, nullptr, kRepaintAll);
    return;
  }
  // Room for the scroll bar and the border line at the right edge. If the width grows from 500 to
  // 600 and s is 21, the strip from 479 to 600 is repainted, which also wipes the line and scroll
  // bar at their old place.
  const int32_t s = ::GetSystemMetrics(SM_CXHSCROLL) + 4;
  auto strip = [window](LONG left, LONG top, LONG right, LONG bottom) {
    const RECT area{left, top, right, bottom};
    ::RedrawWindow(window, &area, nullptr, kRepaintAll);
  };
  if (height != oldHeight) strip(width - s, height - ::GetSystemMetrics(SM_CXVSCROLL) - 5, width, height);
  if (width > oldWidth && height > oldHeight) strip(oldWidth - s, oldHeight - 5, width, height);
  if (width != oldWidth) strip(std::min(oldWidth, width) - s, 0, width, height);
  if (height > oldHeight) strip(0, oldHeight - 5, width, height);
}

// Has two modes. With report set it creates the cell windows, selects again and starts the loader;
// without it the cells are only moved and the scroll position is kept in proportion. A call with
// startLoading before the first show falls into the second mode, and the first-shown message
// repeats it in full.
void SelectionWindow2Thumbs::layoutThumbnails(bool startLoading) {
  HWND focus = ::GetFocus();
  const bool report = startLoading && m_firstShown;
  m_loader.setNextIndex(0);
  if (report) progressMessage(5, "Building Thumbnails");
  const int32_t oldPosition = m_panel.getScrollPos(true);
  const int32_t oldSize = m_panel.getContentSize(true);
  placePanel();
  // Scrolled to the top first, so that the positions set in placeCells match the content
  // coordinates.
  m_panel.scrollTo(true, 0);
  const int32_t count = cellCount();
  // Rounds up: 10 cells in 4 columns need 3 rows.
  const int32_t rows = count / m_columns + (count % m_columns ? 1 : 0);
  m_panel.setContentSize(true, rows * kPitchY + 2);
  placeCells(report);
  if (report) {
    const int32_t wanted = m_selected;
    // No index equals -2, so selectIndex sees a change even for the same cell, marks it and tells
    // the listeners. A value of -1 would not do, since that is the selection of an empty grid.
    m_selected = -2;
    selectIndex(wanted);
    progressMessage(6, "Done Building Thumbnails");
  } else {
    const int32_t newSize = m_panel.getContentSize(true);
    // With an old size of 1000 scrolled to 300 and a new size of 500, the position becomes 150.
    // The product is taken in 64 bits so that it can't overflow, and an empty old grid starts at
    // 0.
    m_panel.scrollTo(true, oldSize != 0 ? int32_t(int64_t(newSize) * oldPosition / oldSize) : 0);
  }
  // Creating and showing the cells can disturb the focus; the window that had it may also be gone
  // by now, hence the check.
  if (focus && ::IsWindow(focus)) ::SetFocus(focus);
  // Comes last, when the list is complete and the cells are placed.
  if (report) m_loader.start(nullptr);
}

void SelectionWindow2Thumbs::placeCells(bool report) {
  int32_t rowOffset = 0;
  for (int32_t i = 0; i < cellCount(); ++i) {
    ThumbFrame2* cell = m_cells[size_t(i)];
    // Child windows are placed relative to the visible part of the panel, so the scroll offset is
    // subtracted. It is read anew for each row, as the panel may have scrolled while earlier rows
    // were made. With 4 columns, cell 5 lands in column 1 of row 1.
    if (i % m_columns == 0) rowOffset = report ? m_panel.getScrollPos(true) : 0;
    cell->setPosition(kMargin + (i % m_columns) * kPitchX, kMargin + (i / m_columns) * kPitchY - rowOffset, 0,
                      0, nullptr);
    if (!report) continue;
    cell->createChild(m_panel.getHwnd(), false, nullptr);
    // A cell whose window could not be created stays in the list, so code that needs the window
    // has to check the handle, as focusSelectedCell does.
    if (!cell->getHwnd()) continue;
    ::ShowWindow(cell->getHwnd(), SW_SHOWNOACTIVATE);
    ::RedrawWindow(cell->getHwnd(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
  }
}

void SelectionWindow2Thumbs::onWindowDestroyed(HWND dialog) {
  delete m_currentDrag;
  m_currentDrag = nullptr;
  if (getMode() == QELwin::kModeModeless) {
    // Read while the window still exists. The normal rectangle is the restored size even when the
    // window is maximised, so size and maximised state are reported separately, and askPlacement
    // asks for them again next time.
    WINDOWPLACEMENT placement{};
    placement.length = sizeof(placement);
    if (::GetWindowPlacement(dialog, &placement)) {
      const RECT& normal = placement.rcNormalPosition;
      notifyListeners(this, kQuerySetThumbnailPlacement, int32_t(normal.left), int32_t(normal.top),
                      int32_t(normal.right - normal.left), int32_t(normal.bottom - normal.top),
                      int(placement.showCmd == SW_SHOWMAXIMIZED));
    }
  }
  setCompanion(nullptr);
  clearCategories();
  deleteCells();
}

void SelectionWindow2Thumbs::rebuildSources(bool) { fillSourceRows(m_sources); }

// The cells go first, then the base class refreshes with client events held back. Afterwards the
// row of the current source is selected and the grid is rebuilt from the category row that
// fillCategoryRows returns.
void SelectionWindow2Thumbs::refresh() {
  setAutoSelectLevel(0);
  deleteCells();
  holdClientEvents(true);
  SelectionWindow2::refresh();
  holdClientEvents(false);
  if (ControlItem* source = findItemByUserData(m_sources, PIDparam(getSourceKind(), getProjectIndex())))
    m_sources.setSelected(source, false, true);
  clearCategories();
  selectCategory(fillCategoryRows(m_categories));
}

void SelectionWindow2Thumbs::selectCategory(ControlItem* item) {
  TLabel text(u"");
  if (item) {
    // The update makes onEvent ignore the selection event of the list, which would otherwise call
    // this method again. A null item leaves the text empty, and the grid is then built empty.
    beginUpdate(1);
    m_categories.setSelected(item, false, true);
    endUpdate(1);
    text = item->getText(0);
  }
  buildThumbnails(text);
}

void SelectionWindow2Thumbs::buildThumbnails(const TLabel& categoryText) {
  // The level is set to 0 for the duration of the build and put back afterwards.
  const int32_t level = getAutoSelectLevel();
  setAutoSelectLevel(0);
  // Covers the build only. It ends before layoutThumbnails, whose selectIndex call then reports
  // the new selection once.
  suppressNotifications(true);
  int32_t kind = 1;
  int32_t index = 1;
  selectedSource(&kind, &index);
  deleteCells();
  QELcls::SelectionTable* table = getSelectionTable();
  QELcls::ContentKey** keys = nullptr;
  QELapi::TString** names = nullptr;
  const QELapi::TextRef wanted(categoryText);
  const int32_t count =
      table && categoryText.length() > 0 ? table->getContents(&wanted, false, &keys, &names) : 0;
  m_cells.reserve(size_t(std::max(count, 0)));
  m_selected = -1;
  const SelectionState* pending = pendingState();
  // The pending id is dereferenced in the loop only when this test has passed; a pending state
  // without name or id leaves the first cell selected.
  const bool lookForPending = pending && pending->name.length() > 0 && pending->getId();
  for (int32_t i = 0; i < count; ++i) {
    const QELapi::ID* id = table->getContentId(keys[i]);
    const TLabel name(*names[i]);
    uint32_t source = 0;
    QELapi::TString* path = nullptr;
    uint32_t picture = 0;
    uint8_t available = 0;
    if (id) table->getContentInfo(id, &source, &path, &picture, &available);
    // Takes ownership of the path, which is freed at the end of each pass, also when no path was
    // returned.
    const QELbase::Owned<QELapi::TString> pathOwner(path);
    auto* cell = QEL_NEW ThumbFrame2;
    m_cells.push_back(cell);
    cell->setDragOptions(m_dragEnabled, m_dropWindow);
    cell->setContent(this, source, path, picture, available, name, categoryText, kind, index, i, id);
    // The first cell is the default, and a pending match replaces it: with contents A, B and C and
    // B pending, the selection goes from 0 to 1.
    if (m_selected < 0) m_selected = i;
    if (lookForPending && id && *id == *pending->getId() && name == TLabelArg(pending->name))
      m_selected = i;
    // The keys and names belong to the caller of getContents: each entry is destroyed here and the
    // two arrays are released after the loop.
    QELbase::destroy(keys[i]);
    QELbase::destroy(names[i]);
  }
  QELbase::release(keys);
  QELbase::release(names);
  setAutoSelectLevel(level);
  suppressNotifications(false);
  layoutThumbnails(true);
  ensureVisible(m_selected);
}

// Choosing the selected cell again only scrolls it into view. On a real change the old cell is
// unmarked, m_selected is updated and the listeners are told last, so a listener that calls
// getSelection gets the new cell. An index without a cell leaves nothing marked.
void SelectionWindow2Thumbs::selectIndex(int32_t index) {
  const int32_t old = m_selected;
  const bool changed = old != index;
  if (changed) {
    if (ThumbFrame2* previous = cellAt(old)) previous->setSelected(false);
  }
  m_selected = index;
  if (cellAt(index)) ensureVisible(index);
  if (!changed) return;
  if (ThumbFrame2* cell = cellAt(index)) cell->setSelected(true);
  notifyListeners(this, kQuerySelectionChanged);
}

// Scrolls just far enough and tells whether it scrolled. If the pitch were 100, the margin 2, the
// panel 250 high and the position 0, a cell in row 2 would have its top at 200 and need a scroll
// to 200 + 100 + 2 - 250 = 52. A cell above the view is brought to the top edge.
bool SelectionWindow2Thumbs::ensureVisible(int32_t index) {
  if (!m_firstShown || !cellAt(index)) return false;
  const int32_t top = (index / m_columns) * kPitchY;
  const int32_t position = m_panel.getScrollPos(true);
  const int32_t height = m_panel.getClientHeight();
  if (top >= position) {
    if (height + position + 1 >= top + kPitchY + kMargin) return false;
    m_panel.scrollTo(true, top + kPitchY + kMargin - height);
  } else {
    m_panel.scrollTo(true, top);
  }
  restartLoaderAtView();
  return true;
}

// Moves that would leave the grid are ignored. With 10 cells in 4 columns, Down goes from 5 to 9
// but does nothing from 6, as there is no cell 10.
void SelectionWindow2Thumbs::moveSelectionByKey(int32_t key) {
  const int32_t i = m_selected;
  int32_t target = i;
  if (key == VK_LEFT && i > 0) target = i - 1;
  if (key == VK_UP && i > m_columns - 1) target = i - m_columns;
  if (key == VK_RIGHT && i < cellCount() - 1) target = i + 1;
  if (key == VK_DOWN && i < cellCount() - m_columns) target = i + m_columns;
  if (target != i) selectIndex(target);
}

// Starts one row above the first visible one, at that row's first cell. With 4 columns and a
// position of 2.5 rows, row is 2 and the next index is 4; for rows 0 and 1 it is 0.
void SelectionWindow2Thumbs::restartLoaderAtView() {
  const auto row = int32_t(m_panel.getScrollPos(true) / double(kPitchY));
  m_loader.setNextIndex(row < 1 ? 0 : (row - 1) * m_columns);
}

void SelectionWindow2Thumbs::focusSelectedCell() {
  ThumbFrame2* cell = cellAt(m_selected);
  if (cell && cell->getHwnd()) cell->focusButton();
}

bool SelectionWindow2Thumbs::hasFocusWithin() const {
  HWND focus = ::GetFocus();
  return focus && getHwnd() && (focus == getHwnd() || ::IsChild(getHwnd(), focus));
}

void SelectionWindow2Thumbs::selectedSource(int32_t* kind, int32_t* index) {
  PIDparam::fromItem(selectedItemOf(m_sources), kind, index);
}

void SelectionWindow2Thumbs::clearCategories() { m_categories.clear(true); }

void SelectionWindow2Thumbs::deleteCells() {
  // Has to come before the cells are deleted, since work uses their pointers outside the monitor.
  m_loader.cancel();
  QELbase::Vector<ThumbFrame2*> cells;
  // The member is emptied before any cell is destroyed, so code that runs during the deletion
  // finds no half-deleted cell in the list.
  cells.swap(m_cells);
  for (ThumbFrame2* cell : cells) delete cell;
}

void SelectionWindow2Thumbs::updateMessageCenterIcon() {
  if (!getHwnd() || !m_icon.isVisible()) return;
  m_icon.setIconResource(isConnected() ? resources().connected : resources().notConnected);
  if (m_frame.getHwnd()) ::RedrawWindow(m_frame.getHwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

void SelectionWindow2Thumbs::setConnected(bool connected) {
  // Compared before the base class stores the new state. Because only a change is passed on, a
  // state handed back by the companion goes no further.
  const bool changed = connected != isConnected();
  SelectionWindow2::setConnected(connected);
  updateMessageCenterIcon();
  if (changed && m_companion) m_companion->setConnected(connected);
}

// Each output pointer may be null, and the outputs are cleared first. Without a selected cell only
// the category can be filled in, from its list.
void SelectionWindow2Thumbs::getSelection(TLabel* category, TLabel* name, const QELapi::ID** id) {
  if (category) *category = u"";
  if (name) *name = u"";
  if (id) *id = nullptr;
  if (ThumbFrame2* cell = cellAt(m_selected)) {
    if (category) *category = cell->getCategory();
    if (name) *name = cell->getName();
    if (id) *id = cell->getContentId();
    return;
  }
  ControlItem* item = selectedItemOf(m_categories);
  if (item && category) *category = item->getText(0);
}

void SelectionWindow2Thumbs::setSource(QELcls::ProjectTable* table, bool owned, bool rebuild) {
  // A table that comes with ownership goes to the companion alone, so the two windows do not both
  // take it over.
  if (m_companion && owned) {
    m_companion->setSource(table, owned, rebuild);
    return;
  }
  SelectionWindow2::setSource(table, owned, rebuild);
}

void SelectionWindow2Thumbs::followSelection(SelectionState* state) {
  if (!state || getClientBusyCount() > 0) return;
  if (followSourceAndCategory(state, m_sources, m_categories, [this](ControlItem* item) { selectCategory(item); }))
    return;
  if (cellCount() == 0) return;
  const QELapi::ID* wanted = state->getId();
  auto matches = [&](const ThumbFrame2* cell) {
    return cell->getName() == TLabelArg(state->name) && cell->getContentId() &&
           cell->getContentId()->compare(*wanted) == 0;
  };
  // A state that names no content selects the first cell. Otherwise the search starts from -1, and
  // if nothing matches, the present selection stays. The lambda dereferences wanted, so it is
  // called only after wanted has been tested.
  int32_t target = 0;
  if (cellAt(m_selected) && wanted && state->name.length() > 0) {
    if (matches(cellAt(m_selected))) return;
    target = -1;
    for (int32_t i = 0; i < cellCount() && target < 0; ++i) {
      if (matches(m_cells[size_t(i)])) target = i;
    }
    if (target < 0) return;
  }
  selectIndex(target);
}

// Takes effect for cells built later; buildThumbnails hands the options to each new cell.
void SelectionWindow2Thumbs::setDragOptions(bool enabled, HWND dropWindow) {
  m_dragEnabled = enabled;
  m_dropWindow = dropWindow;
}

// Undoes the old pairing in both directions before making the new one, and null only unpairs. The
// old companion must still exist at this point, since it is called to remove the listener. A
// companion that is no SWcallback is heard but does not listen.
void SelectionWindow2Thumbs::setCompanion(SelectionWindow2* companion) {
  auto* self = static_cast<SelectionWindow2::SWcallback*>(this);
  if (SelectionWindow2* old = m_companion) {
    if (auto* listener = dynamic_cast<SelectionWindow2::SWcallback*>(old)) setListener(listener, false);
    old->setListener(self, false);
    if (auto* classic = dynamic_cast<SelectionWindow2Classic*>(old)) classic->setThumbnailBrowser(nullptr);
  }
  m_companion = companion;
  if (!companion) return;
  if (auto* listener = dynamic_cast<SelectionWindow2::SWcallback*>(companion)) setListener(listener, true);
  companion->setListener(self, true);
  if (auto* classic = dynamic_cast<SelectionWindow2Classic*>(companion)) classic->setThumbnailBrowser(this);
}

int64_t SelectionWindow2Thumbs::onSelectionQuery(SelectionWindow2* window, int32_t code, va_list) {
  // Notices that arrive while this window is itself notifying are ignored; otherwise two windows
  // that follow each other would keep answering each other.
  if (getNotificationDepth() != 0 || (code != kQuerySourceSelected && code != kQuerySelectionChanged) ||
      !window || window != m_companion)
    return 0;
  followWindow(m_companion, m_companion);
  return 0;
}

void SelectionWindow2Thumbs::onClientEvent(void* source, int32_t code, void* data) {
  repostClientEvent(source, code, data);
}

int32_t SelectionWindow2Thumbs::onEvent(QELwin::CallbackList* list, int32_t event, va_list args) {
  if (getUpdateCount() > 0) return 0;
  switch (event) {
    case QELwin::kEventClicked:
      if (list == &m_icon || list == &m_link) notifyListeners(this, kQueryMessageCenterRequested);
      if (list == &m_configure) notifyListeners(this, kQueryConfigureRequested);
      if (list == &m_about) notifyListeners(this, kQueryAboutRequested);
      if (list == &m_help) notifyListeners(this, kQueryHelpRequested);
      return 0;
    case QELwin::kEventItemSelected: {
      auto* item = va_arg(args, ControlItem*);
      // Only the row that has become selected counts; an event for a row losing its selection is
      // dropped.
      if (!item || !item->isSelected()) return 0;
      if (list == &m_categories) selectCategory(item);
      if (list == &m_sources) syncSourceFromList(m_sources, true);
      return 0;
    }
    case QELwin::kEventListChosen:
      if (list == &m_categories || list == &m_sources) focusSelectedCell();
      return 0;
    case QELwin::kEventWindowScrolled:
      if (list == &m_panel) restartLoaderAtView();
      return 0;
    default:
      return 0;
  }
}

void SelectionWindow2Thumbs::onClientMessage(int32_t code, LPARAM payload) {
  // Source events are tried first; what remains concerns categories or loaded cells. The payload
  // is a text pointer for the category events but a cell index for kCellLoaded.
  if (handleSourceMessage(m_sources, code, payload)) return;
  switch (code) {
    case QELcls::kEventCategoriesCleared:
      clearCategories();
      break;
    case QELcls::kEventCategoryAdded:
    case QELcls::kEventCategoryRemoved:
    case QELcls::kEventCategoryChanged:
      if (payload) categoryEvent(code, TLabel(reinterpret_cast<const char16_t*>(payload)));
      break;
    case kCellLoaded:
      // The message may arrive after the cells were deleted, so a missing cell is simply skipped.
      if (ThumbFrame2* cell = cellAt(int32_t(payload))) cell->showLoadedBitmap();
      break;
    default:
      break;
  }
}

void SelectionWindow2Thumbs::categoryEvent(int32_t code, const TLabel& text) {
  applyCategoryEvent(m_categories, code, text, [this](ControlItem* item) { selectCategory(item); });
}

QELapi::Api* SelectionWindow2Thumbs::clientApi() const {
  return getClientRoot() ? getClientRoot()->getApi() : nullptr;
}

void SelectionWindow2Thumbs::progressMessage(uint32_t kind, TLabelArg text) {
  QELapi::Api* api = clientApi();
  if (!api) return;
  const TLabel title("QEL API");
  const TLabel body(text);
  const QELapi::TextRef titleRef(title);
  const QELapi::TextRef bodyRef(body);
  api->userMessage(kind, 0, &titleRef, &bodyRef);
}

// On success the bitmap passes to the caller, who has to delete it. If the load fails but still
// delivered a bitmap, it is deleted here and the caller gets null.
HBITMAP SelectionWindow2Thumbs::fetchThumbnail(uint32_t a, const TLabel& path, uint32_t* c, bool flag) {
  ClientRoot* root = getClientRoot();
  if (!root) return nullptr;
  const QELapi::TextRef pathRef(path);
  void* bitmap = nullptr;
  if (!root->loadThumbnail(a, &pathRef, c, flag ? 1 : 0, &bitmap, 0, 0)) {
    if (bitmap) ::DeleteObject(static_cast<HBITMAP>(bitmap));
    return nullptr;
  }
  return static_cast<HBITMAP>(bitmap);
}

}  // namespace QELdialogs
