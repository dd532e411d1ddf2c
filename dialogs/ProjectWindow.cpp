/*
 * Lets the user edit a working copy of the client's projects through a source tree and a current
 * tree, and hands the copy to the client on destruction. resetProjects takes the copy, first for
 * the constructor and later for Undo All. Button clicks pass through command to handlers that act
 * on the current tree's project, addressed by its index in the copy. Events of both trees come to
 * onSelectionQuery, which keeps the buttons and the arrow right; m_editable, set by updateButtons,
 * decides whether the arrow may be changed at all.
 */
#include "dialogs/ProjectWindow.h"

#include "api/Interpreter.h"
#include "api/QELapiInternal.h"
#include "dialogs/ItemTexts.h"
#include "dialogs/SelectionWindow2Tree.h"
#include "win/FileDialogs.h"
#include "win/NewNameWindow.h"

namespace QELdialogs {

namespace {

// The API messages that ask before a project or the edits go.
constexpr uint32_t kDeleteQuestion = 8;
constexpr uint32_t kUndoAllQuestion = 9;

// Projects made here get a name of their own; a loaded one keeps the file's.
constexpr int32_t kUniqueName = 1;
constexpr int32_t kFileName = 0;

constexpr ItemText kTexts[] = {{ProjectWindow::kSourceFrameId, "Source Frame"},
                               {ProjectWindow::kCurrentFrameId, "Current Frame"},
                               {ProjectWindow::kUndoAllId, "Undo All"},
                               {ProjectWindow::kNewId, "New Project"},
                               {ProjectWindow::kCopyId, "Copy Project"},
                               {ProjectWindow::kLoadId, "Load From File"},
                               {ProjectWindow::kSaveId, "Save To File"},
                               {ProjectWindow::kRenameId, "Rename Project"},
                               {ProjectWindow::kDeleteId, "Delete Project"},
                               {ProjectWindow::kNewCategoryId, "New Category"},
                               {ProjectWindow::kDeleteSelectionId, "Delete Selection"}};

// Enabled only with an editable current project.
constexpr int32_t kEditingButtons[] = {ProjectWindow::kCopyId,        ProjectWindow::kSaveId,
                                       ProjectWindow::kRenameId,      ProjectWindow::kDeleteId,
                                       ProjectWindow::kNewCategoryId, ProjectWindow::kDeleteSelectionId};

// A null id matches nothing, not even another null.
bool sameId(const QELapi::ID* a, const QELapi::ID* b) { return a && b && a->compare(*b) == 0; }

TLabel titleOf(const char* section, const char* englishDefault) {
  const Interpreter texts(section, nullptr);
  return TLabel(texts.getText("Title", englishDefault));
}

}  // namespace

ProjectWindow::ProjectWindow(ClientRoot* root, ContentTable* source, QELcls::ContentClient* client)
    : m_client(client), m_clientProjects(client ? client->getProjectTable() : nullptr) {
  // The copy must exist before the trees, which receive m_projects when they are built. The null
  // tests on the trees in resetProjects serve this first call.
  resetProjects();
  m_sourceTree = QEL_NEW SelectionWindow2Tree(root, source, m_projects, nullptr, false, false, false, true);
  m_currentTree = QEL_NEW SelectionWindow2Tree(root, source, m_projects, nullptr, false, false, true, true);
  // Listening starts once both trees exist, because the event handlers use both pointers.
  m_sourceTree->setListener(this, true);
  m_currentTree->setListener(this, true);
}

ProjectWindow::~ProjectWindow() {
  close(0);
  // The trees stop reporting before they are deleted, so no event reaches a handler that would use
  // a tree already gone.
  m_sourceTree->setListener(this, false);
  m_currentTree->setListener(this, false);
  SelectionWindow2::captureLastSelection(m_sourceTree);
  delete m_sourceTree;
  delete m_currentTree;
  // The edits reach the client only here, after the trees that show the table are gone and before
  // the table itself is destroyed.
  if (m_projects) {
    if (m_client) m_client->commitProjects(m_projects);
    QELbase::destroy(m_projects);
  }
}

void ProjectWindow::getTemplate(int32_t* resourceId, QELwin::TemplateBytes* bytes) {
  *resourceId = kResourceId;
  bytes->clear();
}

void ProjectWindow::resetProjects() {
  SelectionWindow2Tree* trees[] = {m_sourceTree, m_currentTree};
  // Both trees are told before the table changes under them and again afterwards. The two calls
  // form a pair: a return between them would leave the trees busy.
  for (SelectionWindow2Tree* tree : trees) {
    if (tree) tree->onClientBusy(true);
  }
  // The present table is passed in for copyInto to work on, and null comes back when it fails.
  // Without a client table there is nothing to copy and m_projects ends up null, which the project
  // commands test for.
  if (m_clientProjects) {
    // A failed copy keeps the edits: the trees still show that table.
    if (QELcls::ProjectTable* copy = m_clientProjects->copyInto(m_projects)) m_projects = copy;
  } else if (m_projects) {
    QELbase::destroy(m_projects);
    m_projects = nullptr;
  }
  for (SelectionWindow2Tree* tree : trees) {
    if (tree) tree->onClientBusy(false);
  }
}

void ProjectWindow::initialise() {
  translateItems(*this, "API Content Projects", kTexts);
  const struct {
    SelectionWindow2Tree* tree;
    int32_t frame;
  } places[] = {{m_sourceTree, kSourceFrameId}, {m_currentTree, kCurrentFrameId}};
  for (const auto& place : places) {
    // Each tree needs its child window before it can be placed against its frame.
    place.tree->createChild(getHwnd(), false, nullptr);
    place.tree->placeBetween(place.frame, 0, 18, 0, 8, 0, 8, 0, 10);
  }
  // Content can be dropped on the current tree from either tree; the source tree is made a target
  // of neither.
  m_sourceTree->addDropTarget(m_currentTree);
  m_currentTree->addDropTarget(m_currentTree);
  // Runs before the last selections are restored, because events from that restoring may reach
  // enableArrow, which reads m_editable.
  updateButtons();
  for (const auto& place : places) {
    SelectionWindow2::applyLastSelection(place.tree);
    place.tree->show(SW_SHOW);
  }
}

void ProjectWindow::updateButtons() {
  HWND window = getHwnd();
  if (!window) return;
  QELcls::Project* project = m_currentTree->getCurrentProject();
  // A read-only project is treated like no project.
  m_editable = project && !project->isReadOnly();
  // New, Load and Undo All are not in this list and stay usable without a project. The arrow also
  // needs a selection in the source tree, hence its separate line.
  for (int32_t id : kEditingButtons) ::EnableWindow(::GetDlgItem(window, id), m_editable);
  ::EnableWindow(::GetDlgItem(window, kArrowId), m_editable && m_sourceTree->getSelectionLevel() != 0);
  m_currentTree->setEditingEnabled(m_editable);
}

// Does nothing while the project isn't editable, so a selection event can't turn on an arrow that
// updateButtons turned off.
void ProjectWindow::enableArrow(bool on) {
  if (m_editable && getHwnd()) ::EnableWindow(::GetDlgItem(getHwnd(), kArrowId), on);
}

void ProjectWindow::sourceSelectionChanged() {
  TLabel category;
  TLabel name;
  const QELapi::ID* id = nullptr;
  m_sourceTree->getSelection(&category, &name, &id);
  QELcls::Project* project = m_currentTree->getCurrentProject();
  // No category means nothing is selected that could be copied.
  if (category.length() == 0) {
    enableArrow(false);
    return;
  }
  const QELapi::TextRef categoryText(category);
  const QELapi::TextRef nameText(name);
  // Only a single content can be held already. With a category selected and an empty name, held is
  // false and the arrow goes on, even if the project has some of that category's contents.
  const bool held = name.length() > 0 && id && project && project->contains(&categoryText, &nameText, id);
  enableArrow(!held);
}

void ProjectWindow::currentContentChanged(bool added, va_list args) {
  const auto* category = va_arg(args, const TLabel*);
  // Not used, but it has to be read to get to the name behind it; the order is category, key,
  // name, id.
  va_arg(args, QELcls::ContentKey*);
  const auto* name = va_arg(args, const TLabel*);
  const auto* id = va_arg(args, const QELapi::ID*);
  TLabel selectedCategory;
  TLabel selectedName;
  const QELapi::ID* selectedId = nullptr;
  m_sourceTree->getSelection(&selectedCategory, &selectedName, &selectedId);
  // Only the content selected in the source tree matters to the arrow. If A is selected there and
  // B is added, nothing changes; if A itself is added the arrow goes off, and when A is removed it
  // comes on again.
  if (!category || !name || selectedCategory != *category || selectedName != *name || !sameId(selectedId, id)) return;
  enableArrow(!added);
}

int64_t ProjectWindow::onSelectionQuery(SelectionWindow2* window, int32_t code, va_list args) {
  const bool fromSource = window == m_sourceTree;
  const bool fromCurrent = window == m_currentTree;
  // Either tree counts: the current one determines the project and its editability, the source one
  // the selection level for the arrow.
  if (code == kQuerySourceSelected && (fromSource || fromCurrent)) {
    updateButtons();
  } else if (code == kQuerySelectionChanged && fromSource) {
    sourceSelectionChanged();
  } else if ((code == kQueryContentAdded || code == kQueryContentRemoved) && fromCurrent) {
    // The arguments are unpacked for these two codes alone, since currentContentChanged expects
    // their exact types and order.
    currentContentChanged(code == kQueryContentAdded, args);
  }
  return 0;
}

bool ProjectWindow::confirm(uint32_t message) {
  QELapiInternal* shared = QELapiInternal::sharedObject();
  // Without a shared object the question can't be asked, and that counts as a no, so nothing is
  // deleted or undone unasked.
  return shared && shared->userMessageTextId(1, 1, "QEL API", message) != 0;
}

// The label carries the proposed name in and the entered name out.
bool ProjectWindow::askName(TLabel& name) {
  return QELwin::NewNameWindow::ask(getHwnd(), "New Name", name, nullptr, QELapiInternal::kTranslationsId,
                                    "API Project Name", nullptr);
}

TLabelPtrRet ProjectWindow::askPath(bool open, TLabelArg title) {
  // One file type is offered, so the description and pattern are passed as arrays of one element.
  const TLabel description("Project File");
  const TLabel pattern("*.cpr");
  return QELwin::runFileDialogWithTypes(open, getHwnd(), title, 1, &description, &pattern);
}

void ProjectWindow::selectProject(QELcls::Project* project) {
  // Null, as from a failed creation, leaves the selection as it was; this is why the callers pass
  // createProject's result on untested.
  if (project) m_currentTree->selectSource(1, project->getIndex(), true);
}

void ProjectWindow::newProject() {
  if (m_projects) selectProject(m_projects->createProject(kUniqueName, QELcls::kProjectNew, 0, nullptr));
}

void ProjectWindow::copyProject() {
  QELcls::Project* current = m_currentTree->getCurrentProject();
  // The index names the project to copy from, and the copy then becomes the current project.
  if (m_projects && current) selectProject(m_projects->createProject(kUniqueName, QELcls::kProjectCopy, current->getIndex(), nullptr));
}

void ProjectWindow::renameProject() {
  QELcls::Project* current = m_currentTree->getCurrentProject();
  if (!m_projects || !current) return;
  // A label of its own, so that typing doesn't touch the project; the change is made by
  // renameProject with the index. An empty name is dropped like a cancelled question.
  TLabel name(*current->getName());
  if (!askName(name) || name.length() == 0) return;
  const QELapi::TextRef text(name);
  m_projects->renameProject(current->getIndex(), &text, 0);
}

void ProjectWindow::deleteProject() {
  QELcls::Project* current = m_currentTree->getCurrentProject();
  // The question comes last in the condition, so it isn't asked when there is no project to
  // delete.
  if (m_projects && current && confirm(kDeleteQuestion)) m_projects->deleteProject(current->getIndex());
}

void ProjectWindow::loadProject() {
  if (!m_projects) return;
  const TLabel path(askPath(true, titleOf("API Project Load", "Load Project")));
  // An empty path means the file dialog gave no file, and no project is created.
  if (path.length() == 0) return;
  const QELapi::TextRef text(path);
  selectProject(m_projects->createProject(kFileName, QELcls::kProjectLoad, 0, &text));
}

void ProjectWindow::saveProject() {
  QELcls::Project* current = m_currentTree->getCurrentProject();
  if (!m_projects || !current) return;
  const TLabel path(askPath(false, titleOf("API Project Save", "Save Project")));
  if (path.length() == 0) return;
  const QELapi::TextRef text(path);
  m_projects->saveProject(current->getIndex(), &text, 1);
}

void ProjectWindow::undoAll() {
  // Nothing is committed before destruction, so a fresh copy of the client's table drops all edits
  // made in this window.
  if (confirm(kUndoAllQuestion)) resetProjects();
}

void ProjectWindow::command(int32_t id) {
  switch (id) {
    case kNewId:
      return newProject();
    case kCopyId:
      return copyProject();
    case kRenameId:
      return renameProject();
    case kDeleteId:
      return deleteProject();
    case kLoadId:
      return loadProject();
    case kSaveId:
      return saveProject();
    case kUndoAllId:
      return undoAll();
    case kArrowId:
      // When the current tree reports the added content, currentContentChanged turns the arrow off
      // again.
      return m_sourceTree->copySelectedTo(m_currentTree);
    case kNewCategoryId:
      return m_currentTree->newCategory();
    case kDeleteSelectionId:
      // The tree drops the removal's own event, which would tell the arrow.
      m_currentTree->deleteSelected();
      return sourceSelectionChanged();
    default:
      return;
  }
}

INT_PTR ProjectWindow::handleMessage(HWND, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      initialise();
      return 1;
    case WM_COMMAND:
      // A high word of 0 is a button click. The ids from kNewId to kArrowId are taken as one
      // range, so a new button with an id outside it would never reach command; ids inside it that
      // have no case are ignored there.
      if (HIWORD(wParam) == 0 && LOWORD(wParam) >= kNewId && LOWORD(wParam) <= kArrowId) command(LOWORD(wParam));
      return 0;
    default:
      return 0;
  }
}

}  // namespace QELdialogs
