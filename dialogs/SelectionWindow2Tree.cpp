/*
 * Shows a source list, a preview strip and a two-level tree of categories and their contents.
 * refresh fills the tree from the selection table; later changes arrive in onClientEvent, are
 * reposted, and reach categoryEvent and contentEvent, which add or remove single rows. User edits
 * go the other way, from onEvent into the project. m_editDepth and m_renamed decide what becomes
 * of the project's own events during such an edit. The auto-select level says which new or removed
 * rows the selection follows: -1 both kinds, 1 categories, 2 contents, 0 neither.
 */
#include "dialogs/SelectionWindow2Tree.h"

#include <algorithm>

namespace QELdialogs {

namespace {

using QELwin::ControlItem;
using QELwin::ControlItemContainer;

// The strip covers heights 23 to 121 (23 + 98) and holds the preview, the side picture and the
// colour field from left to right.
constexpr int32_t kStripTop = 23;
constexpr int32_t kStripHeight = 98;
constexpr int32_t kPreviewWidth = 124;
constexpr int32_t kSideWidth = 28;

// Finds the first row that carries the selected flag; callers take null to mean that nothing is
// selected.
ControlItem* selectedIn(ControlItemContainer& list) {
  ControlItem filter(0);
  filter.setFlags(ControlItem::kSelected);
  return list.getFirst(&filter);
}

}  // namespace

// Sets a first layout that setPosition later replaces. The three flags are fixed here: m_editable
// and m_draggable are kept so that setEditingEnabled can switch those abilities off and on again,
// while the check boxes stay as made.
SelectionWindow2Tree::SelectionWindow2Tree(ClientRoot* root, ContentTable* content, QELcls::ProjectTable* projects,
                                           QELcls::SelectionTable* table, bool tableFlag, bool checkBoxes,
                                           bool editable, bool draggable)
    : SelectionWindow2(root, content, projects, table, tableFlag), m_editable(editable), m_draggable(draggable) {
  setWidth(kWidth);
  setHeight(kHeight);
  m_sources.setRect(0, 0, kWidth, 150);
  m_preview.setRect(0, kStripTop, kPreviewWidth, kStripHeight);
  m_preview.setKind(QELwin::ControlImage::kBitmap);
  m_side.setRect(kPreviewWidth + 1, kStripTop, kSideWidth, kStripHeight);
  m_side.setKind(QELwin::ControlImage::kBitmap);
  m_colour.setRect(kPreviewWidth + 1 + kSideWidth, kStripTop, 9, kStripHeight);
  m_colour.setKind(QELwin::ControlImage::kFilled);
  m_tree.setRect(0, kTreeTop, kWidth, 245);

  m_tree.setSorted(true, &SelectionWindow2::compareRows, nullptr);
  if (checkBoxes) m_tree.setCheckBoxes(true, true, true);
  if (editable) {
    m_tree.setEditable(true);
    m_tree.setDeleteKeyRemoves(true);
  }
  if (draggable) m_tree.setDragEnabled(true);

  m_sources.setSorted(true, &SelectionWindow2::compareRows, nullptr);
  for (QELwin::ControlBase* control : std::initializer_list<QELwin::ControlBase*>{&m_sources, &m_side, &m_colour,
                                                                                  &m_preview, &m_tree})
    addControl(control, false);
  // The event list is variadic and must end with kEndOfEvents. An event left out of it has no use
  // as a case in onEvent.
  m_sources.setListener(this, true, QELwin::kEventItemSelected, QELwin::kEndOfEvents);
  m_tree.setListener(this, true, QELwin::kEventItemRemoveQuery, QELwin::kEventItemTextQuery,
                     QELwin::kEventItemSelected, QELwin::kEventItemDropped, QELwin::kEndOfEvents);
  // -1 makes the selection follow both added categories and added contents.
  setAutoSelectLevel(-1);
}

// Owners hear nothing from a window that is going, not even the emptying of its tree.
SelectionWindow2Tree::~SelectionWindow2Tree() {
  suppressNotifications(true);
  close(0);
  endWindow();
  detach();
}

INT_PTR SelectionWindow2Tree::handleMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  // A message that is held during an update goes no further, so neither the base class nor the
  // switch below acts on it at this point.
  if (heldDuringUpdate(message, lParam)) return 0;
  // The base class runs first, so that at WM_INITDIALOG the pictures and the pending selection are
  // set after its own handling of the message.
  const INT_PTR result = ComposedWindow::handleMessage(dialog, message, wParam, lParam);
  switch (message) {
    case WM_INITDIALOG:
      initPictures();
      setSelectionState(getPendingState());
      break;
    case kClientEventMessage:
      // onEvent returns at once while the update count is above zero. The bracket therefore keeps
      // row changes made for a client event from being taken for user actions and sent back to the
      // project.
      beginUpdate(1);
      onClientMessage(int32_t(wParam), lParam);
      endUpdate(1);
      return TRUE;
    default:
      break;
  }
  return result;
}

