// ParamListAccessor: the edits in place, which move the bytes that follow
// and keep every enclosing size word and index right.
#include <algorithm>
#include <mutex>
#include <ostream>
#include <sstream>
#include <string>

#include "base/BinaryIO.h"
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
  std::stringstream stream(std::ios::in | std::ios::out | std::ios::binary);
  const int32_t written = param.toStream(stream, 0);
  const std::string bytes = stream.str();
  if (written != size || int64_t(bytes.size()) != size) return false;
  out->assign(bytes.begin(), bytes.end());
  return true;
}

}  // namespace

// One in-place edit of this list: the index as stored (raw entries, so that
// entries the edit does not change are written back byte for byte) and S,
// changed in memory and written once at the end.
class ParamListAccessor::Edit {
 public:
  explicit Edit(ParamListAccessor& list) : m_list(list), m_holder(list.holder()) {
    const IndexedListHead& head = list.m_image->head;
    m_size = head.size;
    m_storedSize = head.size;
    m_indexSize = head.indexSize;
    m_ready = m_holder && loadIndex(head);
  }
  Edit(const Edit&) = delete;
  Edit& operator=(const Edit&) = delete;

  bool ready() const { return m_ready; }
  int64_t offset() const { return m_list.m_listOffset; }
  int64_t end() const { return offset() + m_size; }
  int64_t size() const { return m_size; }
  // The end of the index as stored, where the records begin.
  int64_t recordsStart() const { return offset() + 4 + m_indexSize; }

  // The stored size of the index entry of the image's entry i, or -1.
  int64_t entrySize(int32_t entry) const {
    for (const Slot& s : m_slots) {
      if (s.entry == entry) return s.length;
    }
    return -1;
  }

  // Moves the bytes [start, last] by delta and S with them; the index
  // entries of the records there follow and move to the end of the index.
  bool shift(int64_t start, int64_t last, int64_t delta) {
    if (delta == 0) return true;
    m_size += delta;
    if (last < start) return true;
    if (!moveBytes(start, last, delta)) return false;
    QELbase::Vector<Slot> moved;
    auto kept = m_slots.begin();
    for (Slot& s : m_slots) {
      const int64_t at = offset() + s.recordOffset;
      if (at >= start && at <= last) {
        s.recordOffset = int32_t(s.recordOffset + delta);
        moved.push_back(s);
      } else {
        *kept++ = s;
      }
    }
    m_slots.erase(kept, m_slots.end());
    m_slots.insert(m_slots.end(), moved.begin(), moved.end());
    if (!moved.empty()) m_indexChanged = true;
    std::lock_guard lock(Shared::mutex());
    m_list.m_state->moved(start, last, delta);
    return true;
  }

  void insert(const Bytes& entry, int32_t recordOffset) {
    m_slots.push_back(Slot{uint32_t(m_bytes.size()), uint32_t(entry.size()), recordOffset, -1});
    m_bytes.insert(m_bytes.end(), entry.begin(), entry.end());
    m_indexChanged = true;
  }

  void erase(int32_t entry) {
    const auto found =
        std::find_if(m_slots.begin(), m_slots.end(), [&](const Slot& s) { return s.entry == entry; });
    if (found == m_slots.end()) return;
    m_slots.erase(found);
    m_indexChanged = true;
  }

  // The lists in [begin, end) are gone from the stream.
  void cutOff(int64_t begin, int64_t end) const {
    std::lock_guard lock(Shared::mutex());
    m_list.m_state->cutOff(begin, end);
  }

  // Writes what changed: the index, then S. The list reads itself anew.
  bool finish() {
    bool ok = true;
    if (m_indexChanged) {
      Bytes index;
      index.reserve(m_bytes.size() + 4);
      appendU32(index, uint32_t(m_slots.size()));
      for (const Slot& s : m_slots) {
        const size_t at = index.size();
        index.insert(index.end(), m_bytes.begin() + s.start, m_bytes.begin() + s.start + s.length);
        putU32(index.data() + at + s.length - 4, uint32_t(s.recordOffset));
      }
      ok = write(offset() + 4, index.data(), index.size(), "performOp");
    }
    if (ok && m_size != m_storedSize) {
      uint8_t word[4];
      putU32(word, uint32_t(m_size));
      ok = write(offset(), word, 4, "performOp");
    }
    abandon();
    return ok;
  }

  // Nothing more is written; the list reads itself anew.
  void abandon() {
    {
      std::lock_guard lock(Shared::mutex());
      m_list.m_state->renew();
    }
    m_list.m_image.reset();
  }

  // Writes at an explicit offset under the stream's lock; a failure is
  // reported and then cleared, as a failed read is.
  bool write(int64_t at, const void* bytes, uint64_t count, const char* operation) const {
    QELbase::SynchGuard lock(*m_holder);
    std::ostream* out = m_holder->ostream();
    if (out) {
      out->clear();
      if (QELbase::writeBlock(*out, at, bytes, count, 1) >= 0) return true;
    }
    m_list.reportStreamError(kWrite, operation);
    if (out) out->clear();
    return false;
  }

