// ParamListAccessor: the edits in place.
//
// An edit is worked out in memory before any byte of the stream moves: the
// parameter is serialised first (it may be a list of the same stream that
// the edit moves), the path is walked from the root, and the new bytes of
// the root list are built from the old ones, level by level from the edited
// list outwards, each level keeping its index entries and records byte for
// byte and only changing offsets and sizes. Then at most two writes put the
// new bytes in place: first the part beyond the stream's end, which needs
// new space and may fail for lack of it while every byte the readers use is
// still as it was, then the part over the old bytes in one write. When that
// write fails, the old bytes are written back. Either way a failed edit
// reports false and the list reads as it did.
#include <algorithm>
#include <fstream>
#include <mutex>
#include <ostream>
#include <sstream>
#include <string>

#include "base/BinaryIO.h"
#include "base/SharedCache.h"
#include "base/Synch.h"
#include "paramtree/HashedParamList.h"
#include "paramtree/ParamListAccessor.h"
#include "paramtree/ParamListAccessorState.h"

using QELbase::Owned;
using QELparam::IndexedListHead;
using QELparam::kMaxStreamOffset;
using QELparam::accessor::asArg;
using QELparam::accessor::Bytes;
using QELparam::accessor::readShared;
using QELparam::accessor::WalkScope;

namespace {

void putU32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = uint8_t(value >> (8 * i));
}

uint32_t getU32(const uint8_t* at) { return at[0] | at[1] << 8 | at[2] << 16 | uint32_t(at[3]) << 24; }

void appendU32(Bytes& bytes, uint32_t value) {
  uint8_t b[4];
  putU32(b, value);
  bytes.insert(bytes.end(), b, b + 4);
}

// The stored form of a parameter, exactly as long as its size says, or false.
bool serialize(const QELapi::Param& param, Bytes* out) {
  const int32_t size = param.size();
  if (size < 0) return false;
  // Through the hooks, as every buffer of the library.
  std::basic_stringstream<char, std::char_traits<char>, QELbase::HookAllocator<char>> stream(
      std::ios::in | std::ios::out | std::ios::binary);
  const int32_t written = param.toStream(stream, 0);
  const QELbase::String bytes = stream.str();
  if (written != size || int64_t(bytes.size()) != size) return false;
  out->assign(bytes.begin(), bytes.end());
  return true;
}

bool applyTo(QELapi::ParamList& list, ParamListOp op, const TLabel& path, QELapi::Param* param) {
  const QELapi::TextRef at(path);
  switch (op) {
    case kParamListAdd:
      return list.add(at, param, true);
    case kParamListRemove:
      return list.remove(at);
    case kParamListReplace:
      return list.replace(at, param, true);
  }
  return false;
}

// An in-memory sublist is edited in memory and written back whole, so the
// path inside it must stay in memory, and it must write back exactly the
// bytes it was read from.
bool editableInMemory(const ParamList& list, const TLabel& path, int32_t storedLength) {
  const HashedParamList* hashed = HashedParamList::fromApi(&list);
  if (!hashed || hashed->size() != storedLength) return false;
  TLabel remaining;
  remaining.viewLabel(path);
  for (;;) {
    const ParamList::PathParts parts(remaining);
    if (!parts.valid()) return false;
    if (!parts.split()) return true;
    hashed = HashedParamList::fromApi(
        const_cast<HashedParamList*>(hashed)->getLocalRef(QELapi::TextRef(), asArg(parts.first())));
    if (!hashed) return false;
    TLabel rest;
    rest.viewLabel(parts.rest());
    remaining.viewLabel(rest);
  }
}

// One index entry as stored, inside the bytes of its list.
struct RawEntry {
  size_t start;
  size_t length;
  int64_t recordOffset;
};

// The index of the list whose bytes start at list, as stored: false unless
// the count, the entries and the index size agree and every record offset
// points into the record area.
bool parseIndex(const uint8_t* list, size_t size, QELbase::Vector<RawEntry>* entries, size_t* recordsStart) {
  if (size < size_t(QELparam::kEmptyIndexedListSize)) return false;
  const uint32_t count = getU32(list + 4);
  if (count > (size - 8) / size_t(QELparam::kMinIndexEntrySize)) return false;
  size_t at = 8;
  entries->clear();
  entries->reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    if (size - at < 12) return false;
    const uint32_t nameLength = getU32(list + at);
    if (nameLength > size - at - 12) return false;
    const size_t length = 4 + size_t(nameLength) + 8;
    if (getU32(list + at + length - 8) != QELparam::kIndexValueCode) return false;
    entries->push_back(RawEntry{at, length, int32_t(getU32(list + at + length - 4))});
    at += length;
  }
  for (const RawEntry& e : *entries) {
    if (e.recordOffset < int64_t(at) || e.recordOffset >= int64_t(size)) return false;
  }
  *recordsStart = at;
  return true;
}