void SelectionWindow2Tree::initPictures() {
  m_side.setBitmapResource(resources().sideStrip);
  m_colour.setColor(kStripRed, kStripGreen, kStripBlue);
  fitToParent();
}

void SelectionWindow2Tree::setPosition(int32_t x, int32_t y, int32_t cx, int32_t cy, HWND insertAfter) {
  // With neither a width nor a height the call passes through unchanged; the clamping below would
  // turn it into a resize to the minimum.
  if (cx < 1 && cy < 1) {
    ComposedWindow::setPosition(x, y, cx, cy, insertAfter);
    return;
  }
  const int32_t width = std::max(cx, kMinimumWidth);
  const int32_t height = std::max(cy, kMinimumHeight);
  m_sources.setWidth(width);
  if (width >= kPreviewWidth) {
    // The side picture needs its full 28 counts beside the preview. A width of 200 puts it at 124
    // and the colour field at 152, 48 wide; a width of 140 hides it and gives the colour field 16
    // counts from 124.
    const bool sideShown = width >= kPreviewWidth + kSideWidth;
    m_side.setVisible(sideShown);
    if (sideShown) m_side.setX(kPreviewWidth);
    const int32_t colourX = sideShown ? kPreviewWidth + kSideWidth : kPreviewWidth;
    m_colour.setRect(colourX, kStripTop, width - colourX, kStripHeight);
    m_colour.setVisible(true);
  } else {
    m_side.setVisible(false);
    m_colour.setVisible(false);
  }
  // The tree takes the height that is left under kTreeTop, worked out from the clamped size, as is
  // the size handed to the base class.
  m_tree.setRect(0, kTreeTop, width, height - kTreeTop);
  ComposedWindow::setPosition(x, y, width, height, insertAfter);
}

void SelectionWindow2Tree::endUpdate(int32_t count) {
  SelectionWindow2::endUpdate(count);
  redrawAfterUpdate(m_side, m_colour);
}

// The flag is ignored: the rows are filled the same way for both values.
void SelectionWindow2Tree::rebuildSources(bool) { fillSourceRows(m_sources); }

// Rebuilds the tree from the selection table; without a table it ends up empty. Level 0 lasts for
// the whole rebuild, so updatePreview shows no content in the meantime, and -1 is set again before
// the final selectItem, which reports the outcome and picks up a pending state if there is one.
void SelectionWindow2Tree::refresh() {
  setAutoSelectLevel(0);
  suppressNotifications(true);
  holdClientEvents(true);
  SelectionWindow2::refresh();
  holdClientEvents(false);
  if (ControlItem* source = findItemByUserData(m_sources, PIDparam(getSourceKind(), getProjectIndex())))
    m_sources.setSelected(source, false, true);
  clearTree();
  // Sorting is off while rows are added and set again after the last one, so the rows need not be
  // kept in order at each insertion.
  m_tree.setSorted(false, nullptr, nullptr);
  QELcls::SelectionTable* table = getSelectionTable();
  QELapi::TString** categories = nullptr;
  const int32_t count = table ? table->getCategories(&categories) : 0;
  for (int32_t i = 0; i < count; ++i) {
    // The strings belong to this method: the label is made before its string is destroyed, and the
    // array itself is released after the loop.
    const TLabel name(*categories[i]);
    QELbase::destroy(categories[i]);
    ControlItem* item = m_tree.addItem(nullptr, name);
    if (!item) continue;
    item->setHasChildren(true);
    fillCategory(item, name);
  }
  QELbase::release(categories);
  m_tree.setSorted(true, &SelectionWindow2::compareRows, nullptr);
  suppressNotifications(false);
  setAutoSelectLevel(-1);
  selectItem(nullptr);
}