 private:
  struct Slot {
    uint32_t start;
    uint32_t length;
    int32_t recordOffset;
    // The image's entry, or -1 for an entry this edit added.
    int32_t entry;
  };

  bool loadIndex(const IndexedListHead& head) {
    m_bytes.resize(size_t(head.indexSize));
    if (readShared(m_holder, head.offset + 4, m_bytes.data(), uint64_t(head.indexSize)) < 0) return false;
    size_t at = 4;
    for (int32_t i = 0; i < head.count; ++i) {
      if (m_bytes.size() - at < 12) return false;
      const uint32_t nameLength = getU32(m_bytes.data() + at);
      if (nameLength > m_bytes.size() - at - 12) return false;
      const uint32_t length = 4 + nameLength + 8;
      m_slots.push_back(Slot{uint32_t(at), length, int32_t(getU32(m_bytes.data() + at + length - 4)), i});
      at += length;
    }
    return at == m_bytes.size();
  }

  // The stream must reach the end of a range moved to higher offsets.
  bool extendTo(int64_t end) const {
    const int64_t size = m_holder->byteSize();
    if (size < 0) return false;
    static const char zeros[kChunk] = {};
    for (int64_t at = size; at < end; at += kChunk) {
      if (!write(at, zeros, uint64_t(std::min<int64_t>(kChunk, end - at)), "shiftBytes")) return false;
    }
    return true;
  }

  // Chunks of 1024 bytes from start, the last holding the rest; moved from
  // the last to the first when delta is positive, else from the first, so
  // that no byte is overwritten before it is moved.
  bool moveBytes(int64_t start, int64_t last, int64_t delta) const {
    if (delta > 0 && !extendTo(last + 1 + delta)) return false;
    const int64_t chunks = (last - start) / kChunk + 1;
    char buffer[kChunk];
    for (int64_t k = 0; k < chunks; ++k) {
      const int64_t at = start + (delta > 0 ? chunks - 1 - k : k) * kChunk;
      const auto n = uint64_t(std::min<int64_t>(kChunk, last + 1 - at));
      if (!readChunk(at, buffer, n) || !write(at + delta, buffer, n, "shiftBytes")) return false;
    }
    return true;
  }

  bool readChunk(int64_t at, char* buffer, uint64_t n) const {
    StreamReadGuard guard(m_holder);
    std::istream* in = guard.stream();
    if (in && QELbase::readBlock(*in, at, buffer, n, 1) >= 0) return true;
    m_list.reportStreamError(kRead, "shiftBytes");
    if (in) in->clear();
    return false;
  }

  ParamListAccessor& m_list;
  StreamPtr* m_holder;
  Bytes m_bytes;
  QELbase::Vector<Slot> m_slots;
  int64_t m_size = 0;
  int64_t m_storedSize = 0;
  int64_t m_indexSize = 0;
  bool m_indexChanged = false;
  bool m_ready = false;
};

// Edits.

namespace {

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

}  // namespace

bool ParamListAccessor::add(QELapi::TextRef path, QELapi::Param* param, bool copy) {
  return copy && param && performOp(TLabelArg(path), kParamListAdd, param, false);
}

bool ParamListAccessor::remove(QELapi::TextRef path) {
  return performOp(TLabelArg(path), kParamListRemove, nullptr, false);
}

bool ParamListAccessor::replace(QELapi::TextRef path, QELapi::Param* param, bool copy) {
  return copy && param && performOp(TLabelArg(path), kParamListReplace, param, false);
}

bool ParamListAccessor::performOp(const TLabel& path, ParamListOp op, QELapi::Param* param, bool enclosed) {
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
  if (!enclosed && m_parentOffset >= 0) return editFromRoot(path, op, param);
  const PathParts parts(path);
  if (!parts.valid()) return false;
  return parts.split() ? editSublist(parts.first(), parts.rest(), op, param)
                       : editChild(parts.first(), op, param);
}

// The sublist grows in place: room is made after its record first, or the
// gap closed after it last, and each level of lists below keeps its own
// size word and index.
bool ParamListAccessor::editSublist(const TLabel& name, const TLabel& rest, ParamListOp op,
                                    QELapi::Param* param) {
  ChildRead sub;
  if (!readChild(name, &sub)) return false;
  // A link, a value, or a list that a host made: nothing to edit in place.
  ParamList* list = ParamList::fromApi(sub.object.get());
  if (!list) return false;
  ParamListAccessor* nested = fromApi(list);
  if (!nested && !editableInMemory(*list, rest, sub.bodyLength)) return false;
  int32_t growth = 0;
  if (!list->applyOp(&growth, op, rest, param)) return false;
  Edit edit(*this);
  if (!edit.ready()) return false;
  const int64_t after = sub.record.bodyOffset + sub.bodyLength;
  const int64_t last = edit.end() - 1;
  if (growth > 0 && !edit.shift(after, last, growth)) return false;
  bool done = nested ? nested->performOp(rest, op, param, true) : applyTo(*list, op, rest, param);
  if (done && !nested) {
    Bytes body;
    done = serialize(*list, &body) && int64_t(body.size()) == int64_t(sub.bodyLength) + growth &&
           edit.write(sub.record.bodyOffset, body.data(), body.size(), "performOp");
    if (done) edit.cutOff(sub.record.bodyOffset, sub.record.bodyOffset + sub.bodyLength);
  }
  if (!done) {
    if (growth > 0) edit.shift(after + growth, last + growth, -growth);
    edit.abandon();
    return false;
  }
  if (growth < 0 && !edit.shift(after, last, growth)) return false;
  return edit.finish();
}

