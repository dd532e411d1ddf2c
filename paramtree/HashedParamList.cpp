#include "paramtree/HashedParamList.h"

#include "paramtree/ParamListCache.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <iostream>
#include <limits>
#include <memory>
#include <new>
#include <string_view>
#include <type_traits>

#include "base/BinaryIO.h"
#include "base/TransientStream.h"
#include "base/Types.h"
#include "qel/PrimP.h"

using QELbase::Owned;

std::atomic<bool> HashedParamList::s_writeTrace{false};

namespace {

using QELbase::kMaxStreamOffset;
// The least an entry of the plain form takes: its name length and type code.
constexpr int64_t kMinEntryBytes = 8;

// Safe when lists are made on several threads at once: no two entries of
// the process share a number.
std::atomic<uint32_t> g_nextNumber{1};

// A table grows by doubling once it holds this many entries per bucket.
constexpr int32_t kEntriesPerBucket = 4;

// The string hash, with its bits mixed: its low bits come only from the
// characters at every fourth position, so names that differ elsewhere
// ("value1", "value2") would all share one bucket. Equal texts in either
// encoding still hash alike. No view of a list depends on bucket order.
uint32_t keyHash(const TLabel* key) {
  uint32_t h = key->hash();
  h ^= h >> 16;
  h *= 0x85EBCA6Bu;
  h ^= h >> 13;
  h *= 0xC2B2AE35u;
  h ^= h >> 16;
  return h;
}

template <class A, class B>
bool sameUnits(const A* a, const B* b) {
  for (;; ++a, ++b) {
    if (uint32_t(std::make_unsigned_t<A>(*a)) != uint32_t(std::make_unsigned_t<B>(*b))) return false;
    if (*a == 0) return true;
  }
}

// Exact, case-sensitive equality of the whole texts across encodings, as the
// string's own comparison gives it, without building argument views.
bool equalKeys(const TLabel* probe, const TLabel* stored) {
  const void* a = probe->data();
  const void* b = stored->data();
  if (!a || !b) return a == b;
  const bool wideA = probe->encoding() == QELapi::kWide;
  const bool wideB = stored->encoding() == QELapi::kWide;
  if (wideA && wideB) return sameUnits(static_cast<const char16_t*>(a), static_cast<const char16_t*>(b));
  if (wideA) return sameUnits(static_cast<const char16_t*>(a), static_cast<const char*>(b));
  if (wideB) return sameUnits(static_cast<const char*>(a), static_cast<const char16_t*>(b));
  return sameUnits(static_cast<const char*>(a), static_cast<const char*>(b));
}

// The stored text's units begin with the prefix's, up to the prefix's end.
template <class A, class B>
bool startsWithUnits(const A* stored, const B* prefix) {
  for (; *prefix != 0; ++stored, ++prefix) {
    if (uint32_t(std::make_unsigned_t<A>(*stored)) != uint32_t(std::make_unsigned_t<B>(*prefix))) return false;
  }
  return true;
}

bool startsWithKey(const TLabel& stored, const TLabel& prefix) {
  const void* a = stored.data();
  const void* b = prefix.data();
  if (!a || !b) return !b;
  const bool wideA = stored.encoding() == QELapi::kWide;
  const bool wideB = prefix.encoding() == QELapi::kWide;
  if (wideA && wideB) return startsWithUnits(static_cast<const char16_t*>(a), static_cast<const char16_t*>(b));
  if (wideA) return startsWithUnits(static_cast<const char16_t*>(a), static_cast<const char*>(b));
  if (wideB) return startsWithUnits(static_cast<const char*>(a), static_cast<const char16_t*>(b));
  return startsWithUnits(static_cast<const char*>(a), static_cast<const char*>(b));
}

struct ReleaseArray {
  void operator()(void* block) const noexcept { QELbase::release(block); }
};

template <class T>
using HookArray = std::unique_ptr<T[], ReleaseArray>;

const QELapi::TString* asArg(const TLabel& text) { return &text; }

using Entry = HashedParamList::Entry;

// A new entry whose key equals the name. An 8-bit name is copied as it is,
// without the formatting engine that a general assignment runs, behind the
// entry in its own block; the table frees the entry, and the text with it.
Entry* newEntry(const TLabel& name, QELapi::Param* param, uint32_t number) {
  const bool narrow = name.encoding() == QELapi::kNarrow && name.data();
  const size_t length = narrow ? std::strlen(static_cast<const char*>(name.data())) : 0;
  void* block = QELbase::allocate(sizeof(Entry) + (narrow ? length + 1 : 0), __FILE_NAME__, __LINE__);
  auto* entry = new (block) Entry(number, param);
  if (narrow) {
    char* text = static_cast<char*>(block) + sizeof(Entry);
    std::memcpy(text, name.data(), length + 1);
    entry->key.viewNarrow(text);
    return entry;
  }
  try {
    entry->key = name;
  } catch (...) {
    entry->param = nullptr;
    QELbase::Deallocator<Entry>::free(entry);
    throw;
  }
  return entry;
}

}  // namespace