// Adds a row for each named content of a category. The key of such a row passes to its SIDparam
// without a clone, whereas the key of a nameless content is destroyed here; afterwards just the
// two arrays are left to release.
void SelectionWindow2Tree::fillCategory(ControlItem* category, const TLabel& text) {
  QELcls::SelectionTable* table = getSelectionTable();
  if (!table || !category) return;
  QELcls::ContentKey** keys = nullptr;
  QELapi::TString** names = nullptr;
  const QELapi::TextRef wanted(text);
  const int32_t count = table->getContents(&wanted, false, &keys, &names);
  for (int32_t i = 0; i < count; ++i) {
    const TLabel name(*names[i]);
    QELbase::destroy(names[i]);
    if (name.length() == 0) {
      QELbase::destroy(keys[i]);
      continue;
    }
    const QELapi::ID* id = table->getContentId(keys[i]);
    // A content without an ID counts as unavailable too, so its row is shown in the colour for
    // missing contents.
    const bool available = id && table->isAvailable(id);
    ControlItem* item = m_tree.addChildItem(category, nullptr, QEL_NEW SIDparam(keys[i]), name);
    if (!item) continue;
    if (!available) markMissing(item);
    onContentItemAdded(item, keys[i]);
  }
  QELbase::release(keys);
  QELbase::release(names);
}

void SelectionWindow2Tree::markMissing(ControlItem* item) {
  item->setColor(0, true, kMissingRed, 0, 0);
  item->setColor(3, true, kMissingRed, 0, 0);
}

// Gives 0 for no row, 1 for a category and 2 for a content. The user data decides: content rows
// carry a SIDparam and category rows carry none, so giving a category user data would break this
// test.
int32_t SelectionWindow2Tree::itemLevel(ControlItem* item) {
  if (!item) return 0;
  return item->getUserDataConst() ? 2 : 1;
}

ControlItem* SelectionWindow2Tree::selectedItem() { return selectedIn(m_tree); }

// Empties the tree silently, then reports the change once through selectItem. Even with a pending
// state nothing gets selected, since no row is left to match.
void SelectionWindow2Tree::clearTree() {
  suppressNotifications(true);
  m_tree.clear(true);
  suppressNotifications(false);
  selectItem(nullptr);
}

// An empty text gives null without a search, so events that name no category are dropped by the
// callers.
ControlItem* SelectionWindow2Tree::categoryItem(TLabelArg text) {
  if (TLabel(text).length() == 0) return nullptr;
  return m_tree.findItem(ControlItem::kSameParent, text, 0);
}

// The name narrows the search and the ID decides, so of two contents with the same name in a
// category the one with the wanted ID is returned. A state that lacks the name or the ID matches
// nothing.
ControlItem* SelectionWindow2Tree::childMatching(ControlItem* category, const SelectionState& state) {
  if (!category || state.name.length() == 0 || !state.getId()) return nullptr;
  ControlItem filter(1);
  filter.setText(state.name, 0);
  filter.setFlags(ControlItem::kSameParent);
  for (ControlItem* child = category->getFirstChild(&filter); child; child = child->next(&filter, 1)) {
    const QELapi::ID* id = getItemContentId(child);
    if (id && id->compare(*state.getId()) == 0) return child;
  }
  return nullptr;
}