// A list inside others edits through its root, so that every enclosing
// list makes room and keeps its size word and index right; the path from
// the root must still lead to this list.
bool ParamListAccessor::editFromRoot(const TLabel& path, ParamListOp op, QELapi::Param* param) {
  const Owned<ParamListAccessor> root(openRoot());
  if (!root) return false;
  const int32_t n = m_path.length();
  TLabel own;
  own.assignRange(m_path, 0, n > 0 && m_path.charAt(n - 1) == '/' ? n - 1 : n);
  const Owned<QELapi::Param> found(root->lookup(own, nullptr));
  const ParamListAccessor* self = fromApi(found.get());
  if (!self || self->m_listOffset != m_listOffset) return false;
  TLabel full(m_path);
  full.append(path);
  return root->performOp(full, op, param, false);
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
      Edit index(*const_cast<ParamListAccessor*>(this));
      const int64_t entrySize = index.ready() ? index.entrySize(entry) : -1;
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

// A direct child: the record is written at the end of the list or changed
// where it lies, then the index grows or shrinks in front of the records.
bool ParamListAccessor::editChild(const TLabel& name, ParamListOp op, QELapi::Param* param) {
  const int32_t entry = findEntry(name);
  if (op == kParamListAdd ? entry >= 0 : entry < 0) return false;
  ChildRead old;
  if (op != kParamListAdd && !readChild(name, &old)) return false;
  Bytes body;
  Bytes nameRecord;
  if (op != kParamListRemove && !serialize(*param, &body)) return false;
  if (op == kParamListAdd && !serialize(name, &nameRecord)) return false;
  Edit edit(*this);
  if (!edit.ready()) return false;
  const int64_t list = edit.offset();
  const int64_t end = edit.end();
  const int64_t last = end - 1;
  // The name record as stored: a replaced or removed record keeps its own.
  const int64_t nameSize =
      op == kParamListAdd ? int64_t(nameRecord.size()) : 4 + int64_t(old.record.nameLength);
  int64_t growth = 0;
  int64_t indexGrowth = 0;
  if (op == kParamListAdd) {
    growth = nameSize + 4 + int64_t(body.size());
    indexGrowth = nameSize + 8;
  } else if (op == kParamListRemove) {
    growth = -(nameSize + 4 + old.bodyLength);
    indexGrowth = -edit.entrySize(entry);
    if (indexGrowth > 0) return false;
  } else {
    growth = int64_t(body.size()) - old.bodyLength;
  }
  const int64_t grown = edit.size() + growth + indexGrowth;
  if (grown < 8 || list + grown > kMaxStreamOffset) return false;
  const int64_t at = op == kParamListAdd ? end : old.record.position;
  const int64_t after = op == kParamListAdd ? end : old.record.bodyOffset + old.bodyLength;
  if (growth > 0 && !edit.shift(after, last, growth)) return false;

  bool written = true;
  if (op == kParamListAdd) {
    Bytes indexEntry = nameRecord;
    appendU32(indexEntry, QELparam::kIndexValueCode);
    appendU32(indexEntry, uint32_t(at - list));
    uint8_t code[4];
    putU32(code, param->typeCode());
    written = edit.write(at, nameRecord.data(), nameRecord.size(), "performOp") &&
              edit.write(at + nameSize, code, 4, "performOp") &&
              edit.write(at + nameSize + 4, body.data(), body.size(), "performOp");
    if (written) edit.insert(indexEntry, int32_t(at - list));
  } else if (op == kParamListReplace) {
    uint8_t code[4];
    putU32(code, param->typeCode());
    written = edit.write(at + nameSize, code, 4, "performOp") &&
              edit.write(at + nameSize + 4, body.data(), body.size(), "performOp");
  } else {
    edit.erase(entry);
  }
  if (!written) {
    if (growth > 0) edit.shift(after + growth, last + growth, -growth);
    edit.abandon();
    return false;
  }
  if (op != kParamListAdd) edit.cutOff(op == kParamListRemove ? at : old.record.bodyOffset, after);
  if (growth < 0 && !edit.shift(after, last, growth)) return false;
  if (indexGrowth != 0 && !edit.shift(edit.recordsStart(), last + growth, indexGrowth)) return false;
  return edit.finish();
}