// What one level of the edit changes, counted from its list's first byte:
// the bytes [begin, end) of the record area become the replacement. The
// record of entry owner (or none, -1) spans [ownedFrom, end); no other entry
// may point into it. With remove set that entry leaves the index; an added
// entry (name record, code 6 and an offset that is filled in) goes last.
struct Splice {
  int64_t begin = 0;
  int64_t end = 0;
  int64_t ownedFrom = 0;
  int32_t owner = -1;
  bool remove = false;
  Bytes replacement;
  Bytes addedEntry;
};

// The list's new bytes, or false when its index cannot take the edit.
bool rebuild(const uint8_t* list, size_t size, const Splice& splice, Bytes* out, int64_t* indexGrowth) {
  QELbase::Vector<RawEntry> entries;
  size_t recordsStart = 0;
  if (!parseIndex(list, size, &entries, &recordsStart)) return false;
  if (splice.begin < int64_t(recordsStart) || splice.end < splice.begin || splice.end > int64_t(size))
    return false;
  for (size_t i = 0; i < entries.size(); ++i) {
    const int64_t o = entries[i].recordOffset;
    if (int32_t(i) != splice.owner && splice.owner >= 0 && o >= splice.ownedFrom && o < splice.end) return false;
  }
  int64_t indexSize = int64_t(recordsStart) - 4;
  if (splice.remove) indexSize -= int64_t(entries[size_t(splice.owner)].length);
  indexSize += int64_t(splice.addedEntry.size());
  const int64_t dIndex = indexSize - (int64_t(recordsStart) - 4);
  const int64_t dSplice = int64_t(splice.replacement.size()) - (splice.end - splice.begin);
  const int64_t newSize = int64_t(size) + dIndex + dSplice;
  if (newSize < QELparam::kEmptyIndexedListSize || newSize > kMaxStreamOffset) return false;
  const auto newCount = int64_t(entries.size()) - (splice.remove ? 1 : 0) + (splice.addedEntry.empty() ? 0 : 1);
  // Records cut short by the list's end count less than whole ones: a list
  // that shrinks below what its count needs would no longer read at all.
  if (!QELparam::countFits(newCount, newSize)) return false;
  const auto moved = [&](int64_t o) { return o + dIndex + (o >= splice.end ? dSplice : 0); };

  out->clear();
  out->reserve(size_t(newSize));
  appendU32(*out, uint32_t(newSize));
  appendU32(*out, uint32_t(newCount));
  for (size_t i = 0; i < entries.size(); ++i) {
    if (splice.remove && int32_t(i) == splice.owner) continue;
    const RawEntry& e = entries[i];
    out->insert(out->end(), list + e.start, list + e.start + e.length - 4);
    appendU32(*out, uint32_t(moved(e.recordOffset)));
  }
  if (!splice.addedEntry.empty()) {
    out->insert(out->end(), splice.addedEntry.begin(), splice.addedEntry.end() - 4);
    appendU32(*out, uint32_t(splice.begin + dIndex));
  }
  out->insert(out->end(), list + recordsStart, list + splice.begin);
  out->insert(out->end(), splice.replacement.begin(), splice.replacement.end());
  out->insert(out->end(), list + splice.end, list + size);
  *indexGrowth = dIndex;
  return int64_t(out->size()) == newSize;
}

// The size of the index entry as stored, or -1.
int64_t storedEntrySize(StreamPtr* holder, const QELparam::IndexedListHead& head, int32_t entry) {
  Bytes index(size_t(head.indexSize));
  if (readShared(holder, head.offset + 4, index.data(), index.size()) < 0) return -1;
  size_t at = 4;
  for (int32_t i = 0; at + 12 <= index.size(); ++i) {
    const uint32_t nameLength = getU32(index.data() + at);
    if (nameLength > index.size() - at - 12) return -1;
    if (i == entry) return 4 + int64_t(nameLength) + 8;
    at += 4 + size_t(nameLength) + 8;
  }
  return -1;
}

}  // namespace