// Selects a row, or clears the selection for null, and tells the listeners. A pending state with a
// category overrides the argument: if it names category A and content B and B is not in A, the
// selection is cleared, whatever row was passed.
void SelectionWindow2Tree::selectItem(ControlItem* item) {
  if (const SelectionState* pending = pendingState(); pending && pending->category.length() > 0) {
    ControlItem* category = categoryItem(pending->category);
    item = category;
    if (pending->name.length() > 0 && pending->getId()) item = childMatching(category, *pending);
  }
  if (item) {
    m_tree.setSelected(item, false, true);
  } else {
    m_tree.clearSelection();
  }
  // The preview is marked before the listeners are told, so a listener may call updatePreview with
  // an ID of its own; the call with null below comes last.
  setPreviewPending(true);
  notifyListeners(this, kQuerySelectionChanged);
  updatePreview(nullptr);
}

// The key stays the property of the row. Callers that need it beyond a change of the row must
// clone it, as collectEntry and renameInProject do.
QELcls::ContentKey* SelectionWindow2Tree::getItemKey(ControlItem* item) const {
  const auto* data = item ? dynamic_cast<const SIDparam*>(item->getUserDataConst()) : nullptr;
  return data ? data->key : nullptr;
}

// The ID is looked up in the table at each call and not kept in the row; it is null for a
// category, and when there is no table.
const QELapi::ID* SelectionWindow2Tree::getItemContentId(ControlItem* item) const {
  QELcls::ContentKey* key = getItemKey(item);
  return key && getSelectionTable() ? getSelectionTable()->getContentId(key) : nullptr;
}

// Reads the selection from the row's place in the tree. A category gives its own text, an empty
// name and a null ID; a content gives its parent's text, its own name and the table's ID. A row
// with a grandparent gives empty texts. Each output pointer may be null, and the ID is not cloned
// for the caller.
void SelectionWindow2Tree::getSelection(TLabel* category, TLabel* name, const QELapi::ID** id) {
  TLabel categoryText(u"");
  TLabel nameText(u"");
  const QELapi::ID* contentId = nullptr;
  if (ControlItem* item = selectedItem()) {
    categoryText = item->getText(0);
    ControlItem* parent = item->getParent(nullptr);
    if (categoryText.length() > 0 && parent) {
      nameText = item->getText(0);
      categoryText = parent->getText(0);
      if (categoryText.length() == 0 || parent->getParent(nullptr)) {
        nameText = u"";
        if (parent->getParent(nullptr)) categoryText = u"";
      }
    }
    if (nameText.length() > 0) contentId = getItemContentId(item);
  }
  if (category) *category = categoryText;
  if (name) *name = nameText;
  if (id) *id = contentId;
}

void SelectionWindow2Tree::followSelection(SelectionState* state) {
  if (!state || getClientBusyCount() > 0) return;
  // The values 1 and 1 go in as defaults for the case that no source row is selected.
  int32_t kind = 1;
  int32_t index = 1;
  PIDparam::fromItem(selectedIn(m_sources), &kind, &index);
  if (kind != state->sourceKind || index != state->projectIndex) {
    // While the source is switched the state is kept as pending, so a selectItem during
    // selectSource lands on the wanted row. It is forgotten right after, or it would go on
    // overriding later selections.
    setPendingState(state);
    selectSource(state->sourceKind, state->projectIndex, true);
    forgetPendingState();
    return;
  }
  ControlItem* target = childMatching(categoryItem(state->category), *state);
  // The comparison keeps a repeated call for the same content from notifying the listeners again.
  if (target != selectedItem()) selectItem(target);
}

// Does its work only if selectItem or a selection event has marked the preview as pending. At
// auto-select level 0 it shows level 0; otherwise a given ID counts as a content, and without one
// the selected row decides.
void SelectionWindow2Tree::updatePreview(const QELapi::ID* id) {
  if (!takePreviewPending()) return;
  int32_t level = 0;
  const QELapi::ID* shown = id;
  if (getAutoSelectLevel() != 0) {
    if (id) {
      level = 2;
    } else {
      ControlItem* item = selectedItem();
      level = itemLevel(item);
      if (level == 2) shown = getItemContentId(item);
    }
  }
  showPreview(level, shown, m_preview, m_side, m_colour);
}

