/*
 * Holds one merged set of controls for several sources and tells which of them every source has.
 * Controls arrive from parameter lists, descriptions, another container or a stored stream. Each
 * such path counts one source and then goes through Control::registerIn, while registerControl
 * either raises the count of a matching entry or makes a new one. Entries and their controls are
 * owned through m_entries; the ordered list and the key, identity and id indexes only point at
 * them, so an entry must leave all of these before it is freed. Change brackets opened by controls
 * end as calls on the owner and the client.
 */
#include "controls/ControlContainer.h"

#include <algorithm>
#include <mutex>
#include <ostream>

#include "base/BinaryIO.h"
#include "base/Types.h"
#include "controls/Control.h"
#include "controls/StoredForm.h"
#include "paramtree/HashedParamList.h"
#include "paramtree/ParamList.h"

namespace {

// A stored control is at least its type code: a spin button stores no body.
constexpr uint32_t kMinControlBytes = 4;

using Registry = QELbase::Hashtable<QELbase::IdString, uint32_t>;

// The identity registry. Numbers start at 1 and the counter is never reset,
// so a number stays the same for the whole run.
struct IdentityRegistry {
  // Held around each use of table and next, because the registry is shared by the whole process
  // while a container itself locks nothing.
  std::mutex lock;
  Registry* table = nullptr;
  // Starting at 1 keeps 0 free to mean an identity that was not computed.
  uint32_t next = 1;
};

// A function-local static is built on first use, so a call made during the start-up of other
// static objects still finds it ready.
IdentityRegistry& identityRegistry() {
  static IdentityRegistry registry;
  return registry;
}

// The caller must hold the registry's lock. A second call does nothing, so start-up and the first
// identityNumber may come in either order.
void makeRegistry(IdentityRegistry& registry) {
  if (!registry.table) {
    registry.table =
        QEL_NEW Registry(ControlContainer::kRegistryBuckets, &QELbase::hashId, &QELbase::equalIds);
  }
}

// Adapts sameKey to the pointer form the key index calls. Labels equal here must also hash alike,
// or a lookup would search the wrong bucket.
bool equalKeys(const TLabel* probe, const TLabel* stored) {
  return ControlContainer::sameKey(*probe, *stored);
}

// The integer tables keep pointers to their keys and free them on erase, so each key needs a heap
// cell of its own. A local variable serves only for probing.
int32_t* newId(uint32_t id) { return QELbase::newCell<int32_t>(__FILE_NAME__, __LINE__, int32_t(id)); }

// Tables whose values belong to someone else: their keys go, the values stay.
template <class Table>
void dropTable(Table*& table) {
  if (!table) return;
  table->clear(true, false);
  delete table;
  // Null marks the table as not made, which is what the lazy creation in registerId and makeEntry
  // tests for.
  table = nullptr;
}

}  // namespace

ControlContainer::ControlContainer() : m_keys(kIndexBuckets, &QELbase::hashLabel<TLabel>, &equalKeys) {}

// Delegating to the default constructor first means the object counts as constructed: if assign
// throws, the destructor still runs and frees the controls copied so far.
ControlContainer::ControlContainer(const ControlContainer& other) : ControlContainer() { assign(other); }

ControlContainer::~ControlContainer() { clear(); }

void ControlContainer::destroy(uint32_t flags) { QELbase::destroyObject(this, flags); }

const TLabel& ControlContainer::typeName() const {
  static const TLabel name(QELapi::kNarrow, const_cast<char*>("ControlContainer"), 0, false);
  return name;
}

QELapi::Param* ControlContainer::clone() const { return QEL_COPY(*this); }

bool ControlContainer::readText(QELapi::Creator&) { return true; }

void ControlContainer::writeText(std::ostream& out, int32_t, QELapi::PrintOptions*) const {
  QELbase::noThrow(false, [&] {
    out << typeName();
    return true;
  });
}

// Equal texts have one length, which is the cheaper test.
bool ControlContainer::sameKey(const TLabel& probe, const TLabel& key) {
  return probe.length() == key.length() && QELbase::equalLabels(&probe, &key);
}

// Identity registry.

void ControlContainer::initIdentityRegistry(bool start) {
  IdentityRegistry& registry = identityRegistry();
  const std::lock_guard<std::mutex> guard(registry.lock);
  if (start) return makeRegistry(registry);
  // Only the table goes. The counter carries on after the last number given, so a table made later
  // does not hand an old number to a different identity.
  delete registry.table;
  registry.table = nullptr;
}

