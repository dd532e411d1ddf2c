/*
 * Holds what the styles of selection window share: the project sources, the selection table, the
 * state waiting to be selected and the calls to listeners. refresh() fills the selection table
 * from the content and narrows it by the current project and the extra filter; the fill functions
 * turn the tables into rows, guided by the pending state. Client events enter through
 * repostClientEvent, travel as kClientEventMessage and are applied by handleSourceMessage, or
 * collapsed into one rebuild while the client is busy. The last selection belongs to the whole
 * process and is reached only under its mutex.
 */
#include "dialogs/SelectionWindow2.h"

#include <shellapi.h>

#include <algorithm>
#include <cwchar>
#include <mutex>

#include "api/QELapiInternal.h"
#include "base/Platform.h"
#include "dialogs/AboutDialog.h"
#include "dialogs/ContentWindow.h"
#include "dialogs/SelectionWindow2Classic.h"
#include "dialogs/SelectionWindow2Thumbs.h"
#include "dialogs/SelectionWindow2Tree.h"
#include "win/Module.h"

namespace QELdialogs {

namespace {

// The mutex guards both the pointer and the state behind it, so a reader copies the state while it
// holds the lock.
struct LastSelection {
  std::mutex mutex;
  SelectionWindow2::SelectionState* state = nullptr;
};

LastSelection& lastSelection() {
  static LastSelection last;
  return last;
}

QELapi::ID* cloneId(const QELapi::ID* id) {
  return id ? static_cast<QELapi::ID*>(id->clone()) : nullptr;
}

HBITMAP loadBitmap(int32_t id) {
  return static_cast<HBITMAP>(::LoadImageW(QELwin::moduleHandle(), MAKEINTRESOURCEW(id), IMAGE_BITMAP, 0, 0, 0));
}

// Destroys every text of a handed-out array and frees it.
void freeTexts(QELapi::TString** texts, int32_t count) {
  for (int32_t i = 0; i < count; ++i) QELbase::destroy(texts[i]);
  QELbase::release(texts);
}

}  // namespace

SelectionWindow2::SelectionState::SelectionState(const SelectionState& other)
    : sourceKind(other.sourceKind),
      projectIndex(other.projectIndex),
      category(other.category),
      name(other.name),
      m_id(cloneId(other.m_id)) {}

SelectionWindow2::SelectionState& SelectionWindow2::SelectionState::operator=(const SelectionState& other) {
  if (this == &other) return *this;
  // Cloned before anything is changed, so a clone that throws leaves this state as it was.
  QELapi::ID* id = cloneId(other.m_id);
  category = other.category;
  name = other.name;
  sourceKind = other.sourceKind;
  projectIndex = other.projectIndex;
  QELbase::destroy(m_id);
  m_id = id;
  return *this;
}

SelectionWindow2::SelectionState::~SelectionState() { QELbase::destroy(m_id); }

void SelectionWindow2::SelectionState::setId(const QELapi::ID* id) {
  // Copied before the old one goes, so a state may be given its own identifier.
  QELapi::ID* copy = cloneId(id);
  QELbase::destroy(m_id);
  m_id = copy;
}

// Orders by kind, then by index: kind 0 index 5 comes before kind 1 index 1. A parameter of
// another type gives 2, which is unequal but says nothing about order.
int32_t SelectionWindow2::PIDparam::compare(const ControlParam* other) const {
  if (!other) return 1;
  const auto* project = dynamic_cast<const PIDparam*>(other);
  if (!project) return 2;
  if (kind != project->kind) return kind < project->kind ? -1 : 1;
  if (index != project->index) return index < project->index ? -1 : 1;
  return 0;
}

// A missing item, or one that carries other data, gives kind 1 and index 1, the same pair
// selectSource falls back to.
void SelectionWindow2::PIDparam::fromItem(QELwin::ControlItem* item, int32_t* kind, int32_t* index) {
  const auto* project = item ? dynamic_cast<const PIDparam*>(item->getUserDataConst()) : nullptr;
  *kind = project ? project->kind : 1;
  *index = project ? project->index : 1;
}

SelectionWindow2::SIDparam::~SIDparam() { QELbase::destroy(key); }

QELwin::ControlParam* SelectionWindow2::SIDparam::clone() const {
  // The destructor destroys the key, so two parameters must never share one.
  return QEL_NEW SIDparam(key ? key->clone() : nullptr);
}

// A row without a key sorts before a row with one; two rows without keys are equal.
int32_t SelectionWindow2::SIDparam::compare(const ControlParam* other) const {
  if (!other) return 1;
  const auto* row = dynamic_cast<const SIDparam*>(other);
  if (!row) return 2;
  if (!key) return row->key ? -1 : 0;
  if (!row->key) return 1;
  return key->compare(row->key);
}

SelectionWindow2::CallbackContEntry::CallbackContEntry(TLabelArg categoryText, QELcls::ContentKey* rowKey,
                                                       TLabelArg nameText, QELapi::ID* contentId, bool owned)
    : category(categoryText), key(rowKey), name(nameText), id(contentId), m_owned(owned) {}

// An entry built in repostClientEvent only borrows the key and identifier of the event, so it must
// leave them alone. One made by clone() owns its copies and destroys them.
SelectionWindow2::CallbackContEntry::~CallbackContEntry() {
  if (!m_owned) return;
  QELbase::destroy(key);
  QELbase::destroy(id);
}

QELwin::BaseWindow::CallbackObj* SelectionWindow2::CallbackContEntry::clone() const {
  // The holders free both copies if a later step throws; they let go only once the new entry has
  // taken them over.
  QELbase::Owned<QELcls::ContentKey> keyCopy(key ? key->clone() : nullptr);
  QELbase::Owned<QELapi::ID> idCopy(cloneId(id));
  auto* copy = QEL_NEW CallbackContEntry(category, keyCopy.get(), name, idCopy.get(), true);
  keyCopy.release();
  idCopy.release();
  return copy;
}

SelectionWindow2* SelectionWindow2::create(int32_t style, ClientRoot* root, ContentTable* content,
                                           QELcls::ProjectTable* projects, QELcls::SelectionTable* table,
                                           bool tableFlag) {
  if (style < 0 || style > 2) return nullptr;
  SelectionWindow2* window = nullptr;
  if (style == 1) {
    window = QEL_NEW SelectionWindow2Tree(root, content, projects, table, tableFlag, false, false, false);
  } else if (style == 2) {
    window = QEL_NEW SelectionWindow2Thumbs(root, content, projects, table, tableFlag);
  } else {
    window = QEL_NEW SelectionWindow2Classic(root, content, projects, table, tableFlag);
  }
  // A window has no selection table when none was passed in and none could be made through the
  // root. Such a window is of no use, so the caller gets null.
  if (window->getSelectionTable()) return window;
  delete window;
  return nullptr;
}

// Rows without a project come before project rows, and project rows go by kind. Next comes the
// text, and among equal texts rows with an SIDparam come before those without, then by key. The
// project index plays no part, so two projects of the same kind and name count as equal.
int32_t SelectionWindow2::compareRows(QELwin::ControlItem* a, QELwin::ControlItem* b, void*) {
  if (!a && !b) return 0;
  if (!a) return -1;
  if (!b) return 1;
  const auto* projectA = dynamic_cast<const PIDparam*>(a->getUserDataConst());
  const auto* projectB = dynamic_cast<const PIDparam*>(b->getUserDataConst());
  if (projectA) {
    if (!projectB) return 1;
    if (projectA->kind != projectB->kind) return projectA->kind < projectB->kind ? -1 : 1;
  } else if (projectB) {
    return -1;
  }
  if (const int32_t byText = TLabel::compareText(a->getText(0), b->getText(0), true)) return byText < 0 ? -1 : 1;
  const auto* rowA = dynamic_cast<const SIDparam*>(a->getUserDataConst());
  const auto* rowB = dynamic_cast<const SIDparam*>(b->getUserDataConst());
  if (!rowA) return rowB ? 1 : 0;
  if (!rowB) return -1;
  return rowA->compare(rowB);
}

void SelectionWindow2::captureLastSelection(SelectionWindow2* window) {
  if (!window) return;
  // Captured before the lock is taken, so the mutex is held only for the exchange and not while
  // the window works out its selection.
  SelectionState* state = window->captureSelectionState();
  LastSelection& last = lastSelection();
  const std::lock_guard lock(last.mutex);
  delete last.state;
  last.state = state;
}

void SelectionWindow2::applyLastSelection(SelectionWindow2* window) {
  if (!window) return;
  // Holds no entry or one. The copy lets setSelectionState run after the lock is released: it can
  // reach listeners, and one that stored or read the last selection would otherwise lock the same
  // mutex again.
  QELbase::Vector<SelectionState> copy;
  {
    LastSelection& last = lastSelection();
    const std::lock_guard lock(last.mutex);
    if (last.state) copy.push_back(*last.state);
  }
  window->setSelectionState(copy.empty() ? nullptr : &copy.front());
}

void SelectionWindow2::clearLastSelection() {
  LastSelection& last = lastSelection();
  const std::lock_guard lock(last.mutex);
  delete last.state;
  last.state = nullptr;
}

bool SelectionWindow2::hasLastSelection() {
  LastSelection& last = lastSelection();
  const std::lock_guard lock(last.mutex);
  return last.state != nullptr;
}

void SelectionWindow2::libraryStartup(bool start) {
  if (!start) clearLastSelection();
}

SelectionResources& SelectionWindow2::resources() {
  static SelectionResources ids;
  return ids;
}

// Each code fixes the number, order and types of the values behind args. Whoever sends a query
// must pass exactly what its case reads, since va_arg checks nothing.
void SelectionWindow2::answerOwnerQuery(const OwnerAnswers& owner, int32_t code, va_list args) {
  QELapiInternal* api = owner.api;
  switch (code) {
    case kQueryShowAboutButton:
    case kQueryShowMessageCenter:
    case kQueryShowConfigureButton:
    case kQueryShowHelpButton:
    case kQueryIsConnected:
      // kQueryIsConnected reports the connection; the four button and message-centre queries all
      // get showControls.
      if (auto* out = va_arg(args, uint8_t*)) *out = code == kQueryIsConnected ? owner.connected : owner.showControls;
      return;
    case kQueryAboutRequested:
      AboutDialog::runFor(api, owner.helpOwner);
      return;
    case kQueryConfigureRequested:
      if (!api) return;
      // Stored before the content window opens, so that the current selection can be brought back
      // with applyLastSelection.
      captureLastSelection(owner.window);
      ContentWindow::runFor(api, owner.helpOwner);
      return;
    case kQueryHelpRequested:
      openHelpFile(owner.helpOwner);
      return;
    case kQueryGetThumbnailPlacement: {
      uint32_t* out[4];
      // All the pointers are read, null or not, to keep the argument list in step. Without an API
      // object the defaults of Thumbnail are reported.
      for (uint32_t*& field : out) field = va_arg(args, uint32_t*);
      auto* maximised = va_arg(args, uint8_t*);
      const QELapiInternal::Thumbnail none;
      const QELapiInternal::Thumbnail& placement = api ? api->thumbnail() : none;
      const int32_t values[4] = {placement.x, placement.y, placement.width, placement.height};
      for (int32_t i = 0; i < 4; ++i) {
        if (out[i]) *out[i] = uint32_t(values[i]);
      }
      if (maximised) *maximised = placement.max ? 1 : 0;
      return;
    }
    case kQuerySetThumbnailPlacement: {
      QELapiInternal::Thumbnail placement;
      placement.x = va_arg(args, int32_t);
      placement.y = va_arg(args, int32_t);
      placement.width = va_arg(args, int32_t);
      placement.height = va_arg(args, int32_t);
      // A bool or byte passed through an ellipsis is promoted to int, so it has to be read as int.
      placement.max = va_arg(args, int) != 0;
      if (api) {
        api->thumbnail() = placement;
        api->saveSettings();
      }
      return;
    }
    case kQueryGetTranslationsId:
    case kQueryGetThumbnailDialogName:
    case kQueryGetSelectionDialogName: {
      auto* out = va_arg(args, TLabel*);
      if (!out) return;
      if (code == kQueryGetTranslationsId) *out = QELapiInternal::kTranslationsId;
      if (code == kQueryGetThumbnailDialogName) *out = "API Thumbnail Browser";
      if (code == kQueryGetSelectionDialogName) *out = "API Selection";
      return;
    }
    default:
      return;
  }
}

void SelectionWindow2::openHelpFile(HWND owner) {
  QELbase::U16String path = QELbase::platform::moduleFolder();
  if (path.empty()) return;
  path += u"\\qel.chm";
  ::ShellExecuteW(owner, L"open", reinterpret_cast<const wchar_t*>(path.c_str()), nullptr, nullptr, SW_SHOW);
}

SelectionWindow2::SelectionWindow2(ClientRoot* root, ContentTable* content, QELcls::ProjectTable* projects,
                                   QELcls::SelectionTable* table, bool tableFlag)
    : m_root(root), m_content(content), m_source1(projects), m_table(table) {
  // A table passed in is used as it is: it stays the caller's and tableFlag is not applied to it.
  // Only a table made here is owned and gets the option.
  if (!m_table && m_root) {
    // Code 10017 promises the selection-table interface, whoever made it.
    m_table = static_cast<QELcls::SelectionTable*>(m_root->createObject(QELcls::kSelectionTableCode));
    m_tableOwned = m_table != nullptr;
    if (m_table) m_table->setOption(tableFlag);
  }
  if (m_table) m_table->setListener(this, true);
  if (m_source1) m_source1->setListener(this, true);
}

SelectionWindow2::~SelectionWindow2() {
  delete m_keptOverUpdate;
  delete m_pending;
  // Tells a notifyListenersV round that is still on the stack that its window is gone.
  if (m_destroyedFlag) *m_destroyedFlag = true;
}

// Undoes the constructor's registrations and gives up what the window owns. Once m_table is null,
// refresh() does nothing.
void SelectionWindow2::detach() {
  if (m_source1) m_source1->setListener(this, false);
  if (m_table) {
    m_table->setListener(this, false);
    if (m_tableOwned) QELbase::destroy(m_table);
    m_table = nullptr;
  }
  // The qualified name runs this class's version even if a subclass has its own, and the last
  // argument keeps rows from being rebuilt during the teardown.
  SelectionWindow2::setSource(nullptr, false, false);
  forgetPendingState();
}

// The order matters: each filter works on what the steps before it left in the table. A pending
// state that has an identifier but lacks its category or name then gets both from the first place
// found, so the fill functions can find its row.
void SelectionWindow2::refresh() {
  if (!m_table) return;
  m_table->clear();
  if (m_content) m_table->fill(m_content);
  if (QELcls::Project* project = getCurrentProject()) project->filter(m_table);
  if (m_extraFilter) m_extraFilter->filter(m_table);
  if (!m_pending || !m_pending->getId() || (m_pending->category.length() > 0 && m_pending->name.length() > 0)) return;
  QELapi::TString** categories = nullptr;
  QELapi::TString** names = nullptr;
  const int32_t count = m_table->findPlaces(m_pending->getId(), true, &categories, &names);
  if (count > 0) {
    m_pending->category = TLabel(*categories[0]);
    m_pending->name = TLabel(*names[0]);
  }
  freeTexts(categories, count);
  freeTexts(names, count);
}

void SelectionWindow2::endUpdate(int32_t count) {
  m_updateCount -= count;
  // Stays at zero when more updates are ended than were begun: ending 3 with 1 open gives 0, not
  // -2.
  if (m_updateCount < 1) m_updateCount = 0;
}

void SelectionWindow2::setSource(QELcls::ProjectTable* table, bool owned, bool rebuild) {
  // Setting the same table again changes nothing, not even who owns it.
  if (table == m_source0) return;
  if (m_source0) {
    m_source0->setListener(this, false);
    if (m_source0Owned) QELbase::destroy(m_source0);
  }
  m_source0 = table;
  m_source0Owned = owned;
  if (m_source0) m_source0->setListener(this, true);
  if (rebuild) rebuildSources(rebuild);
}

QELcls::ProjectTable* SelectionWindow2::getSource(int32_t kind) const {
  if (kind == 0) return m_source0;
  if (kind == 1) return m_source1;
  return nullptr;
}

QELcls::Project* SelectionWindow2::getCurrentProject() const {
  QELcls::ProjectTable* source = getSource(m_kind);
  return source ? source->projectAt(m_index) : nullptr;
}

// Makes a project current, falling back to kind 1, index 1 when it does not exist. The update is
// closed before listeners hear of it, and they are told even when the source is the same as
// before.
void SelectionWindow2::selectSource(int32_t kind, int32_t index, bool refresh) {
  beginUpdate(1);
  QELcls::ProjectTable* source = getSource(kind);
  if (!source || !source->projectAt(index)) {
    // A state that names a source which does not exist keeps its content:
    // without project tables every window shows the whole content table.
    if (source) forgetPendingState();
    kind = 1;
    index = 1;
  }
  m_kind = kind;
  m_index = index;
  // The parameter hides the method of the same name, hence the explicit this.
  if (refresh) this->refresh();
  endUpdate(1);
  notifyListeners(this, kQuerySourceSelected);
}

void SelectionWindow2::setPendingState(const SelectionState* state) {
  // Copied before the old one is deleted, so the pending state itself may be passed in.
  SelectionState* copy = state ? QEL_NEW SelectionState(*state) : nullptr;
  delete m_pending;
  m_pending = copy;
}

// Ignored while the client is busy. Before the window exists the state is only kept, for the fill
// functions to pick up later. With a window, null means "use what is already pending", and the
// rows are rebuilt either way.
void SelectionWindow2::setSelectionState(const SelectionState* state) {
  if (m_busy.load() > 0) return;
  if (!getHwnd()) {
    setPendingState(state);
    return;
  }
  if (state) setPendingState(state);
  rebuildSources(true);
  // The wanted content may be filtered out by the project the state names. The second try goes to
  // source 1, index 1 with category and name emptied, which makes refresh() look the place up anew
  // from the identifier.
  if (m_pending && m_pending->getId() && m_table && !m_table->contains(m_pending->getId()) &&
      (m_pending->sourceKind != 1 || m_pending->projectIndex != 1)) {
    m_pending->sourceKind = 1;
    m_pending->projectIndex = 1;
    m_pending->category = u"";
    m_pending->name = u"";
    rebuildSources(true);
  }
  // The state has served its purpose; if kept, a later fill would jump back to it.
  forgetPendingState();
}

// The caller owns the result, which holds its own copy of the identifier and so outlives the
// window's selection.
SelectionWindow2::SelectionState* SelectionWindow2::captureSelectionState() {
  auto* state = QEL_NEW SelectionState;
  state->sourceKind = m_kind;
  state->projectIndex = m_index;
  const QELapi::ID* id = nullptr;
  getSelection(&state->category, &state->name, &id);
  state->setId(id);
  return state;
}

void SelectionWindow2::setExtraFilter(QELcls::Project* filter) {
  // Kept by pointer and never destroyed here, so the filter must live for as long as refresh() may
  // use it.
  m_extraFilter = filter;
  refresh();
}

void SelectionWindow2::setListener(SWcallback* listener, bool add) {
  const auto at = std::find(m_listeners.begin(), m_listeners.end(), listener);
  if (add && listener && at == m_listeners.end()) m_listeners.push_back(listener);
  if (!add && at != m_listeners.end()) m_listeners.erase(at);
}

bool SelectionWindow2::isListener(const SWcallback* listener) const {
  return std::find(m_listeners.begin(), m_listeners.end(), listener) != m_listeners.end();
}

void SelectionWindow2::notifyListeners(SelectionWindow2* window, int32_t code, ...) {
  va_list args;
  va_start(args, code);
  notifyListenersV(window, code, args);
  va_end(args);
}

void SelectionWindow2::notifyListenersV(SelectionWindow2* window, int32_t code, va_list args) {
  // Suppressed notifications are dropped, not saved for later.
  if (m_suppress > 0) return;
  // A listener may remove others or itself: the round is fixed at the start
  // and skips those no longer listed.
  const QELbase::Vector<SWcallback*> round = m_listeners;
  ++m_depth;
  bool* enclosing = m_destroyedFlag;
  bool destroyed = false;
  // A listener may delete this window. The destructor then sets this flag on the stack, and the
  // loop leaves without touching a member again. With rounds nested, the inner one passes the news
  // to the enclosing flag, so the outer one stops too.
  m_destroyedFlag = &destroyed;
  for (SWcallback* listener : round) {
    if (!isListener(listener)) continue;
    va_list copy;
    // Reading the arguments uses the list up, so each listener gets a fresh copy.
    va_copy(copy, args);
    listener->onSelectionQuery(window, code, copy);
    va_end(copy);
    if (destroyed) {
      if (enclosing) *enclosing = true;
      return;
    }
  }
  --m_depth;
  m_destroyedFlag = enclosing;
}

void SelectionWindow2::onClientBusy(bool begin) {
  if (begin) {
    // Busy periods nest, and only the outermost pair is reported: begin, begin, end, end sends
    // kUpdateBegins at the first call and kUpdateEnded at the last.
    if (++m_busy == 1 && getHwnd())
      sendAsync(getHwnd(), kClientEventMessage, kUpdateBegins, 0, kPayloadValue, nullptr, 0);
    return;
  }
  int32_t count = m_busy.load();
  // A failed exchange reloads count, so the loop repeats with the current value. An end without a
  // begin finds 0 and leaves it there.
  while (count > 0 && !m_busy.compare_exchange_weak(count, count - 1)) {
  }
  // count still holds the value before the decrement, so 1 marks the end of the last busy period.
  if (count == 1 && getHwnd()) sendAsync(getHwnd(), kClientEventMessage, kUpdateEnded, 0, kPayloadValue, nullptr, 0);
}

void SelectionWindow2::repostClientEvent(void* source, int32_t code, void* data) {
  if (code == QELcls::kEventClientBusy) {
    onClientBusy(data != nullptr);
    return;
  }
  HWND window = getHwnd();
  // Single events are dropped while the client is busy, because the rebuild that follows
  // kUpdateEnded takes in all their changes at once.
  if (m_busy.load() > 0 || !window) return;
  switch (code) {
    case QELcls::kEventCategoryAdded:
    case QELcls::kEventCategoryRemoved:
    case QELcls::kEventCategoryChanged: {
      // The data points to the category's text, as the project tables send it.
      const auto* category = static_cast<const QELapi::TString* const*>(data);
      if (!category || !*category) return;
      TLabel text(**category);
      sendAsync(window, kClientEventMessage, WPARAM(code), LPARAM(text.wideText(true)), kPayloadText, nullptr, 0);
      return;
    }
    case QELcls::kEventContentAdded:
    case QELcls::kEventContentRemoved: {
      const auto* event = static_cast<const QELcls::ContentEvent*>(data);
      if (!event) return;
      const TLabel category = event->category ? TLabel(*event->category) : TLabel(u"");
      const TLabel name = event->name ? TLabel(*event->name) : TLabel(u"");
      // Only borrows the event's key and identifier; whatever has to outlast this call needs the
      // owning copy that clone() makes.
      CallbackContEntry entry(category, event->key, name, event->id, false);
      sendAsync(window, kClientEventMessage, WPARAM(code), LPARAM(&entry), kPayloadObject, nullptr, 0);
      return;
    }
    case QELcls::kEventProjectAdded:
    case QELcls::kEventProjectRemoved:
    case QELcls::kEventProjectRenamed: {
      // The library passes the address of the project's index.
      const auto* index = static_cast<const uint32_t*>(data);
      if (!index) return;
      CallbackProjEntry entry(source == m_source1 ? 1 : 0, *index);
      sendAsync(window, kClientEventMessage, WPARAM(code), LPARAM(&entry), kPayloadObject, nullptr, 0);
      return;
    }
    default:
      sendAsync(window, kClientEventMessage, WPARAM(code), 0, kPayloadValue, nullptr, 0);
  }
}

void SelectionWindow2::onUpdateMessage(int32_t code) {
  if (code == kUpdateBegins) {
    // The selection is noted before the client's changes reach the rows, so it can be restored
    // when they are done.
    SelectionState* state = captureSelectionState();
    delete m_keptOverUpdate;
    m_keptOverUpdate = state;
  } else if (code == kUpdateEnded) {
    SelectionState* state = m_keptOverUpdate;
    // Detached from the member first, so a new update starting during the rebuild cannot delete
    // the state in use. setSelectionState works on a copy, so it is deleted here.
    m_keptOverUpdate = nullptr;
    setSelectionState(state);
    delete state;
  }
}

// Returns true for each code dealt with here, even when a missing payload leaves nothing to do;
// false leaves the message to the caller.
bool SelectionWindow2::handleSourceMessage(QELwin::ControlItemContainer& sources, int32_t code, LPARAM payload) {
  switch (code) {
    case QELcls::kEventContentChanged:
    case QELcls::kEventProjectsChanged:
      refresh();
      return true;
    case QELcls::kEventProjectsReset:
      sources.clear(true);
      // No row is selected after the clear, so this falls back to source 1, index 1 unless that is
      // already current.
      syncSourceFromList(sources, true);
      return true;
    case QELcls::kEventProjectAdded:
    case QELcls::kEventProjectRemoved:
    case QELcls::kEventProjectRenamed:
      if (payload) projectEvent(sources, code, *reinterpret_cast<const CallbackProjEntry*>(payload));
      return true;
    case kUpdateBegins:
    case kUpdateEnded:
      onUpdateMessage(code);
      return true;
    default:
      return false;
  }
}

void SelectionWindow2::projectEvent(QELwin::ControlItemContainer& sources, int32_t code,
                                    const CallbackProjEntry& entry) {
  const auto kind = int32_t(entry.kind);
  const auto index = int32_t(entry.index);
  QELcls::ProjectTable* source = getSource(kind);
  // The event arrives as a message, and the project may have left the table in the meantime;
  // project is then null, and an addition or renaming is skipped.
  QELcls::Project* project = source && source->entryAt(index) ? source->projectAt(index) : nullptr;
  if (code == QELcls::kEventProjectAdded) {
    if (!project) return;
    const QELapi::TString* name = project->getName();
    sources.addItem(QEL_NEW PIDparam(kind, project->getIndex()), name ? TLabel(*name) : TLabel(u""));
    syncSourceFromList(sources, true);
    return;
  }
  QELwin::ControlItem* row = findItemByUserData(sources, PIDparam(kind, index));
  if (code == QELcls::kEventProjectRemoved) {
    if (row) sources.removeItem(row, true, false, false);
    // Only the loss of the current project calls for another source; removing any other row leaves
    // the selection alone.
    if (kind == m_kind && index == m_index) syncSourceFromList(sources, true);
    return;
  }
  if (row && project && project->getName()) sources.setItemText(row, false, 0, TLabel(*project->getName()));
}

QELwin::ControlItem* SelectionWindow2::selectedItemOf(QELwin::ControlItemContainer& list) {
  QELwin::ControlItem filter(0);
  filter.setFlags(QELwin::ControlItem::kSelected);
  return list.getFirst(&filter);
}

void SelectionWindow2::syncSourceFromList(QELwin::ControlItemContainer& sources, bool refresh) {
  int32_t kind = 1;
  int32_t index = 1;
  PIDparam::fromItem(selectedItemOf(sources), &kind, &index);
  if (kind != m_kind || index != m_index) selectSource(kind, index, refresh);
}

QELwin::ControlItem* SelectionWindow2::findItemByUserData(QELwin::ControlItemContainer& container,
                                                        const QELwin::ControlParam& data) {
  // The probe carries the object without owning it.
  QELwin::ControlItem probe(0);
  probe.setUserData(const_cast<QELwin::ControlParam*>(&data));
  QELwin::ControlItem* found = container.getFirst(&probe);
  probe.releaseUserData();
  return found;
}

void SelectionWindow2::fillSourceRows(QELwin::ControlItemContainer& list) {
  list.clear(true);
  // Listeners are not to hear of the source change made by selectSource while the rows are
  // incomplete. They get one kQuerySelectionChanged when all is in place.
  suppressNotifications(true);
  beginUpdate(1);
  for (int32_t kind = 0; kind <= 1; ++kind) {
    QELcls::ProjectTable* source = getSource(kind);
    if (!source) continue;
    int32_t* indices = nullptr;
    QELapi::TString** names = nullptr;
    const int32_t count = source->getEntries(&indices, &names);
    for (int32_t i = 0; i < count; ++i) {
      QELcls::Project* project = source->projectAt(indices[i]);
      // Leaves out projects that have the kind flag and are not read-only. An entry whose project
      // cannot be had is still listed.
      const bool hidden = project && !project->isReadOnly() && project->getKindFlag();
      if (!hidden) list.addItem(QEL_NEW PIDparam(kind, indices[i]), TLabel(*names[i]));
    }
    freeTexts(names, count);
    QELbase::release(indices);
  }
  QELcls::ProjectTable* wanted = m_pending ? getSource(m_pending->sourceKind) : nullptr;
  // The pending source is taken if its entry exists. If the table is there but the entry is not,
  // the state is dropped; if there is no such table at all, the state stays, so its content can
  // still be found under source 1, index 1.
  if (wanted && wanted->entryAt(m_pending->projectIndex)) {
    selectSource(m_pending->sourceKind, m_pending->projectIndex, true);
  } else {
    if (wanted) forgetPendingState();
    selectSource(1, 1, true);
  }
  endUpdate(1);
  suppressNotifications(false);
  ++m_depth;
  notifyListeners(this, kQuerySelectionChanged);
  --m_depth;
}

QELwin::ControlItem* SelectionWindow2::fillCategoryRows(QELwin::ControlItemContainer& list) {
  QELapi::TString** categories = nullptr;
  const int32_t count = m_table ? m_table->getCategories(&categories) : 0;
  // Sorting is off while the rows go in and comes back with compareRows once all are there.
  list.setSorted(false, nullptr, nullptr);
  for (int32_t i = 0; i < count; ++i) list.addItem(nullptr, TLabel(*categories[i]));
  freeTexts(categories, count);
  list.setSorted(true, &SelectionWindow2::compareRows, nullptr);
  setAutoSelectLevel(-1);
  QELwin::ControlItem* row = nullptr;
  if (m_pending && m_pending->category.length() > 0) {
    row = list.findItemByText(m_pending->category, 0);
    // Without its category the whole state goes, so its name is not looked for under the first
    // category, which is returned instead.
    if (!row) forgetPendingState();
  }
  return row ? row : list.getFirst(nullptr);
}

void SelectionWindow2::followWindow(SelectionWindow2* other, SelectionWindow2*& link) {
  SelectionState* state = other->captureSelectionState();
  SelectionWindow2* kept = link;
  // The link is cut while this window follows, so a change made by followSelection finds no
  // partner through it to send the selection back to.
  link = nullptr;
  followSelection(state);
  link = kept;
  delete state;
}

bool SelectionWindow2::takePreviewPending() {
  const bool pending = m_previewPending;
  m_previewPending = false;
  return pending;
}

// Level 2 with an identifier asks the table for the content's own pictures; other cases start from
// the noSelection picture. Gaps are filled from the resources. Each output may be null, and a
// bitmap nobody asked for is deleted here, while those handed out are the caller's to free.
void SelectionWindow2::getPreviewBitmaps(int32_t level, const QELapi::ID* id, HBITMAP* preview, HBITMAP* side,
                                         COLORREF* colour) {
  HBITMAP shown = nullptr;
  HBITMAP strip = nullptr;
  COLORREF tint = RGB(kStripRed, kStripGreen, kStripBlue);
  if (level == 2 && id) {
    void* contentPreview = nullptr;
    void* contentSide = nullptr;
    uint32_t contentColour = 0;
    if (m_table && m_table->getPreview(id, &contentPreview, &contentSide, &contentColour)) {
      shown = static_cast<HBITMAP>(contentPreview);
      strip = static_cast<HBITMAP>(contentSide);
      tint = contentColour;
    }
  } else if (preview) {
    shown = loadBitmap(resources().noSelection);
  }
  if (preview) {
    *preview = shown ? shown : loadBitmap(resources().noPreview);
  } else if (shown) {
    ::DeleteObject(shown);
  }
  if (side) {
    *side = strip ? strip : loadBitmap(resources().sideStrip);
  } else if (strip) {
    ::DeleteObject(strip);
  }
  if (colour) *colour = tint;
}

void SelectionWindow2::showPreview(int32_t level, const QELapi::ID* id, QELwin::ControlImage& preview,
                                   QELwin::ControlImage& side, QELwin::ControlImage& colour) {
  HBITMAP shown = nullptr;
  HBITMAP strip = nullptr;
  COLORREF tint = 0;
  getPreviewBitmaps(level, id, &shown, &strip, &tint);
  side.setBitmap(strip);
  colour.setColor(GetRValue(tint), GetGValue(tint), GetBValue(tint));
  // If not even the substitute could be loaded, the picture already shown stays.
  if (shown) preview.setBitmap(shown);
}

void SelectionWindow2::redrawAfterUpdate(QELwin::ControlImage& side, QELwin::ControlImage& colour) const {
  // During an update the strips are left alone; otherwise RDW_UPDATENOW paints them before the
  // call returns.
  if (getUpdateCount() >= 1) return;
  for (HWND strip : {side.getHwnd(), colour.getHwnd()}) {
    if (strip) ::RedrawWindow(strip, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  }
}

// Custom-draw notifications still pass during an update, since the controls need their answers to
// paint; other messages are reported as held.
bool SelectionWindow2::heldDuringUpdate(UINT message, LPARAM lParam) const {
  if (getUpdateCount() <= 0) return false;
  const bool customDraw =
      message == WM_NOTIFY && lParam && reinterpret_cast<const NMHDR*>(lParam)->code == static_cast<UINT>(NM_CUSTOMDRAW);
  return !customDraw;
}

void SelectionWindow2::fitToParent() {
  HWND parent = getHwnd() ? ::GetParent(getHwnd()) : nullptr;
  RECT area;
  if (!parent || !::GetClientRect(parent, &area)) return;
  // A client rectangle starts at 0, so right and bottom are its size. The window only ever
  // shrinks: 900 by 500 in a parent of 800 by 600 becomes 800 by 500, with its position unchanged.
  if (getWidth() <= area.right && getHeight() <= area.bottom) return;
  setPosition(getX(), getY(), std::min<int32_t>(getWidth(), area.right), std::min<int32_t>(getHeight(), area.bottom),
              nullptr);
}

}  // namespace QELdialogs