// One edit, from its root: the path walked (the lists on the way, held
// bound so that their places are known), the change at the last level, the
// new bytes of the root and the writes that put them in place.
class ParamListAccessor::Edit {
 public:
  Edit(ParamListAccessor& root, ParamListOp op, QELapi::Param* param)
      : m_root(root), m_holder(root.holder()), m_op(op), m_param(param), m_list(&root) {}
  Edit(const Edit&) = delete;
  Edit& operator=(const Edit&) = delete;

  // The parameter as it will be stored, taken before anything moves.
  bool takeParam() {
    if (m_op == kParamListRemove) return true;
    if (!serialize(*m_param, &m_body)) return false;
    m_code = m_param->typeCode();
    return true;
  }

  // Walks the path of a list of this tree from the root down to that list,
  // which must lie at the offset: each component a list read from the stream.
  bool reach(const TLabel& path, int64_t offset) {
    TLabel remaining;
    remaining.viewLabel(path);
    while (remaining.length() > 0) {
      const PathParts parts(remaining);
      if (!parts.valid() || !descend(parts.first())) return false;
      if (!parts.split()) break;
      TLabel rest;
      rest.viewLabel(parts.rest());
      remaining.viewLabel(rest);
    }
    return m_list->m_listOffset == offset;
  }

  // Walks the path from the list reached so far and works out its change.
  bool plan(const TLabel& path) {
    TLabel remaining;
    remaining.viewLabel(path);
    for (;;) {
      const PathParts parts(remaining);
      if (!parts.valid()) return false;
      if (!parts.split()) return planChild(parts.first());
      ChildRead sub;
      if (!m_list->readChild(parts.first(), &sub)) return false;
      // A link, a value, or a list that a host made: nothing to edit in place.
      ParamList* list = ParamList::fromApi(sub.object.get());
      if (!list) return false;
      if (!fromApi(list)) return planInMemory(*list, parts.first(), sub, parts.rest());
      if (!enter(parts.first(), std::move(sub))) return false;
      TLabel rest;
      rest.viewLabel(parts.rest());
      remaining.viewLabel(rest);
    }
  }

  // Builds the new bytes of the root and writes them.
  bool commit() {
    const IndexedListHead& rootHead = m_root.m_image->head;
    const int64_t rootOffset = m_root.m_listOffset;
    const int64_t streamSize = m_holder->byteSize();
    if (streamSize < rootHead.end()) return false;
    Bytes old(size_t(rootHead.size));
    if (readShared(m_holder, rootOffset, old.data(), old.size()) < 0) return false;
    Bytes fresh;
    if (!newRoot(old, &fresh) || rootOffset + int64_t(fresh.size()) > kMaxStreamOffset) return false;
    const bool written = write(old, fresh, rootOffset, streamSize);
    dropKept();
    if (!written) return false;
    update();
    return true;
  }

 private:
  // What the process keeps from the file's old bytes is stale now, also
  // after a write that failed and was put back; a file stream without a
  // name may be any file. Streams in memory are never kept from.
  void dropKept() const {
    const TLabel& name = m_holder->fileName();
    if (name.length() == 0) {
      const std::ios* stream = m_holder->stream();
      if (stream && dynamic_cast<std::filebuf*>(stream->rdbuf())) QELbase::SharedCache::clear();
      return;
    }
    TLabel wide(name);
    QELbase::SharedCache::dropFile(wide.toWide());
  }

  // One list on the way down, and where the next one lies in it.
  struct Step {
    const ParamListAccessor* list;
    int64_t recordOffset;
    int64_t bodyOffset;
    int64_t bodyEnd;
    int32_t entry;
  };

  bool descend(const TLabel& name) {
    ChildRead sub;
    return m_list->readChild(name, &sub) && enter(name, std::move(sub));
  }

  // Every record that lies before the limit in the list ends by it, so that
  // changing the bytes from there on changes none of them. A record that
  // cannot be read, or whose name stands twice, cannot tell: the list is
  // then not edited.
  static bool recordsEndBy(const ParamListAccessor& list, int64_t limit) {
    const Image& image = *list.m_image;
    for (size_t i = 0; i < image.entries.size(); ++i) {
      if (image.head.offset + image.entries.recordOffset(i) >= limit) continue;
      const TLabel& name = image.entries.name(i);
      ChildRead child;
      if (image.find(name) != int32_t(i) || !list.readChild(name, &child)) return false;
      if (child.record.bodyOffset + child.bodyLength > limit) return false;
    }
    return true;
  }