// The root path views a constant until a path is set: lists are made by the
// thousand when a tree is copied.
HashedParamList::HashedParamList()
    : ParamList(Kind::kHashed),
      m_path(QELapi::kNarrow, const_cast<char*>("/"), 0, false),
      m_table(kBuckets, &keyHash, &equalKeys) {}

HashedParamList::HashedParamList(const HashedParamList& other) : HashedParamList() { copyFrom(other); }

HashedParamList::~HashedParamList() { clear(); }

void HashedParamList::destroy(uint32_t flags) { QELbase::destroyObject(this, flags); }

const TLabel& HashedParamList::typeName() const {
  static const TLabel name(QELapi::kNarrow, const_cast<char*>("HashedParamList"), 0, false);
  return name;
}

QELapi::Param* HashedParamList::clone() const { return QEL_COPY(*this); }

uint32_t HashedParamList::nextNumber() { return g_nextNumber.fetch_add(1, std::memory_order_relaxed); }

HashedParamList* HashedParamList::fromApi(const QELapi::Param* param) {
  ParamList* list = ParamList::fromApi(param);
  return list && list->isHashed() ? static_cast<HashedParamList*>(list) : nullptr;
}

// Queries.

QELapi::Param* HashedParamList::query(const TLabel& path, Query kind, bool* found) const {
  const PathParts parts(path);
  if (!parts.valid()) return nullptr;
  Entry* entry = find(parts.first());
  if (!parts.split()) {
    *found = entry != nullptr;
    if (!entry) return nullptr;
    return kind == Query::kCopy ? entry->param->clone() : entry->param;
  }
  if (!entry) return nullptr;
  if (kind == Query::kLocalRef) {
    const HashedParamList* sublist = fromApi(entry->param);
    return sublist ? sublist->query(parts.rest(), kind, found) : nullptr;
  }
  QELapi::ParamList* sublist = asList(entry->param);
  if (!sublist) return nullptr;
  const QELapi::TextRef literal;
  switch (kind) {
    case Query::kExists:
      *found = sublist->exists(literal, asArg(parts.rest()));
      return nullptr;
    case Query::kCopy:
      return sublist->getParam(literal, asArg(parts.rest()));
    default:
      return sublist->getParamRef(literal, asArg(parts.rest()));
  }
}

bool HashedParamList::exists(QELapi::TextRef format, ...) const {
  va_list args;
  va_start(args, format);
  const bool result = QELbase::noThrow(false, [&]() -> bool {
    const QueryPath path(format, args);
    bool found = false;
    query(path.text(), Query::kExists, &found);
    return found;
  });
  va_end(args);
  return result;
}

QELapi::Param* HashedParamList::getParam(QELapi::TextRef format, ...) const {
  va_list args;
  va_start(args, format);
  QELapi::Param* const result = QELbase::noThrow<QELapi::Param*>(nullptr, [&]() -> QELapi::Param* {
    const QueryPath path(format, args);
    bool found = false;
    return query(path.text(), Query::kCopy, &found);
  });
  va_end(args);
  return result;
}