// Can only give back what the constructor allowed: a tree made without editing or dragging stays
// that way even when this is called with true.
void SelectionWindow2Tree::setEditingEnabled(bool enabled) {
  if (m_editable) {
    m_tree.setEditable(enabled);
    m_tree.setDeleteKeyRemoves(enabled);
  }
  if (m_draggable) m_tree.setDragEnabled(enabled);
}

void SelectionWindow2Tree::addDropTarget(SelectionWindow2Tree* other) {
  if (other) m_tree.addDropTarget(&other->m_tree);
}

void SelectionWindow2Tree::deleteSelected() {
  if (m_tree.isEditable()) m_tree.removeSelected(true, false, false);
}

// No target is passed, so the copy goes to a category of the same name in the other window, which
// moveOrCopyInto adds.
void SelectionWindow2Tree::copySelectedTo(SelectionWindow2Tree* other) {
  if (ControlItem* item = m_tree.findItem(ControlItem::kSelected, u"", 0)) moveOrCopy(this, item, other, nullptr, false);
}

void SelectionWindow2Tree::newCategory() {
  QELcls::Project* project = m_tree.isEditable() ? getCurrentProject() : nullptr;
  if (!project) return;
  const QELapi::TextRef category(kNewCategory);
  // The raised depth lets the project's event through onClientEvent, and that event is what
  // creates the row looked up below.
  ++m_editDepth;
  project->add(nullptr, &category, nullptr);
  --m_editDepth;
  if (ControlItem* item = m_tree.findItem(0, kNewCategory, 0)) selectItem(item);
}

// Collects the IDs of the checked rows. Checked categories have no ID and are left out, so a
// checked category with three checked contents gives three. The caller owns the returned array but
// not the IDs in it; with nothing to return the result is null and the count 0.
const QELapi::ID** SelectionWindow2Tree::collectCheckedContent(int32_t* count) {
  QELbase::Vector<const QELapi::ID*> ids;
  ControlItem filter(0);
  filter.setFlags(ControlItem::kChecked);
  for (ControlItem* item = m_tree.getFirst(&filter); item; item = item->next(&filter, 1)) {
    if (const QELapi::ID* id = getItemContentId(item)) ids.push_back(id);
  }
  if (count) *count = int32_t(ids.size());
  if (ids.empty()) return nullptr;
  auto* out = static_cast<const QELapi::ID**>(QELbase::allocate(ids.size() * sizeof(const QELapi::ID*)));
  std::copy(ids.begin(), ids.end(), out);
  return out;
}

namespace {

// One content of a drop, read before the project changes the trees.
struct DroppedEntry {
  TLabel name;
  // The key names the content when it is removed from the source project, the ID when it is added
  // to the destination.
  QELbase::Owned<QELcls::ContentKey> key;
  QELbase::Owned<QELapi::ID> id;
};

// Clones the key and ID, because the row and its SIDparam may be gone by the time they are used.
// Without a source window just the name is kept, and such an entry is later not added.
void collectEntry(SelectionWindow2Tree* source, ControlItem* item, QELbase::Vector<DroppedEntry>& out) {
  DroppedEntry entry{item->getText(0), {}, {}};
  if (source) {
    if (QELcls::ContentKey* key = source->getItemKey(item)) entry.key.reset(key->clone());
    if (const QELapi::ID* id = source->getItemContentId(item)) entry.id.reset(static_cast<QELapi::ID*>(id->clone()));
  }
  out.push_back(std::move(entry));
}

}  // namespace

// Runs the transfer with the destination's edit depth raised, so that its tree builds rows from
// the project's events. It does nothing without a row, a destination or a project there.
void SelectionWindow2Tree::moveOrCopy(SelectionWindow2Tree* source, ControlItem* item,
                                      SelectionWindow2Tree* destination, ControlItem* target, bool move) {
  QELcls::Project* into = destination && item ? destination->getCurrentProject() : nullptr;
  if (!into) return;
  QELcls::Project* from = source ? source->getCurrentProject() : nullptr;
  ++destination->m_editDepth;
  moveOrCopyInto(into, from, source, item, destination, target, move);
  --destination->m_editDepth;
}