// Looks the identity up and gives it the next number if it is new. Three calls with identities A,
// B, A return 1, 2, 1 in a fresh registry.
uint32_t ControlContainer::identityNumber(const QELbase::IdString& identity) {
  IdentityRegistry& registry = identityRegistry();
  const std::lock_guard<std::mutex> guard(registry.lock);
  makeRegistry(registry);
  if (const uint32_t* number = registry.table->get(&identity)) return *number;
  QELbase::Owned<QELbase::IdString> key(QEL_NEW QELbase::IdString(identity));
  uint32_t* number = QELbase::newCell<uint32_t>(__FILE_NAME__, __LINE__, registry.next);
  // The table takes over key and cell only when the insert succeeds. Until then both are freed
  // here, and the counter has not moved, so a failed call uses up no number.
  try {
    registry.table->insert(key.get(), number);
  } catch (...) {
    QELbase::Deallocator<uint32_t>::free(number);
    throw;
  }
  key.release();
  return registry.next++;
}

// Filling and clearing.

void ControlContainer::assign(const ControlContainer& other) {
  // Without this test, clear would empty the very container that is about to be copied.
  if (&other == this) return;
  clear();
  // The copy counts as one source however many the other had: clear sets the count to 0 and
  // addFrom raises it to 1. Client, owner and attached dialogs are not copied.
  addFrom(other, true);
}

void ControlContainer::dropIndexes() {
  dropTable(m_ids);
  dropTable(m_identities);
}

void ControlContainer::clear() {
  // Dialogs keep bare pointers to the controls, so they must forget them before the controls are
  // deleted below. They stay attached and can be bound again.
  for (QELcontrols::AttachedDialog* dialog : m_dialogs) dialog->dropControls();
  dropIndexes();
  m_ordered.clear();
  // Walked without allocating: clear also runs in the destructor.
  for (Entry* entry : m_entries) {
    // This list reaches children as well as top-level controls, so each control is deleted exactly
    // once, here.
    QELbase::destroy(entry->control);
    QELbase::Deallocator<Entry>::free(entry);
  }
  m_entries.clear();
  // Frees the keys and their KeyList values. The entries those lists point at are already gone and
  // are not touched.
  m_keys.clear(true, true);
  m_sources = 0;
}

void ControlContainer::addFrom(const ControlContainer& other, bool add) {
  // The source count changes even when the other container is empty. With one source present,
  // adding a second makes the count 2, and an entry the second lacks keeps count 1 and stops being
  // shared.
  m_sources += add ? 1 : -1;
  // The other's entries may change while this one is filled when both are
  // the same container; a copy of the list is walked.
  const QELbase::Vector<Entry*> entries = other.m_ordered;
  for (Entry* entry : entries) {
    bool shared = false;
    // Adoption is off, so registering clones a control that has no match and the other container
    // keeps its own.
    entry->control->registerIn(this, nullptr, add, false, &shared);
  }
}

void ControlContainer::addFromParamList(QELapi::ParamList& list, bool add) {
  // All controls are read before anything is registered, so an exception while reading leaves this
  // container and its source count as they were.
  OwnedControls controls = controlsOf(list);
  addControls(controls, add);
}

void ControlContainer::addFromDescriptions(QELapi::ParamList& list, bool add) {
  OwnedControls controls = describedControls(list);
  addControls(controls, add);
}

// Collects the list's members that are controls, in the order getNames gives, and hands their
// ownership to the caller.
ControlContainer::OwnedControls ControlContainer::controlsOf(QELapi::ParamList& list) {
  OwnedControls controls;
  const TLabel** names = nullptr;
  const int32_t count = list.getNames(&names);
  for (int32_t i = 0; i < count; ++i) {
    QELbase::Owned<QELapi::Param> child(
        list.getParam(QELapi::TextRef(), static_cast<const QELapi::TString*>(names[i])));
    Control* control = Control::fromParam(child.get());
    // A member that is not a control is still owned by child and is deleted as the loop moves on.
    if (!control) continue;
    child.release();
    controls.push_back(QELbase::Owned<Control>(control));
  }
  QELbase::release(names);
  return controls;
}