  bool enter(const TLabel& name, ChildRead&& sub) {
    ParamListAccessor* next = fromApi(sub.object.get());
    if (!next || !next->current() || !recordsEndBy(*m_list, sub.record.position)) return false;
    m_steps.push_back(Step{m_list, sub.record.position, sub.record.bodyOffset,
                           sub.record.bodyOffset + sub.bodyLength, m_list->findEntry(name)});
    m_held.push_back(Owned<ParamListAccessor>(next));
    sub.object.release();
    m_list = next;
    return true;
  }

  bool planChild(const TLabel& name) {
    const int32_t entry = m_list->findEntry(name);
    const int64_t L = m_list->m_listOffset;
    const int64_t size = m_list->m_image->head.size;
    if (m_op == kParamListAdd) {
      if (entry >= 0 || !recordsEndBy(*m_list, L + size)) return false;
      Bytes nameRecord;
      if (!serialize(name, &nameRecord)) return false;
      m_leaf.begin = m_leaf.end = size;
      m_leaf.replacement = nameRecord;
      appendU32(m_leaf.replacement, m_code);
      m_leaf.replacement.insert(m_leaf.replacement.end(), m_body.begin(), m_body.end());
      m_leaf.addedEntry = nameRecord;
      appendU32(m_leaf.addedEntry, QELparam::kIndexValueCode);
      appendU32(m_leaf.addedEntry, 0);
      return true;
    }
    if (entry < 0) return false;
    ChildRead old;
    if (!m_list->readChild(name, &old) || !recordsEndBy(*m_list, old.record.position)) return false;
    m_leaf.owner = entry;
    m_leaf.ownedFrom = old.record.position - L;
    m_leaf.end = old.record.bodyOffset + old.bodyLength - L;
    if (m_op == kParamListRemove) {
      m_leaf.begin = m_leaf.ownedFrom;
      m_leaf.remove = true;
    } else {
      // The stored name record stays; the code and the body change.
      m_leaf.begin = old.record.bodyOffset - 4 - L;
      appendU32(m_leaf.replacement, m_code);
      m_leaf.replacement.insert(m_leaf.replacement.end(), m_body.begin(), m_body.end());
    }
    m_cutBegin = old.record.position;
    m_cutEnd = old.record.bodyOffset + old.bodyLength;
    return true;
  }

  // The rest of the path lies in a list read whole: it is edited in memory
  // and its body written back as a whole.
  bool planInMemory(ParamList& list, const TLabel& name, const ChildRead& sub, const TLabel& rest) {
    if (!editableInMemory(list, rest, sub.bodyLength) || !recordsEndBy(*m_list, sub.record.position)) return false;
    if (!applyTo(list, m_op, rest, m_param)) return false;
    const int64_t L = m_list->m_listOffset;
    m_leaf.owner = m_list->findEntry(name);
    m_leaf.ownedFrom = sub.record.position - L;
    m_leaf.begin = sub.record.bodyOffset - L;
    m_leaf.end = sub.record.bodyOffset + sub.bodyLength - L;
    m_cutBegin = sub.record.bodyOffset;
    m_cutEnd = sub.record.bodyOffset + sub.bodyLength;
    return m_leaf.owner >= 0 && serialize(list, &m_leaf.replacement);
  }

  // The edited list's new bytes, then each enclosing list's around them.
  bool newRoot(const Bytes& old, Bytes* out) {
    const int64_t rootOffset = m_root.m_listOffset;
    const auto bytesOf = [&](const ParamListAccessor& list) { return old.data() + (list.m_listOffset - rootOffset); };
    const auto sizeOf = [](const ParamListAccessor& list) { return size_t(list.m_image->head.size); };
    Bytes inner;
    int64_t indexGrowth = 0;
    if (!rebuild(bytesOf(*m_list), sizeOf(*m_list), m_leaf, &inner, &indexGrowth)) return false;
    m_leafIndexGrowth = indexGrowth;
    m_growth.assign(m_steps.size() + 1, 0);
    m_growth[m_steps.size()] = int64_t(inner.size()) - int64_t(sizeOf(*m_list));
    for (size_t j = m_steps.size(); j-- > 0;) {
      const Step& step = m_steps[j];
      const int64_t L = step.list->m_listOffset;
      Splice around;
      around.begin = step.bodyOffset - L;
      around.end = step.bodyEnd - L;
      around.ownedFrom = step.recordOffset - L;
      around.owner = step.entry;
      around.replacement = std::move(inner);
      Bytes outer;
      if (!rebuild(bytesOf(*step.list), sizeOf(*step.list), around, &outer, &indexGrowth)) return false;
      m_growth[j] = int64_t(outer.size()) - int64_t(sizeOf(*step.list));
      inner = std::move(outer);
    }
    *out = std::move(inner);
    return true;
  }