void SelectionWindow2Tree::moveOrCopyInto(QELcls::Project* into, QELcls::Project* from, SelectionWindow2Tree* source,
                                          ControlItem* item, SelectionWindow2Tree* destination, ControlItem* target,
                                          bool move) {
  TLabel category(u"");
  QELbase::Vector<DroppedEntry> entries;
  // A row with children stands for its whole category, a row without children for one content. A
  // category that is empty has no parent either, so dropping it has no effect. The level makes the
  // destination's selection follow the kind of row that was dropped.
  if (item->getChildCount() > 0) {
    category = item->getText(0);
    for (ControlItem* child = item->getFirstChild(nullptr); child; child = child->stepMatching(nullptr, 1))
      collectEntry(source, child, entries);
    destination->setAutoSelectLevel(1);
  } else {
    ControlItem* parent = item->getParent(nullptr);
    if (!parent) return;
    category = parent->getText(0);
    collectEntry(source, item, entries);
    destination->setAutoSelectLevel(2);
  }
  if (!target) {
    const QELapi::TextRef categoryText(category);
    into->add(nullptr, &categoryText, nullptr);
    // The new row comes from the event that add raises; if it has not appeared in the tree, the
    // transfer ends here.
    target = destination->m_tree.findItem(0, category, 0);
    if (!target) return;
  }
  // A drop on a content means its category: dropping on content X under category Y, or on Y
  // itself, gives Y both times.
  ControlItem* targetParent = target->getParent(nullptr);
  const TLabel targetCategory((targetParent ? targetParent : target)->getText(0));
  if (move && from && category.length() > 0) {
    const int32_t level = destination->getAutoSelectLevel();
    // At level 0 the selection does not wander from neighbour to neighbour as the old rows go. The
    // former level returns before the adding loop, whose rows are to be followed.
    destination->setAutoSelectLevel(0);
    for (const DroppedEntry& entry : entries) {
      if (entry.name.length() > 0 && entry.key) from->removeContent(entry.key.get(), 0);
    }
    destination->setAutoSelectLevel(level);
  }
  const QELapi::TextRef categoryText(targetCategory);
  for (const DroppedEntry& entry : entries) {
    if (entry.name.length() == 0 || !entry.id) continue;
    const QELapi::TextRef nameText(entry.name);
    into->add(entry.id.get(), &categoryText, &nameText);
  }
}

// A row with a key is removed as a content, one without as a category, by its text. The row must
// not be null.
void SelectionWindow2Tree::removeFromProject(ControlItem* item) {
  QELcls::Project* project = m_tree.isEditable() ? getCurrentProject() : nullptr;
  if (!project) return;
  if (QELcls::ContentKey* key = getItemKey(item)) {
    project->removeContent(key, 0);
    return;
  }
  const QELapi::TextRef category(item->getText(0));
  project->removeCategory(&category);
}

// Passes the new text to the project and ignores an empty one. Level 0 keeps the selection where
// it is during the call.
void SelectionWindow2Tree::renameInProject(ControlItem* item, const TLabel& text) {
  QELcls::Project* project = getCurrentProject();
  if (text.length() == 0 || !project) return;
  setAutoSelectLevel(0);
  const QELapi::TextRef newName(text);
  if (QELcls::ContentKey* key = getItemKey(item)) {
    // The library answers with the renamed row's own key.
    const QELbase::Owned<QELcls::ContentKey> oldKey(key->clone());
    // m_renamed is set just for the length of the call. Within it onClientEvent may give the row a
    // new SIDparam, which is why the old key is passed as a clone.
    m_renamed = item;
    project->renameContent(oldKey.get(), &newName);
    m_renamed = nullptr;
  } else {
    // Renaming a category can bring new keys for its contents; m_renamed then holds the category,
    // and renamedRow finds the child each event belongs to.
    const QELapi::TextRef oldName(item->getText(0));
    m_renamed = item;
    project->renameCategory(&oldName, &newName);
    m_renamed = nullptr;
  }
  setAutoSelectLevel(-1);
}