// Builds controls from nested lists: each member that is itself a list names a class under "type",
// and an object of that class is created and filled from the same list. Members that fail any step
// are skipped without an error.
ControlContainer::OwnedControls ControlContainer::describedControls(QELapi::ParamList& list) {
  OwnedControls controls;
  const TLabel** names = nullptr;
  const int32_t count = list.getNames(&names);
  const TLabel typeKey("type");
  for (int32_t i = 0; i < count; ++i) {
    QELapi::ParamList* description =
        ParamList::asList(list.getParamRef(QELapi::TextRef(), static_cast<const QELapi::TString*>(names[i])));
    if (!description) continue;
    const QELapi::Param* type =
        description->getParamRef(QELapi::TextRef(), static_cast<const QELapi::TString*>(&typeKey));
    // The cast to TLabel below is valid only for this type code.
    if (!type || type->typeCode() != TLabel::kTypeCode) continue;
    QELbase::Owned<QELapi::Param> made(
        QELbase::Types::createByName(TLabelArg(*static_cast<const TLabel*>(type))));
    Control* control = Control::fromParam(made.get());
    if (!control) continue;
    // The control's key is the description's name in the outer list, not something inside the
    // description.
    control->setKey(TLabelArg(*names[i]));
    // On failure the half-filled control is still owned by made and goes with it.
    if (!control->readParamList(*description)) continue;
    made.release();
    controls.push_back(QELbase::Owned<Control>(control));
  }
  QELbase::release(names);
  return controls;
}

void ControlContainer::addControls(OwnedControls& controls, bool add) {
  m_sources += add ? 1 : -1;
  for (QELbase::Owned<Control>& control : controls) {
    bool shared = false;
    // Ownership leaves the list before the call because registerIn is told to adopt the control.
    control.release()->registerIn(this, nullptr, add, true, &shared);
  }
}

// The matching rule.

ControlContainer::Entry* ControlContainer::makeEntry(Control* control, Control* parent, bool adopt,
                                                     KeyList& list) {
  QELbase::Owned<Control> held(adopt ? nullptr : control->cloneControl());
  if (!adopt && !held) throw std::bad_alloc();
  Control* kept = adopt ? control : held.get();
  // Reserving here lets the push_back calls at the end run without allocating, so the lists cannot
  // end up disagreeing about the entry.
  QELcontrols::reserveOneMore(list.entries);
  QELcontrols::reserveOneMore(m_entries);
  if (!parent) QELcontrols::reserveOneMore(m_ordered);
  Entry* entry = QELbase::newCell<Entry>(__FILE_NAME__, __LINE__, Entry{kept, 0, parent == nullptr});
  try {
    // While every key has one entry, the key alone finds it. The first key to get a second entry
    // triggers the index, which must then take in all earlier entries too, whatever their key.
    if (!m_identities && !list.entries.empty()) {
      m_identities = QEL_NEW IdentityIndex(kIndexBuckets, &QELbase::hashInteger, &QELbase::equalIntegers);
      for (Entry* earlier : m_entries) indexIdentity(earlier);
    }
    if (m_identities) indexIdentity(entry);
  } catch (...) {
    QELbase::Deallocator<Entry>::free(entry);
    throw;
  }
  held.release();
  // Set only once nothing can fail any more, so a control that was refused does not point at this
  // container.
  kept->setContainer(this);
  list.entries.push_back(entry);
  m_entries.push_back(entry);
  if (!parent) m_ordered.push_back(entry);
  return entry;
}

// Takes the entry out of every list and index before deleting its control. The KeyList stays under
// its key even when empty; lookups treat it as no entry, and a later control of that key reuses
// it.
void ControlContainer::removeEntry(Entry* entry, KeyList& list) {
  std::erase(list.entries, entry);
  std::erase(m_entries, entry);
  if (entry->ordered) std::erase(m_ordered, entry);
  const auto identity = int32_t(entry->control->identity());
  // The number is erased only if it leads to this very entry; a different entry indexed under it
  // must stay findable.
  if (m_identities && m_identities->get(&identity) == entry) m_identities->erase(&identity, true, false);
  if (m_ids) {
    // Every id the control took leaves the index, so findById never hands
    // out a deleted control.
    int32_t count = 0;
    IdIndex::Entry** ids = m_ids->getEntries(&count);
    // The ids are copied out first, because erasing frees the table entries that the array points
    // at.
    QELbase::Vector<int32_t> gone;
    for (int32_t i = 0; i < count; ++i) {
      if (ids[i]->value == entry->control) gone.push_back(*ids[i]->key);
    }
    QELbase::release(ids);
    for (int32_t id : gone) m_ids->erase(&id, true, false);
  }
  QELbase::destroy(entry->control);
  QELbase::Deallocator<Entry>::free(entry);
}