  // New space first, then the old bytes in one write, put back when it fails.
  bool write(const Bytes& old, const Bytes& fresh, int64_t rootOffset, int64_t streamSize) {
    size_t same = 0;
    while (same < old.size() && same < fresh.size() && old[same] == fresh[same]) ++same;
    if (same == old.size() && same == fresh.size()) return true;
    const int64_t newEnd = rootOffset + int64_t(fresh.size());
    const int64_t inPlaceEnd = std::min(newEnd, streamSize);
    if (newEnd > streamSize) {
      const size_t from = size_t(streamSize - rootOffset);
      if (!writeAt(streamSize, fresh.data() + from, fresh.size() - from)) return false;
    }
    if (rootOffset + int64_t(same) >= inPlaceEnd) return true;
    const size_t count = size_t(inPlaceEnd - rootOffset) - same;
    // What the in-place write covers as it stands now: the old list, and
    // beyond its end whatever the stream holds there.
    Bytes before(count);
    const size_t fromOld = std::min(count, old.size() > same ? old.size() - same : 0);
    std::copy(old.begin() + long(same), old.begin() + long(same + fromOld), before.begin());
    if (fromOld < count &&
        readShared(m_holder, rootOffset + int64_t(same + fromOld), before.data() + fromOld, count - fromOld) < 0)
      return false;
    if (writeAt(rootOffset + int64_t(same), fresh.data() + same, count)) return true;
    writeAt(rootOffset + int64_t(same), before.data(), count);
    return false;
  }

  // Writes at an explicit offset under the stream's lock; a failure is
  // reported and then cleared, as a failed read is.
  bool writeAt(int64_t at, const void* bytes, size_t count) const {
    QELbase::SynchGuard lock(*m_holder);
    std::ostream* out = m_holder->ostream();
    if (out) {
      out->clear();
      if (QELbase::writeBlock(*out, at, bytes, count, 1) >= 0 && out->flush().good()) return true;
    }
    m_root.reportStreamError(kWrite, "performOp");
    if (out) out->clear();
    return false;
  }

  // Where a byte of the old root lies now, or -1 when the edit removed or
  // replaced what held it.
  // Enclosing lists keep their places and grow at the end of the body that
  // holds the next level; the edited list's records move by the change of
  // its index, those after the change by its size too.
  int64_t newPlace(int64_t p) const {
    for (size_t j = 0; j < m_steps.size(); ++j) {
      const Step& step = m_steps[j];
      const int64_t end = step.list->m_listOffset + step.list->m_image->head.size;
      if (p < step.bodyOffset || p >= end) return p;
      if (p >= step.bodyEnd) return p + m_growth[j + 1];
    }
    const ParamListAccessor& list = *m_list;
    const int64_t L = list.m_listOffset;
    if (p >= m_cutBegin && p < m_cutEnd) return -1;
    if (p < list.m_image->head.firstRecord() || p >= L + list.m_image->head.size) return p;
    const int64_t dSplice = m_growth[m_steps.size()] - m_leafIndexGrowth;
    return p + m_leafIndexGrowth + (p >= L + m_leaf.end ? dSplice : 0);
  }

  // Every accessor of the stream follows its list, or is cut off with it.
  void update() {
    std::lock_guard lock(Shared::mutex());
    Shared& state = *m_root.m_state;
    const int64_t rootOffset = m_root.m_listOffset;
    const int64_t rootEnd = rootOffset + m_root.m_image->head.size;
    const auto place = [&](int64_t at) { return at >= rootOffset && at < rootEnd ? newPlace(at) : at; };
    for (ParamListAccessor* a : state.live) {
      if (a->m_detached) continue;
      const int64_t at = place(a->m_listOffset);
      if (at < 0) {
        a->m_detached = true;
        a->m_image.reset();
        continue;
      }
      a->m_listOffset = at;
      if (a->m_parentOffset >= 0) a->m_parentOffset = place(a->m_parentOffset);
    }
    state.renew();
  }