// Sorts events before they are reposted. During a rename, a content reported as added gets its new
// key put into the existing row and makes no second row. Other project edits are dropped at edit
// depth 0, as in a removal or rename made in the tree, and pass while moveOrCopy or newCategory
// has raised it. Events from the selection table itself are reposted.
void SelectionWindow2Tree::onClientEvent(void* source, int32_t code, void* data) {
  const bool projectEdit = code >= QELcls::kEventCategoryAdded && code <= QELcls::kEventContentRemoved &&
                           source != getSelectionTable();
  if (projectEdit && m_renamed && code == QELcls::kEventContentAdded && data) {
    const auto& event = *static_cast<const QELcls::ContentEvent*>(data);
    ControlItem* row = renamedRow(event);
    if (row && event.key) row->setUserData(QEL_NEW SIDparam(event.key->clone()));
    return;
  }
  if (projectEdit && m_editDepth == 0) return;
  repostClientEvent(source, code, data);
}

// A renamed content is its own row; for a renamed category the child with the event's name is
// taken, or null when the event has no name or no child fits. m_renamed must be set.
ControlItem* SelectionWindow2Tree::renamedRow(const QELcls::ContentEvent& event) {
  if (getItemKey(m_renamed)) return m_renamed;
  if (!event.name) return nullptr;
  const TLabel name(*event.name);
  for (ControlItem* child = m_renamed->getFirstChild(nullptr); child; child = child->stepMatching(nullptr, 1)) {
    if (child->getText(0) == TLabelArg(name)) return child;
  }
  return nullptr;
}

int32_t SelectionWindow2Tree::onEvent(QELwin::CallbackList* list, int32_t event, va_list args) {
  // Changes made by the program during an update must not be handled as the user's.
  if (getUpdateCount() > 0) return 0;
  if (list == &m_sources) {
    auto* item = va_arg(args, ControlItem*);
    if (event == QELwin::kEventItemSelected && item && item->isSelected()) syncSourceFromList(m_sources, true);
    return 0;
  }
  if (list != &m_tree) return 0;
  switch (event) {
    case QELwin::kEventItemRemoveQuery: {
      auto* item = va_arg(args, ControlItem*);
      if (!item) return 0;
      // The selection moves off the row before it is removed: to the next sibling, else the
      // previous one, else the parent. With A, B and C, removing B selects C, removing C selects
      // B, and removing the last remaining one selects the category.
      ControlItem* next = item->stepMatching(nullptr, 1);
      if (!next) next = item->stepMatching(nullptr, -1);
      if (!next) next = item->getParent(nullptr);
      selectItem(next);
      holdClientEvents(true);
      removeFromProject(item);
      holdClientEvents(false);
      return 0;
    }
    case QELwin::kEventItemTextQuery: {
      auto* item = va_arg(args, ControlItem*);
      const auto* text = va_arg(args, const TLabel*);
      if (!item || !text) return 0;
      holdClientEvents(true);
      renameInProject(item, *text);
      holdClientEvents(false);
      return 0;
    }
    case QELwin::kEventItemSelected: {
      auto* item = va_arg(args, ControlItem*);
      // A row that has just lost the selection is ignored; the newly selected one does the
      // reporting.
      if (!item || !item->isSelected()) return 0;
      setPreviewPending(true);
      notifyListeners(this, kQuerySelectionChanged, item);
      updatePreview(nullptr);
      return 0;
    }
    case QELwin::kEventItemDropped: {
      auto* sourceTree = va_arg(args, QELwin::ControlTreeView*);
      auto* dragged = va_arg(args, ControlItem*);
      auto* targetTree = va_arg(args, QELwin::ControlTreeView*);
      auto* target = va_arg(args, ControlItem*);
      auto* from = sourceTree ? dynamic_cast<SelectionWindow2Tree*>(sourceTree->getOwner()) : nullptr;
      auto* to = targetTree ? dynamic_cast<SelectionWindow2Tree*>(targetTree->getOwner()) : nullptr;
      // A drop within one window moves the content, a drop between two windows copies it. If the
      // target tree belongs to another kind of window, `to` is null and moveOrCopy does nothing.
      moveOrCopy(from, dragged, to, target, from && from == to);
      return 0;
    }
    default:
      return 0;
  }
}