QELapi::Param* HashedParamList::getParamRef(QELapi::TextRef format, ...) {
  va_list args;
  va_start(args, format);
  QELapi::Param* const result = QELbase::noThrow<QELapi::Param*>(nullptr, [&]() -> QELapi::Param* {
    const QueryPath path(format, args);
    bool found = false;
    return query(path.text(), Query::kRef, &found);
  });
  va_end(args);
  return result;
}

QELapi::Param* HashedParamList::getLocalRef(QELapi::TextRef format, ...) {
  va_list args;
  va_start(args, format);
  const QueryPath path(format, args);
  va_end(args);
  bool found = false;
  return query(path.text(), Query::kLocalRef, &found);
}

HashedParamList::Table::Entry** HashedParamList::sortedEntries(int32_t* count) const {
  Table::Entry** entries = m_table.getEntries(count);
  std::sort(entries, entries + *count, [](const Table::Entry* a, const Table::Entry* b) {
    return int32_t(a->value->number) < int32_t(b->value->number);
  });
  return entries;
}

bool HashedParamList::anyNameStartsWith(const TLabel& prefix) const {
  int32_t n = 0;
  const HookArray<Table::Entry*> entries(m_table.getEntries(&n));
  return std::any_of(entries.get(), entries.get() + n,
                     [&](const Table::Entry* e) { return startsWithKey(*e->key, prefix); });
}

int32_t HashedParamList::getNames(const TLabel*** names) const {
  return QELbase::noThrow(int32_t(0), [&]() -> int32_t {
    int32_t n = 0;
    const HookArray<Table::Entry*> entries(sortedEntries(&n));
    *names = nullptr;
    if (n == 0) return 0;
    auto** out =
        static_cast<const TLabel**>(QELbase::allocate(uint64_t(n) * sizeof(TLabel*), __FILE_NAME__, __LINE__));
    for (int32_t i = 0; i < n; ++i) out[i] = entries[i]->key;
    *names = out;
    return n;
  });
}

bool HashedParamList::splitToSublist(TLabelArg path, QELapi::ParamList** sublist, TLabel* rest) {
  *sublist = nullptr;
  const PathParts parts(path);
  if (!parts.valid()) return false;
  if (!parts.split()) {
    rest->setLabel(parts.first());
    return true;
  }
  const Entry* entry = find(parts.first());
  QELapi::ParamList* list = entry ? asList(entry->param) : nullptr;
  if (!list) return false;
  *sublist = list;
  rest->setLabel(parts.rest());
  return true;
}

// Edits.

void HashedParamList::setChildPath(QELapi::Param* child, const TLabel& name) const {
  QELapi::ParamList* list = asList(child);
  if (!list) return;
  ParamList* own = ParamList::fromApi(child);
  // A copied tree's hashed lists already carry the path of their source:
  // setting the same text again would only make a new buffer.
  if (own && own->isHashed() && hasChildPath(static_cast<const HashedParamList&>(*own), name)) return;
  TLabel path(childPath(m_path, name));
  // The library's own lists take the new buffer over: their setPath would copy it.
  if (own) {
    own->adoptPath(TLabelPtrArg(path));
    return;
  }
  list->setPath(QELapi::TextRef(path));
}

bool HashedParamList::hasChildPath(const HashedParamList& child, const TLabel& name) const {
  const TLabel& path = child.m_path;
  const auto narrow = [](const TLabel& text) { return text.encoding() == QELapi::kNarrow && text.data(); };
  if (!narrow(m_path) || !narrow(name) || !narrow(path)) return false;
  const std::string_view parent(static_cast<const char*>(m_path.data()));
  const std::string_view own(static_cast<const char*>(name.data()));
  const std::string_view have(static_cast<const char*>(path.data()));
  return have.size() == parent.size() + own.size() + 1 && have.starts_with(parent) &&
         have.substr(parent.size(), own.size()) == own && have.back() == '/';
}

