/*
 * Shows the content client's paths in a list box and turns the buttons into requests to that
 * client. WM_INITDIALOG sets the mode, places the browser and fills the list; WM_COMMAND then
 * leads to adding, removing or scanning. Adding and removing touch the list box only after the
 * client has accepted the request, so the two stay in step without a refill. Selection events of
 * the browser arrive through onSelectionQuery and update the file path shown for the selected
 * content.
 */
#include "dialogs/PathWindow.h"

#include <optional>

#include "api/ConnectionPlatform.h"
#include "api/Interpreter.h"
#include "api/QELapiInternal.h"
#include "dialogs/ItemTexts.h"
#include "win/FileDialogs.h"
#include "win/NativeBoxes.h"

namespace QELdialogs {
namespace {

constexpr uint32_t kScanQuestionMessage = 16;
constexpr int32_t kMaxStartFolder = 260;
constexpr int32_t kBrowserTop = 18;
constexpr int32_t kBrowserBottom = 8;
constexpr int32_t kBrowserLeft = 8;
constexpr int32_t kBrowserRight = 10;

constexpr ItemText kTexts[] = {
    {PathWindow::kPathsFrameId, "OBK Content Paths"}, {PathWindow::kContentFrameId, "Current Content"},
    {PathWindow::kNetworkNoteId, "Net OBK Msg"},      {PathWindow::kAddId, "Add Path"},
    {PathWindow::kRemoveId, "Remove Path"},           {PathWindow::kScanId, "Scan Paths"},
};

// Returned by reference so that setFolderChooser can replace the one static pointer that addPath
// calls through.
PathWindow::FolderChooser& folderChooser() {
  static PathWindow::FolderChooser chooser = &QELwin::runDirectoryDialog;
  return chooser;
}

// Null for a missing path object as well as for one without text; the loops that fill the list
// skip both.
const QELapi::TString* textOf(QELcls::ContentPath* path) { return path ? path->getPath() : nullptr; }

// Deletes each path object and frees the array.
void releasePaths(QELcls::ContentPath** paths, int32_t count) {
  for (int32_t i = 0; paths && i < count; ++i) QELbase::destroy(paths[i]);
  QELbase::release(paths);
}

}  // namespace

// Null puts the toolkit's chooser back, so addPath never calls through a null pointer.
PathWindow::FolderChooser PathWindow::setFolderChooser(FolderChooser chooser) {
  const FolderChooser previous = folderChooser();
  folderChooser() = chooser ? chooser : &QELwin::runDirectoryDialog;
  return previous;
}

PathWindow::PathWindow(ClientRoot* root, QELcls::ContentClient* client) : m_root(root), m_client(client) {
  m_selectionWindow = SelectionWindow2::create(0, root, client ? client->getContentTable() : nullptr,
                                               client ? client->getProjectTable() : nullptr, nullptr, false);
  if (m_selectionWindow) m_selectionWindow->setListener(this, true);
}

// The close comes first because a WM_DESTROY sent during it still reads m_selectionWindow to save
// the last selection.
PathWindow::~PathWindow() {
  close(0);
  delete m_selectionWindow;
}

void PathWindow::getTemplate(int32_t* resourceId, QELwin::TemplateBytes* bytes) {
  *resourceId = kResourceId;
  bytes->clear();
}

void PathWindow::setShown(int32_t id, bool shown) {
  // Hiding alone is not enough: a dialog still acts on the mnemonic of a hidden button that is
  // enabled.
  HWND item = ::GetDlgItem(getHwnd(), id);
  ::EnableWindow(item, shown);
  ::ShowWindow(item, shown ? SW_SHOW : SW_HIDE);
}

// No client counts as not local. With apply false a local page is left untouched, but a page that
// is no longer local is switched to the note even then, so a click on Add after the client went to
// the network changes the page and adds nothing.
bool PathWindow::updateMode(bool apply) {
  const bool local = m_client && m_client->getConnectionKind() == QELcls::kKindLocal;
  if (local && !apply) return true;
  setShown(kNetworkNoteId, !local);
  for (const int32_t id : {kAddId, kRemoveId, kScanId}) setShown(id, local);
  return local;
}

void PathWindow::placeBrowser() {
  m_selectionWindow->setExtraFilter(nullptr);
  // The child window has to exist before it can be placed, and the last selection is restored
  // before the browser becomes visible.
  m_selectionWindow->createChild(getHwnd(), false, nullptr);
  m_selectionWindow->placeBetween(kContentFrameId, 0, kBrowserTop, kContentPathId, kBrowserBottom, 0, kBrowserLeft,
                                  0, kBrowserRight);
  SelectionWindow2::applyLastSelection(m_selectionWindow);
  m_selectionWindow->show(SW_SHOW);
}

void PathWindow::initialise() {
  updateMode(true);
  translateItems(*this, "API Content Paths", kTexts);
  if (m_selectionWindow) placeBrowser();
  // Set before fillPaths, which sends its messages to this handle.
  m_pathList = ::GetDlgItem(getHwnd(), kListId);
  ::SendMessageW(m_pathList, LB_SETHORIZONTALEXTENT, kListExtent, 0);
  fillPaths();
}

void PathWindow::fillPaths() {
  ::SendMessageW(m_pathList, LB_RESETCONTENT, 0, 0);
  if (!m_client) return;
  QELcls::ContentPath** paths = nullptr;
  const int32_t count = m_client->getPaths(&paths);
  for (int32_t i = 0; paths && i < count; ++i) {
    // Inserting at index 0 pushes the earlier rows down: client paths A, B, C end up as C, B, A.
    if (const QELapi::TString* text = textOf(paths[i])) QELwin::ListBox::insertItem(m_pathList, 0, TLabel(*text), 0);
  }
  // The array and its objects belong to the caller, so they are freed here once the texts are in
  // the list.
  releasePaths(paths, count);
}

void PathWindow::addPath() {
  // Asked again at each click, since the connection kind may have changed since the page was set
  // up.
  if (!updateMode(false)) return;
  CheckWin check;
  TLabel start(u"");
  if (::SendMessageW(m_pathList, LB_GETCOUNT, 0, 0) > 0) {
    TLabel first(QELwin::ListBox::getItemText(m_pathList, 0));
    // Room for 260 characters and the terminating null; the chooser starts at the top row's
    // folder, or at none when the list is empty.
    char16_t bounded[kMaxStartFolder + 1] = {};
    TLabel::copyWideBounded(bounded, kMaxStartFolder + 1, first.wideText(true));
    start = bounded;
  }
  const Interpreter texts("API Content Path", nullptr);
  check.checkBox().setText(texts.getText("Recursive", "Add Subpaths"));
  const TLabel title(texts.getText("Title", "QEL Content Path"));
  const TLabel folder(folderChooser()(getHwnd(), title, start, &check));
  // An empty folder means that nothing was chosen.
  if (folder.length() == 0 || !m_client) return;
  // The check box object lives in this function, so its state can still be read after the chooser
  // has returned.
  const bool recursive = check.checkBox().getState() == 1;
  QELcls::ContentPath** added = nullptr;
  int32_t count = 0;
  const QELapi::TextRef folderRef(folder);
  // Optional, so that the wait cursor appears only for a recursive add and can be ended before the
  // list is updated.
  std::optional<connectionPlatform::WaitCursor> wait;
  if (recursive) wait.emplace();
  const bool done = m_client->addPath(&folderRef, 1, recursive, &count, &added);
  wait.reset();
  // The rows come from what the client reports as added, not from the chosen folder, as a
  // recursive add can bring several paths. The array is released even when the add failed.
  for (int32_t i = 0; done && added && i < count; ++i) {
    if (const QELapi::TString* text = textOf(added[i])) QELwin::ListBox::addItem(m_pathList, TLabel(*text), 0);
  }
  releasePaths(added, count);
}

void PathWindow::removePaths() {
  if (!updateMode(false) || !m_client) return;
  // Zero or LB_ERR, which is negative, ends the removal before a vector is sized with it.
  const auto count = int32_t(::SendMessageW(m_pathList, LB_GETSELCOUNT, 0, 0));
  if (count <= 0) return;
  const connectionPlatform::WaitCursor wait;
  QELbase::Vector<int> indexes(size_t(count), 0);
  const auto got = int32_t(::SendMessageW(m_pathList, LB_GETSELITEMS, WPARAM(count), LPARAM(indexes.data())));
  if (got <= 0) return;
  indexes.resize(size_t(got));
  QELbase::Vector<TLabel> texts;
  QELbase::Vector<QELapi::TextRef> refs;
  // With the capacity reserved, no label moves after a TextRef has been built from it.
  texts.reserve(indexes.size());
  refs.reserve(indexes.size());
  for (const int index : indexes) {
    texts.push_back(TLabel(QELwin::ListBox::getItemText(m_pathList, index)));
    refs.push_back(QELapi::TextRef(texts.back()));
  }
  // A refusal by the client leaves all rows in place.
  if (!m_client->removePaths(refs.data(), int32_t(refs.size()))) return;
  // From the last to the first, so that the indexes still to go stay valid.
  for (auto at = indexes.rbegin(); at != indexes.rend(); ++at) ::SendMessageW(m_pathList, LB_DELETESTRING, *at, 0);
}

void PathWindow::scanPaths() {
  if (!m_client) return;
  const connectionPlatform::WaitCursor wait;
  QELapiInternal* api = m_root ? QELapiInternal::fromHost(m_root->getApi()) : nullptr;
  if (!api) return;
  // An answer of 0 stops before the rescan; the connection call below follows only a successful
  // rescan.
  if (api->userMessageTextId(1, 1, u"QEL Content Client", kScanQuestionMessage) == 0) return;
  if (!m_client->rescanPaths()) return;
  const QELapi::TextRef none(QELapi::kWide, u"");
  api->setConnection(0, &none, &none, 0);
}

void PathWindow::showContentPath() {
  TLabel category, name;
  const QELapi::ID* id = nullptr;
  m_selectionWindow->getSelection(&category, &name, &id);
  QELcls::SelectionTable* table = m_selectionWindow->getSelectionTable();
  QELapi::TString* path = nullptr;
  // Without an id or a table the path stays null and the item is shown empty, which also clears
  // the path of an earlier selection.
  if (id && table) table->getContentInfo(id, nullptr, &path, nullptr, nullptr);
  const TLabel shown(path ? TLabel(*path) : TLabel(u""));
  QELbase::destroy(path);
  setItemText(kContentPathId, "%Ts", &shown);
}

int64_t PathWindow::onSelectionQuery(SelectionWindow2* window, int32_t code, va_list) {
  // Events can arrive while the page has no window, when there is no item to write to. Exceptions
  // are stopped here so that they don't run into the browser that sent the event.
  if ((code == kQuerySourceSelected || code == kQuerySelectionChanged) && window == m_selectionWindow && getHwnd())
    QELbase::noThrow([&] { showContentPath(); });
  return 0;
}

INT_PTR PathWindow::handleMessage(HWND, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      QELbase::noThrow([&] { initialise(); });
      return 1;
    case WM_DESTROY:
      // Saved while the browser still exists; placeBrowser applies it the next time.
      if (m_selectionWindow) SelectionWindow2::captureLastSelection(m_selectionWindow);
      return 0;
    case WM_COMMAND:
      break;
    default:
      return 0;
  }
  // Controls such as list boxes send their own notifications as WM_COMMAND too; only clicks go on.
  if (HIWORD(wParam) != BN_CLICKED) return 0;
  QELbase::noThrow([&] {
    switch (LOWORD(wParam)) {
      case kAddId:
        addPath();
        break;
      case kRemoveId:
        removePaths();
        break;
      case kScanId:
        scanPaths();
        break;
      default:
        break;
    }
  });
  return 0;
}

}  // namespace QELdialogs