// An uncomputed identity (0) names no one entry: such entries are found
// through their key only.
void ControlContainer::indexIdentity(Entry* entry) {
  const auto identity = int32_t(entry->control->identity());
  if (identity == 0) return;
  int32_t* id = newId(uint32_t(identity));
  try {
    m_identities->insert(id, entry);
  } catch (...) {
    QELbase::Deallocator<int32_t>::free(id);
    throw;
  }
}

// A key's entries are told apart by identity. A computed identity's number
// names one entry of one key (the key is part of its bytes), which the
// index finds; anything else is searched among the key's own entries.
ControlContainer::Entry* ControlContainer::findIdentity(const KeyList& list, uint32_t identity) const {
  // A lone entry must match too: a control with the same key but another identity is a different
  // control. Two uncomputed identities, both 0, do match here.
  if (list.entries.size() == 1) {
    Entry* only = list.entries.front();
    return only->control->identity() == identity ? only : nullptr;
  }
  if (m_identities && identity != 0) {
    const auto number = int32_t(identity);
    Entry* hit = m_identities->get(&number);
    // The index spans all keys, so a hit counts only if it belongs to this key's list.
    if (hit && std::ranges::find(list.entries, hit) != list.entries.end()) return hit;
  }
  for (Entry* entry : list.entries) {
    if (entry->control->identity() == identity) return entry;
  }
  return nullptr;
}

Control* ControlContainer::registerControl(Control* control, Control* parent, bool add, bool adopt,
                                           bool* shared) {
  *shared = false;
  // Must come before the lookup, which compares the number this call computes. The parent takes
  // part in it.
  control->computeIdentity(parent);
  const TLabel& key = control->keyLabel();
  KeyList* list = m_keys.get(&key);
  Entry* entry = list ? findIdentity(*list, control->identity()) : nullptr;
  *shared = entry != nullptr;
  if (!entry) {
    // Removing a control that has no match changes nothing here.
    if (!add) return nullptr;
    if (!list) {
      QELbase::Owned<TLabel> copy(QEL_NEW TLabel(key));
      KeyList* made = QELbase::newCell<KeyList>(__FILE_NAME__, __LINE__);
      try {
        // The index owns the copied label and the list once insert returns; before that, a failure
        // frees both.
        m_keys.insert(copy.get(), made);
      } catch (...) {
        QELbase::Deallocator<KeyList>::free(made);
        throw;
      }
      copy.release();
      list = made;
    }
    entry = makeEntry(control, parent, adopt, *list);
  }
  if (add) {
    if (*shared) {
      // Merging only restricts: one hidden source hides the entry, and a later visible one does
      // not show it again. The same holds for enabled.
      if (!control->isVisible()) entry->control->setVisible(false);
      if (!control->isEnabled()) entry->control->setEnabled(false);
    }
    ++entry->count;
    return entry->control;
  }
  // An entry held by three sources survives two removals, with counts 2 and 1, and is deleted at
  // the third.
  if (--entry->count > 0) return nullptr;
  removeEntry(entry, *m_keys.get(&key));
  return nullptr;
}

const ControlContainer::Entry* ControlContainer::entryOf(const Control* control) const {
  const KeyList* list = m_keys.get(&control->keyLabel());
  if (!list) return nullptr;
  // Compares pointers, not identities: a control that merely matches an entry but is not the one
  // held gives null.
  for (const Entry* entry : list->entries) {
    if (entry->control == control) return entry;
  }
  return nullptr;
}

// Lookups.

Control* ControlContainer::findByKey(TLabelArg key) const {
  const KeyList* list = m_keys.get(&static_cast<const TLabel&>(key));
  return list && list->entries.size() == 1 ? list->entries.front()->control : nullptr;
}

Control* ControlContainer::findByHostKey(const QELapi::TString* key) const {
  return key ? findByKey(TLabelArg(*key)) : nullptr;
}