  ParamListAccessor& m_root;
  StreamPtr* m_holder;
  ParamListOp m_op;
  QELapi::Param* m_param;
  Bytes m_body;
  uint32_t m_code = 0;
  const ParamListAccessor* m_list;
  QELbase::Vector<Owned<ParamListAccessor>> m_held;
  QELbase::Vector<Step> m_steps;
  Splice m_leaf;
  int64_t m_cutBegin = -1;
  int64_t m_cutEnd = -1;
  int64_t m_leafIndexGrowth = 0;
  // Per level from the root: by how much the list grows.
  QELbase::Vector<int64_t> m_growth;
};

bool ParamListAccessor::add(QELapi::TextRef path, QELapi::Param* param, bool copy) {
  return QELbase::noThrow(false, [&]() -> bool {
    return copy && param && performOp(TLabelArg(path), kParamListAdd, param);
  });
}

bool ParamListAccessor::remove(QELapi::TextRef path) {
  return QELbase::noThrow(false, [&]() -> bool { return performOp(TLabelArg(path), kParamListRemove, nullptr); });
}

bool ParamListAccessor::replace(QELapi::TextRef path, QELapi::Param* param, bool copy) {
  return QELbase::noThrow(false, [&]() -> bool {
    return copy && param && performOp(TLabelArg(path), kParamListReplace, param);
  });
}

// A list inside others edits through its root, so that every enclosing
// list makes room and keeps its size word and index right; the path from
// the root must still lead to this list. Its own path and the given one are
// walked one after the other, never joined, so that every name keeps its
// characters whatever the encodings.
bool ParamListAccessor::performOp(const TLabel& path, ParamListOp op, QELapi::Param* param) {
  StreamPtr* bound = holder();
  if (!bound) return false;
  if (!bound->isInput()) {
    reportStreamError(kRead, "performOp");
    return false;
  }
  if (!bound->isOutput()) {
    reportStreamError(kWrite, "performOp");
    return false;
  }
  if (!current()) return false;
  const WalkScope walk;
  Owned<ParamListAccessor> root;
  if (m_parentOffset >= 0) {
    root.reset(openRoot());
    if (!root || !root->current()) return false;
  }
  Edit edit(root ? *root : *this, op, param);
  if (!edit.takeParam()) return false;
  if (root && !edit.reach(m_path, m_listOffset)) return false;
  return edit.plan(path) && edit.commit();
}

bool ParamListAccessor::childChange(const TLabel& name, ParamListOp op, QELapi::Param* param,
                                    int64_t* change) const {
  *change = 0;
  const int32_t entry = findEntry(name);
  const bool adds = op == kParamListAdd || op == kParamListReplace;
  const bool removes = op == kParamListRemove || op == kParamListReplace;
  if (!adds && !removes) return true;
  if (op == kParamListAdd ? entry >= 0 : entry < 0) return true;
  int64_t total = 0;
  if (adds) {
    const int32_t body = param ? param->size() : -1;
    const int32_t nameSize = name.size();
    if (body < 0 || nameSize < 0) return false;
    // Replace keeps the stored name record and index entry.
    total += op == kParamListAdd ? 2 * int64_t(nameSize) + 12 + body : body;
  }
  if (removes) {
    ChildRead old;
    if (!readChild(name, &old)) return false;
    if (op == kParamListReplace) {
      total -= old.bodyLength;
    } else {
      const int64_t entrySize = storedEntrySize(holder(), m_image->head, entry);
      if (entrySize < 0) return false;
      total -= entrySize + 4 + int64_t(old.record.nameLength) + 4 + old.bodyLength;
    }
  }
  const int64_t grown = int64_t(m_image->head.size) + total;
  if (grown < 8 || m_listOffset + grown > kMaxStreamOffset) return false;
  *change = total;
  return true;
}

bool ParamListAccessor::applyOp(int32_t* sizeChange, ParamListOp op, TLabelArg path, QELapi::Param* param) {
  *sizeChange = 0;
  if (!current()) return true;
  const PathParts parts(path);
  if (!parts.valid()) return true;
  const WalkScope walk;
  if (parts.split()) {
    ChildRead sub;
    if (!readChild(parts.first(), &sub) || !asList(sub.object.get())) return true;
    // Only the library's own lists can tell.
    ParamList* list = ParamList::fromApi(sub.object.get());
    return list && list->applyOp(sizeChange, op, parts.rest(), param);
  }
  int64_t change = 0;
  if (!childChange(parts.first(), op, param, &change)) return false;
  *sizeChange = int32_t(change);
  return true;
}