void HashedParamList::grow() {
  int32_t n = 0;
  const HookArray<Table::Entry*> entries(m_table.getEntries(&n));
  // Into a new table that owns nothing, then swapped in: when an allocation
  // fails, the list stays as it was. Equal keys go in in their old order, so
  // a lookup still finds the one stored first.
  struct Borrowing : Table {
    using Table::Table;
    ~Borrowing() override { clear(false, false); }
  } bigger(int32_t(m_table.bucketCount() * 2), &keyHash, &equalKeys);
  for (int32_t i = 0; i < n; ++i) bigger.insert(entries[i]->key, entries[i]->value);
  m_table.swap(bigger);
}

void HashedParamList::insert(const TLabel& name, QELapi::Param* param, uint32_t number) {
  if (m_table.count() >= kEntriesPerBucket * int32_t(m_table.bucketCount()) &&
      m_table.bucketCount() < (1u << 24)) {
    grow();
  }
  Entry* entry = newEntry(name, param, number);
  try {
    m_table.insert(&entry->key, entry);
  } catch (...) {
    // The object stays with the caller.
    entry->param = nullptr;
    QELbase::Deallocator<Entry>::free(entry);
    throw;
  }
}

bool HashedParamList::store(const TLabel& name, QELapi::Param* param, bool copy) {
  Owned<QELapi::Param> clone(copy ? param->clone() : nullptr);
  if (copy && !clone) return false;
  QELapi::Param* stored = copy ? clone.get() : param;
  setChildPath(stored, name);
  insert(name, stored, nextNumber());
  clone.release();
  return true;
}

bool HashedParamList::add(QELapi::TextRef path, QELapi::Param* param, bool copy) {
  return QELbase::noThrow(false, [&]() -> bool {
    if (!param) return false;
    const PathParts parts{TLabelArg(path)};
    if (!parts.valid()) return false;
    const Entry* entry = find(parts.first());
    if (parts.split()) {
      // The sublist stores a copy: the object stays with the caller.
      QELapi::ParamList* sublist = entry ? asList(entry->param) : nullptr;
      return sublist && sublist->add(QELapi::TextRef(parts.rest()), param, true);
    }
    return !entry && store(parts.first(), param, copy);
  });
}

bool HashedParamList::remove(QELapi::TextRef path) {
  return QELbase::noThrow(false, [&]() -> bool {
    const PathParts parts{TLabelArg(path)};
    if (!parts.valid()) return false;
    const Entry* entry = find(parts.first());
    if (!entry) return false;
    if (parts.split()) {
      QELapi::ParamList* sublist = asList(entry->param);
      return sublist && sublist->remove(QELapi::TextRef(parts.rest()));
    }
    m_table.erase(&parts.first(), true, true);
    return true;
  });
}

bool HashedParamList::replace(QELapi::TextRef path, QELapi::Param* param, bool copy) {
  return QELbase::noThrow(false, [&]() -> bool {
    if (!param) return false;
    const PathParts parts{TLabelArg(path)};
    if (!parts.valid()) return false;
    Entry* entry = find(parts.first());
    if (!entry) return false;
    if (parts.split()) {
      QELapi::ParamList* sublist = asList(entry->param);
      return sublist && sublist->replace(QELapi::TextRef(parts.rest()), param, true);
    }
    if (!copy && entry->param == param) {
      // Adopting the stored object again would delete it before storing it:
      // it stays, and moves to the end of the order as a replaced entry does.
      entry->number = nextNumber();
      return true;
    }
    Owned<QELapi::Param> clone(copy ? param->clone() : nullptr);
    if (copy && !clone) return false;
    QELapi::Param* stored = copy ? clone.get() : param;
    setChildPath(stored, parts.first());
    // The new entry first: the old one goes only once nothing can fail. A
    // lookup finds the older of two equal keys, which erase then removes.
    insert(parts.first(), stored, nextNumber());
    clone.release();
    m_table.erase(&parts.first(), true, true);
    return true;
  });
}