namespace {

Control** arrayOf(const QELbase::Vector<Control*>& controls, int32_t* count) {
  *count = int32_t(controls.size());
  if (controls.empty()) return nullptr;
  // Allocated with QELbase::allocate so that callers can free the array with QELbase::release. The
  // controls in it remain the container's.
  auto* out =
      static_cast<Control**>(QELbase::allocate(controls.size() * sizeof(Control*), __FILE_NAME__, __LINE__));
  std::copy(controls.begin(), controls.end(), out);
  return out;
}

}  // namespace

Control** ControlContainer::allControls(int32_t* count) const {
  ControlList controls;
  for (Entry* entry : m_ordered) entry->control->collectControls(controls);
  return arrayOf(controls, count);
}

Control** ControlContainer::sharedControls(int32_t* count) const {
  ControlList controls;
  for (Entry* entry : m_ordered) {
    if (isEntryShared(*entry)) controls.push_back(entry->control);
  }
  return arrayOf(controls, count);
}

// With three sources, an entry counted 3 is shared and one counted 2 is not.
bool ControlContainer::isEntryShared(const Entry& entry) const { return int32_t(entry.count) == m_sources; }

bool ControlContainer::isShared(const Control* control) const {
  const KeyList* list = m_keys.get(&control->keyLabel());
  // A second entry under the key makes the answer false even if this control's own count equals
  // the source count.
  if (!list || list->entries.size() != 1 || list->entries.front()->control != control) return false;
  return isEntryShared(*list->entries.front());
}

const TLabel** ControlContainer::getNonUniqueNames(int32_t* count) const {
  int32_t n = 0;
  KeyIndex::Entry** entries = m_keys.getEntries(&n);
  QELbase::Vector<const TLabel*> keys;
  for (int32_t i = 0; i < n; ++i) {
    // The strings belong to the key index, which drops keys only in clear, so the caller must not
    // use them after that.
    if (entries[i]->value->entries.size() > 1) keys.push_back(entries[i]->key);
  }
  QELbase::release(entries);
  *count = int32_t(keys.size());
  if (keys.empty()) return nullptr;
  auto* out =
      static_cast<const TLabel**>(QELbase::allocate(keys.size() * sizeof(TLabel*), __FILE_NAME__, __LINE__));
  std::copy(keys.begin(), keys.end(), out);
  return out;
}

void ControlContainer::registerId(uint32_t id, Control* control) {
  if (!m_ids) m_ids = QEL_NEW IdIndex(kIndexBuckets, &QELbase::hashInteger, &QELbase::equalIntegers);
  const auto key = int32_t(id);
  int32_t* cell = newId(id);
  // An id moves to the latest control that registers it. The old pair is erased with its key but
  // without its control, which the container still owns.
  m_ids->erase(&key, true, false);
  try {
    m_ids->insert(cell, control);
  } catch (...) {
    QELbase::Deallocator<int32_t>::free(cell);
    throw;
  }
}

Control* ControlContainer::findById(uint32_t id) const {
  const auto key = int32_t(id);
  return m_ids ? m_ids->get(&key) : nullptr;
}

void ControlContainer::attachDialog(bool add, QELcontrols::AttachedDialog* dialog) {
  // Removing first keeps a dialog from being listed twice when it attaches again, and makes
  // detaching an unknown dialog harmless.
  std::erase(m_dialogs, dialog);
  if (add) m_dialogs.push_back(dialog);
}

// Change brackets.

void ControlContainer::changeBracket(Control* control, bool begin, uint32_t kind, va_list extra) {
  // While a bracket of one kind is open, begins and ends of other kinds are ignored.
  if (m_openKind != 0 && m_openKind != kind) return;
  if (begin) {
    m_openKind = kind;
    if (kind == kChangeValue) ++m_valueDepth;
    return;
  }
  // A mass-edit client takes the change instead of the owner and the usual client notification, so
  // the value depth is lowered here rather than in endValueChange.
  if (QELcontrols::MassEditClient* massEdit = QELcontrols::massEditClientFor(m_client)) {
    massEdit->applyControlChange(control, 0, kind, extra);
    if (kind == kChangeValue) --m_valueDepth;
  } else if (kind == kChangeValue) {
    endValueChange(control);
  }
  m_openKind = 0;
}