// Source events are dealt with first. For the rest the code decides how the payload is read: as a
// text for categories, as a CallbackContEntry for contents, so a new code must go with the right
// type. A null payload is ignored.
void SelectionWindow2Tree::onClientMessage(int32_t code, LPARAM payload) {
  if (handleSourceMessage(m_sources, code, payload)) return;
  switch (code) {
    case QELcls::kEventCategoriesCleared:
      clearTree();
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

void SelectionWindow2Tree::categoryEvent(int32_t code, const TLabel& text) {
  const int32_t level = getAutoSelectLevel();
  const bool follow = level == -1 || level == 1;
  if (code == QELcls::kEventCategoryAdded) {
    ControlItem* item = m_tree.addItem(nullptr, text);
    if (!item) return;
    item->setHasChildren(true);
    if (follow) selectItem(item);
    return;
  }
  ControlItem* item = categoryItem(text);
  if (!item) return;
  if (code == QELcls::kEventCategoryChanged) {
    m_tree.setItemText(item, false, 0, text);
    return;
  }
  ControlItem* selected = selectedItem();
  // A selection on the category or one of its contents has to leave before the rows go. When
  // following, it moves to the next category, else the previous one, else to nothing; otherwise it
  // is just cleared.
  if (selected && (selected == item || selected->getParent(nullptr) == item)) {
    if (follow) {
      ControlItem* next = item->nextMatchingFlags(ControlItem::kSameParent, 1);
      if (!next) next = item->nextMatchingFlags(ControlItem::kSameParent, -1);
      selectItem(next);
    } else {
      m_tree.clearSelection();
    }
  }
  m_tree.removeItem(item, true, false, false);
}

void SelectionWindow2Tree::contentEvent(int32_t code, const CallbackContEntry& entry) {
  ControlItem* category = categoryItem(entry.category);
  if (!category) return;
  const int32_t level = getAutoSelectLevel();
  const bool follow = level == -1 || level == 2;
  QELcls::SelectionTable* table = getSelectionTable();
  if (code == QELcls::kEventContentAdded) {
    if (entry.name.length() == 0) return;
    // The row gets a clone of the key, since the one in the entry stays with the entry.
    ControlItem* item =
        m_tree.addChildItem(category, nullptr, QEL_NEW SIDparam(entry.key ? entry.key->clone() : nullptr), entry.name);
    if (!item) return;
    if (!entry.id || !table || !table->isAvailable(entry.id)) markMissing(item);
    if (follow) selectItem(item);
    notifyListeners(this, kQueryContentAdded, &entry.category, entry.key, &entry.name, entry.id);
    return;
  }
  // The removed row is found by comparing keys and not names, as two contents of a category may
  // share a name. The probe holds its own clone, so destroying it leaves the entry's key alone.
  const SIDparam probe(entry.key ? entry.key->clone() : nullptr);
  ControlItem* child = nullptr;
  for (ControlItem* it = category->getFirstChild(nullptr); it && !child; it = it->stepMatching(nullptr, 1)) {
    if (it->getUserDataConst() && probe.compare(it->getUserDataConst()) == 0) child = it;
  }
  if (!child) return;
  // Without following, the selection is cleared whichever row it is on; with it, the selection
  // moves only if the removed row had it, to the next row, the previous one or the category.
  if (!follow) {
    m_tree.clearSelection();
  } else if (child->isSelected()) {
    ControlItem* next = child->stepMatching(nullptr, 1);
    if (!next) next = child->stepMatching(nullptr, -1);
    selectItem(next ? next : category);
  }
  m_tree.removeItem(child, true, false, false);
  // The listeners are told once the row is gone, so a query they make here no longer finds it.
  notifyListeners(this, kQueryContentRemoved, &entry.category, entry.key, &entry.name, entry.id);
}

}  // namespace QELdialogs