void HashedParamList::setPath(QELapi::TextRef path) {
  QELbase::noThrow([&] {
    // A copied tree sets a path per list: 8-bit text is copied as it is.
    if (path.encoding == QELapi::kNarrow && path.text) {
      const auto* text = static_cast<const char*>(path.text);
      const size_t length = std::strlen(text);
      TLabel copy;
      std::memcpy(copy.reserveNarrow(int32_t(length) + 1, false), text, length + 1);
      m_path = std::move(copy);
      return;
    }
    m_path.setRef(path);
  });
}

void HashedParamList::adoptPath(TLabelPtrArg path) { m_path = std::move(path); }

void HashedParamList::clear() { m_table.clear(true, true); }

bool HashedParamList::applyOp(int32_t* sizeChange, ParamListOp op, TLabelArg path, QELapi::Param* param) {
  *sizeChange = 0;
  const PathParts parts(path);
  if (!parts.valid()) return true;
  const Entry* entry = find(parts.first());
  if (parts.split()) {
    if (!entry || !asList(entry->param)) return true;
    // Only the library's own lists can tell; a host's list cannot.
    ParamList* sublist = ParamList::fromApi(entry->param);
    return sublist && sublist->applyOp(sizeChange, op, parts.rest(), param);
  }
  const bool adds = op == kParamListAdd || op == kParamListReplace;
  const bool removes = op == kParamListRemove || op == kParamListReplace;
  if (!adds && !removes) return true;
  if (op == kParamListAdd ? entry != nullptr : entry == nullptr) return true;
  const int32_t nameSize = parts.first().size();
  if (nameSize < 0) return false;
  int64_t change = 0;
  if (adds) {
    const int32_t body = param ? param->size() : -1;
    if (body < 0) return false;
    change += int64_t(nameSize) + 4 + body;
  }
  if (removes) {
    const int32_t body = entry->param->size();
    if (body < 0) return false;
    change -= int64_t(nameSize) + 4 + body;
  }
  *sizeChange = int32_t(change);
  return true;
}

// Copies.

QELbase::Vector<HashedParamList::EntryView> HashedParamList::orderedEntries() const {
  int32_t n = 0;
  const HookArray<Table::Entry*> entries(sortedEntries(&n));
  QELbase::Vector<EntryView> out;
  out.reserve(size_t(n));
  for (int32_t i = 0; i < n; ++i) out.push_back(EntryView{entries[i]->key, entries[i]->value->param});
  return out;
}

bool HashedParamList::append(const TLabel& name, QELapi::Param* param) {
  if (!param) return false;
  setChildPath(param, name);
  insert(name, param, nextNumber());
  return true;
}

void HashedParamList::copyFrom(const HashedParamList& source) {
  if (&source == this) return;
  int32_t n = 0;
  const HookArray<Table::Entry*> entries(source.sortedEntries(&n));
  m_path.setLabel(source.m_path);
  clear();
  for (int32_t i = 0; i < n; ++i) {
    Owned<QELapi::Param> copy(entries[i]->value->param->clone());
    if (!copy) throw std::bad_alloc();
    insert(*entries[i]->key, copy.get(), entries[i]->value->number);
    copy.release();
  }
}

void HashedParamList::convert(const QELapi::ParamList& source, uint32_t version) {
  QELparam::convertList(*this, source, version);
}

// The plain binary form.

int32_t HashedParamList::size() const {
  return QELbase::noThrow(int32_t(kStreamOther), [&]() -> int32_t {
    int32_t n = 0;
    const HookArray<Table::Entry*> entries(m_table.getEntries(&n));
    int64_t total = 4;
    for (int32_t i = 0; i < n; ++i) {
      const int32_t name = entries[i]->key->size();
      if (name < 0) return name;
      const int32_t body = entries[i]->value->param->size();
      if (body < 0) return body;
      total += int64_t(name) + 4 + body;
      if (total > kMaxStreamOffset) return kStreamLengthOutOfRange;
    }
    return int32_t(total);
  });
}