// Brackets opened for A and then B, closed B first: B's close leaves depth 1 and only stores its
// key, and A's close brings it to 0 and reports B, A in one call.
void ControlContainer::endValueChange(Control* control) {
  if (m_owner) m_owner->controlChanged(control);
  m_changed.push_back(TLabel(control->keyLabel()));
  if (--m_valueDepth > 0) return;
  m_valueDepth = 0;
  QELbase::Vector<TLabel> changed;
  // Emptied before the client is called, so a change the client makes in reply starts a new list.
  // The pointers passed on point into this local copy and last only for the call.
  changed.swap(m_changed);
  if (!m_client || m_notificationLevel < 1) return;
  QELbase::Vector<const QELapi::TString*> keys;
  for (const TLabel& key : changed) {
    if (key.data()) keys.push_back(&key);
  }
  m_client->parametersChanged(false, keys.data(), int32_t(keys.size()));
}

// Binary form.

int32_t ControlContainer::size() const {
  // Four bytes for the count, then four for each type code plus the body: bodies of 10 and 0 bytes
  // give 4 + 14 + 4 = 22. The sum is 64 bits wide so that it can be tested against the limit
  // before narrowing.
  int64_t total = 4;
  for (const Entry* entry : m_ordered) {
    const int32_t r = entry->control->size();
    if (r < 0) return r;
    total += 4 + r;
  }
  return total > QELbase::kMaxStreamOffset ? kStreamBeyondLimit : int32_t(total);
}

int32_t ControlContainer::toStream(std::ostream& out, int32_t offset) const {
  return QELbase::noThrow(int32_t(kStreamOther), [&]() -> int32_t {
    int64_t at = offset;
    int32_t r = QELcontrols::writeU32(out, &at, uint32_t(m_ordered.size()));
    // Only parentless entries are written, matching the count above and the sum in size. The first
    // negative result stops the loop and is returned.
    for (size_t i = 0; r >= 0 && i < m_ordered.size(); ++i) {
      if ((r = QELcontrols::writeU32(out, &at, m_ordered[i]->control->typeCode())) >= 0) {
        r = QELcontrols::writeBody(out, &at, *m_ordered[i]->control);
      }
    }
    return r < 0 ? r : int32_t(at - offset);
  });
}

int32_t ControlContainer::readOlderList(std::istream& in, int32_t offset) {
  HashedParamList list;
  const int32_t r = list.fromStream(in, offset, kOlderListCode);
  if (r >= 0) addFromParamList(list, true);
  return r;
}

// Reads one type code and body. The control is registered only after its body was read in full; on
// any earlier failure the object is deleted here.
int32_t ControlContainer::readControl(std::istream& in, QELbase::Span& span) {
  uint32_t code = 0;
  QELapi::Param* made = nullptr;
  int32_t r = QELcontrols::readCodeAndCreate(span, &code, &made);
  if (r < 0) return r;
  QELbase::Owned<QELapi::Param> object(made);
  Control* control = Control::fromParam(made);
  if (!control) return kStreamNoClass;
  if ((r = QELcontrols::readBody(in, span, *control, code)) < 0) return r;
  object.release();
  bool shared = false;
  control->registerIn(this, nullptr, true, true, &shared);
  return r;
}

int32_t ControlContainer::fromStream(std::istream& in, int32_t offset, uint32_t typeCode) {
  return QELbase::noThrow(int32_t(kStreamOther), [&]() -> int32_t {
    // Runs before any check, so even a refused read leaves the container empty.
    clear();
    const ParamList::ReadLevel level;
    if (!level.allowed()) return kStreamInvalid;
    // Must return before the source is counted below, because addFromParamList counts it itself.
    if (typeCode == kOlderListCode) return readOlderList(in, offset);
    ++m_sources;
    QELbase::Span span;
    int32_t r = QELcontrols::spanAt(in, offset, &span);
    if (r < 0) return r;
    int32_t count = 0;
    if ((r = span.read(count)) < 0) return r;
    // An empty list consumed just its 4-byte count.
    if (count < 1) return 4;
    // Rejects an impossible count before the loop: 1000 controls need at least 4000 more bytes.
    if (span.need(uint64_t(count), kMinControlBytes) < 0) return kStreamBeyondLimit;
    for (int32_t i = 0; i < count; ++i) {
      if ((r = readControl(in, span)) < 0) return r;
    }
    return int32_t(span.position() - offset);
  });
}