int32_t HashedParamList::writeEntry(std::ostream& out, int64_t at, const Table::Entry& entry) const {
  const int64_t start = at;
  int32_t r = entry.key->toStream(out, int32_t(at));
  if (r < 0) return r;
  at += r;
  if (writeTrace()) std::cout << "Writing \"" << m_path << *entry.key << "\"\n";
  const QELapi::Param& param = *entry.value->param;
  if (at > kMaxStreamOffset - 4) return kStreamLengthOutOfRange;
  if ((r = QELbase::writeField(out, at, param.typeCode())) < 0) return r;
  at += r;
  if ((r = param.toStream(out, int32_t(at))) < 0) return r;
  at += r;
  return at - start > kMaxStreamOffset ? kStreamLengthOutOfRange : int32_t(at - start);
}

int32_t HashedParamList::toStream(std::ostream& out, int32_t offset) const {
  return QELbase::noThrow(int32_t(kStreamOther), [&]() -> int32_t {
    int32_t n = 0;
    const HookArray<Table::Entry*> entries(sortedEntries(&n));
    if (writeTrace() && m_path == TLabelArg("/")) std::cout << "Writing \"" << m_path << "\"\n";
    int32_t r = QELbase::writeField(out, offset, uint32_t(n));
    if (r < 0) return r;
    int64_t at = int64_t(offset) + r;
    for (int32_t i = 0; i < n; ++i) {
      if (at > kMaxStreamOffset) return kStreamLengthOutOfRange;
      if ((r = writeEntry(out, at, *entries[i])) < 0) return r;
      at += r;
    }
    return at - offset > kMaxStreamOffset ? kStreamLengthOutOfRange : int32_t(at - offset);
  });
}

// Reads one entry at the span's position; the name record, the type code
// and the child's body must all lie inside the span.
int32_t HashedParamList::readEntry(QELbase::Span& in) {
  const int64_t at = in.position();
  if (in.need(kMinEntryBytes) < 0) return kStreamBeyondLimit;
  uint32_t nameLength = 0;
  int32_t r = in.peek(nameLength);
  if (r < 0) return r;
  if (in.need(uint64_t(nameLength) + kMinEntryBytes) < 0) return kStreamBeyondLimit;
  TLabel name;
  if ((r = name.readRecord(in)) < 0) return r;
  int32_t code = 0;
  if ((r = in.read(code)) < 0) return r;
  Owned<QELapi::Param> child(QELbase::Types::create(code));
  if (!child) return kStreamNoClass;
  setChildPath(child.get(), name);
  if ((r = child->fromStream(*in.stream(), int32_t(in.position()), uint32_t(code))) < 0) return r;
  // A child lies inside its parent: a body that claims bytes beyond the end
  // is refused.
  if (in.skip(uint64_t(r)) < 0) return kStreamBeyondLimit;
  insert(name, child.get(), nextNumber());
  child.release();
  return int32_t(in.position() - at);
}

int32_t HashedParamList::fromStream(std::istream& stream, int32_t offset, uint32_t) {
  return QELbase::noThrow(int32_t(kStreamOther), [&]() -> int32_t {
    clear();
    // The entries outlive the read: none may stay bound to a stream that
    // no accessor of it keeps.
    const QELbase::TransientStream transient(&stream);
    const ReadLevel level;
    if (!level.allowed()) return kStreamInvalid;
    QELbase::Span in;
    int32_t r = QELbase::Span::ofStream(stream, offset, &in);
    if (r < 0) return r;
    uint32_t stored = 0;
    if ((r = in.read(stored)) < 0) return r;
    // No writer stores a count above the signed range: such a count is
    // damage, not an empty list.
    const auto count = int32_t(stored);
    if (count < 0) return kStreamInvalid;
    if (in.need(uint64_t(count), kMinEntryBytes) < 0) return kStreamBeyondLimit;
    for (int32_t i = 0; i < count; ++i) {
      if ((r = readEntry(in)) < 0) return r;
    }
    return int32_t(in.position() - offset);
  });
}

namespace QELparam {

QELapi::Param* createParamList(int32_t typeCode) {
  if (typeCode != int32_t(HashedParamList::kTypeCode)) return nullptr;
  try {
    return QEL_NEW HashedParamList();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace QELparam
