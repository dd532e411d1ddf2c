// ParamListAccessor: binding, the index, reading children and following links.
#include "paramtree/ParamListAccessor.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <ios>
#include <istream>
#include <limits>
#include <mutex>
#include <new>
#include <ostream>
#include <sstream>
#include <utility>

#include "base/BinaryIO.h"
#include "base/PrimParam.h"
#include "base/StreamWindow.h"
#include "base/TransientStream.h"
#include "base/Types.h"
#include "paramtree/ParamListAccessorState.h"
#include "paramtree/StreamSymLink.h"

using QELbase::Owned;
using QELparam::IndexedListHead;
using QELparam::IndexEntries;
using QELparam::kMaxStreamOffset;
using QELparam::RecordHeader;
using QELparam::accessor::asArg;
using QELparam::accessor::Hop;
using QELparam::accessor::kIndexBlock;
using QELparam::accessor::kIndexHead;
using QELparam::accessor::kIndexEntryRoom;
using QELparam::accessor::kLargeIndexBlock;
using QELparam::accessor::kRecordBlock;
using QELparam::accessor::kRecordRunBlock;
using QELparam::accessor::kRecordRunGap;
using QELparam::accessor::kWholeListSize;
using QELparam::accessor::readHeld;
using QELparam::accessor::readShared;
using QELparam::accessor::WalkScope;

namespace {

using QELparam::accessor::loadLow;
using QELparam::accessor::loadU32;

int32_t readU32(StreamPtr* holder, int64_t at, uint32_t* value) {
  uint8_t b[4];
  const int32_t r = readShared(holder, at, b, 4);
  if (r < 0) return r;
  *value = b[0] | b[1] << 8 | b[2] << 16 | uint32_t(b[3]) << 24;
  return r;
}

// A child's body being read on this thread: an accessor that a child's
// reader binds to the same stream (directly, or inside a plain list) learns
// from it the list that encloses it and the root of its tree.
struct ReadScope {
  const std::ios* stream;
  int64_t parentOffset;
  int64_t parentEnd;
  int32_t depth;
  uint32_t rootOffset;
  const ReadScope* outer;
  // The list and the body being read, for bodies that end with their
  // entry; null for none.
  const ParamListAccessor* list = nullptr;
  int64_t body = 0;
  // The body's first bytes as its record's read brought them, of the edit
  // generation seen; none when held is null.
  const uint8_t* held = nullptr;
  uint32_t heldCount = 0;
  uint64_t heldGeneration = 0;
};

thread_local const ReadScope* t_scope = nullptr;
// Set while a list reads a child that was asked for by position: such a
// child is most often walked by position in turn.
thread_local bool t_childByPosition = false;

class ChildByPosition {
 public:
  explicit ChildByPosition(bool byPosition) : m_outer(std::exchange(t_childByPosition, byPosition)) {}
  ~ChildByPosition() { t_childByPosition = m_outer; }
  ChildByPosition(const ChildByPosition&) = delete;
  ChildByPosition& operator=(const ChildByPosition&) = delete;

 private:
  bool m_outer;
};

class ScopeEntry {
 public:
  ScopeEntry(const std::ios* stream, int64_t parentOffset, int64_t parentEnd, int32_t depth, uint32_t rootOffset,
             const ParamListAccessor* list = nullptr, int64_t body = 0)
      : m_scope{stream, parentOffset, parentEnd, depth, rootOffset, t_scope, list, body} {
    t_scope = &m_scope;
  }
  // With the first bytes of the body, count of them, read in the generation.
  ScopeEntry(const std::ios* stream, int64_t parentOffset, int64_t parentEnd, int32_t depth, uint32_t rootOffset,
             const ParamListAccessor* list, int64_t body, const uint8_t* held, uint32_t count, uint64_t generation)
      : m_scope{stream, parentOffset, parentEnd, depth, rootOffset, t_scope, list, body, held, count, generation} {
    t_scope = &m_scope;
  }
  ~ScopeEntry() { t_scope = m_scope.outer; }
  ScopeEntry(const ScopeEntry&) = delete;
  ScopeEntry& operator=(const ScopeEntry&) = delete;

 private:
  ReadScope m_scope;
};

const ReadScope* scopeOf(const std::ios* stream) {
  for (const ReadScope* s = t_scope; s; s = s->outer) {
    if (s->stream == stream) return s;
  }
  return nullptr;
}

// Whether the list at offset is the body that its parent, an accessor, is
// reading now as a child asked for by position.
bool takenByPosition(const std::ios* stream, int64_t offset) {
  if (!t_childByPosition) return false;
  const ReadScope* scope = scopeOf(stream);
  return scope && scope->list && scope->body == offset;
}

// A list bound as the body that its parent reads now starts its window
// with the body's bytes that came with the record header, unless an edit
// came between.
void holdBodyStart(QELbase::StreamWindow& window, const std::ios* stream, int64_t offset, uint64_t generation) {
  const ReadScope* scope = scopeOf(stream);
  if (scope && scope->list && scope->body == offset && scope->held && scope->heldGeneration == generation) {
    window.hold(offset, scope->held, scope->heldCount);
  }
}

// The bytes of a list from the span's position that the window holds
// already; fields is a span that has read the list's first fields, so it
// has learnt where the window holds them.
struct HeldStart {
  const uint8_t* data = nullptr;
  uint64_t count = 0;
};

HeldStart heldStart(const QELbase::Span& fields, int64_t at) {
  QELbase::Span start = fields;
  HeldStart held;
  if (start.seek(at) >= 0) held.data = start.heldRun(&held.count);
  return held;
}

// A block of the size first bytes of the list at at: those the window holds
// copied, the rest read straight from the stream, so that no byte is read
// twice and none goes through the window's blocks. Null when the read fails.
IndexEntries::Block readFirstBytes(StreamPtr* holder, int64_t at, HeldStart start, uint64_t size) {
  const uint64_t copied = std::min(size, start.count);
  IndexEntries::Block block(static_cast<uint8_t*>(QELbase::allocate(size, __FILE_NAME__, __LINE__)));
  if (copied > 0) std::memcpy(block.get(), start.data, copied);
  if (size > copied && readHeld(holder, at + int64_t(copied), block.get() + copied, size - copied) < 0) return {};
  return block;
}

// The index of a list of up to kWholeListSize bytes at the span's
// position, read in one block of the list's first bytes: as many as the
// index takes when every name is about as long as the first, with some
// room; a list whose index is longer is read whole. Its records are read
// when a walk asks for them (Image::holdRecords), so that a fetch by name
// reads no more than the index and its one record; whole reads the records
// with the index instead, in the same block, for a list that is about to be
// walked. 0 when the list is larger, does not fit the span or cannot be read
// so (readIndex through the span then gives its result).
int32_t readSmallList(StreamPtr* holder, QELbase::Span& in, bool whole, IndexedListHead* head,
                      IndexEntries* entries) {
  QELbase::Span fields = in;
  uint32_t listSize = 0;
  if (fields.read(listSize) < 0 || listSize < uint32_t(QELparam::kEmptyIndexedListSize) ||
      listSize > kWholeListSize || in.need(listSize) < 0) {
    return 0;
  }
  uint64_t held = listSize;
  int32_t count = 0;
  uint32_t firstName = 0;
  if (!whole && fields.read(count) >= 0 && count > 0 && fields.peek(firstName) >= 0) {
    const uint64_t perEntry = uint64_t(firstName) + uint64_t(QELparam::kMinIndexEntrySize) + kIndexEntryRoom;
    held = std::min<uint64_t>(listSize, 8 + uint64_t(count) * perEntry + kIndexBlock);
  }
  const int64_t at = in.position();
  const HeldStart start = heldStart(fields, at);
  IndexEntries::Block block = readFirstBytes(holder, at, start, held);
  if (!block) return 0;
  const int32_t r = QELparam::readIndex(std::move(block), held, at, head, entries);
  if (r != kStreamBeyondLimit || held == listSize) return r;
  IndexEntries::Block list = readFirstBytes(holder, at, start, listSize);
  if (!list) return 0;
  return QELparam::readIndex(std::move(list), at, head, entries);
}

// The index of a list larger than kWholeListSize (a file's root, most
// often) at the span's position, parsed in place in a block of the list's
// first bytes: those the window holds already, and as many more, read
// straight from the stream, as the index takes when every name is about as
// long as the first. This spares the copy of the index out of the window.
// 0 when the list is smaller, does not fit the span, its index runs past
// the block or the block cannot be read (readIndex through the span then
// gives the result).
int32_t readLargeIndex(StreamPtr* holder, QELbase::Span& in, IndexedListHead* head, IndexEntries* entries) {
  QELbase::Span fields = in;
  uint32_t listSize = 0;
  int32_t count = 0;
  uint32_t firstName = 0;
  if (fields.read(listSize) < 0 || listSize <= kWholeListSize || in.need(listSize) < 0 || fields.read(count) < 0 ||
      count < 0 || !QELparam::countFits(count, listSize) || (count > 0 && fields.peek(firstName) < 0) ||
      firstName > QELparam::kMaxNameLength) {
    return 0;
  }
  const int64_t at = in.position();
  const HeldStart start = heldStart(fields, at);
  const uint64_t perEntry = uint64_t(firstName) + uint64_t(QELparam::kMinIndexEntrySize) + kIndexEntryRoom;
  const uint64_t guess = 8 + uint64_t(count) * perEntry;
  if (guess > start.count + kLargeIndexBlock) return 0;
  const uint64_t held = std::min<uint64_t>(listSize, std::max(guess, start.count));
  IndexEntries::Block block = readFirstBytes(holder, at, start, held);
  if (!block) return 0;
  const int32_t r = QELparam::readIndex(std::move(block), held, at, head, entries);
  return r == kStreamBeyondLimit && held < listSize ? 0 : r;
}

const TLabel& accessorName() {
  static const TLabel name(QELapi::kNarrow, const_cast<char*>("ParamListAccessor"), 0, false);
  return name;
}

// The path every accessor starts with, a view of the text: most lists take
// their own path straight after they are made.
TLabel rootPath() { return TLabel(QELapi::kNarrow, const_cast<char*>("/"), 0, false); }

}  // namespace

// An edit writes its records behind the ones it keeps, inside a list that
// ends the file, so a body without a length stops at the next record.
int64_t QELparam::readEntryEnd(const std::ios* stream) {
  const ReadScope* scope = scopeOf(stream);
  if (!scope) return -1;
  return scope->list ? scope->list->m_image->recordEnd(scope->body) : scope->parentEnd;
}

// Construction and binding.

ParamListAccessor::ParamListAccessor() : m_path(rootPath()) {}

ParamListAccessor::ParamListAccessor(std::ios* stream, int32_t offset, uint32_t, bool owns)
    : StreamAccessor(stream, offset, owns), m_path(rootPath()) {
  const StreamPtr* bound = StreamAccessor::streamPtr();
  if (!bound) return;
  // The size query and the index reads each take the stream's lock: held
  // once for all of them.
  const QELbase::SynchGuard lock(bound->isInput() ? StreamPtr::kLockOrder : QELbase::Synch::kNoLock);
  commit();
  if (m_loadResult >= 0) m_rootOffset = uint32_t(offset);
}

ParamListAccessor::ParamListAccessor(const ParamListAccessor& other)
    : ParamList(other),
      StreamAccessor(other),
      m_path(other.m_path),
      m_image(other.m_image),
      m_imageGeneration(other.m_imageGeneration),
      m_listOffset(other.m_listOffset),
      m_parentOffset(other.m_parentOffset),
      m_rootOffset(other.m_rootOffset),
      m_depth(other.m_depth),
      m_loadResult(other.m_loadResult),
      m_followLinks(other.m_followLinks),
      m_detached(other.m_detached) {
  joinState();
}

ParamListAccessor::~ParamListAccessor() { leaveState(); }

void ParamListAccessor::destroy(uint32_t flags) { QELbase::destroyObject(this, flags); }

const TLabel& ParamListAccessor::typeName() const { return accessorName(); }

QELapi::Param* ParamListAccessor::clone() const { return QEL_COPY(*this); }

ParamListAccessor* ParamListAccessor::fromApi(const QELapi::Param* param) {
  ParamList* list = ParamList::fromApi(param);
  // The class is final: a list of the library with this class's name object is one.
  return list && &list->typeName() == &accessorName() ? static_cast<ParamListAccessor*>(list) : nullptr;
}

// The holder's operations lock by themselves, so a const accessor may use them.
StreamPtr* ParamListAccessor::holder() const { return const_cast<StreamPtr*>(StreamAccessor::streamPtr()); }

void ParamListAccessor::joinState() {
  StreamPtr* bound = holder();
  std::lock_guard lock(Shared::mutex());
  Shared* target = bound ? Shared::of(bound) : nullptr;
  if (target == m_state) return;
  // Everything that can fail comes before the first change of a state.
  if (target) target->reserveOne();
  if (m_state) m_state->remove(this);
  m_state = target;
  if (m_state) m_state->add(this);
}

void ParamListAccessor::leaveState() {
  if (!m_state) return;
  std::lock_guard lock(Shared::mutex());
  m_state->remove(this);
  m_state = nullptr;
}

void ParamListAccessor::unbind() { setStream(nullptr, 0, false); }

// A state is shared by the accessors bound to its holder, so that the holder
// outlives it: an accessor leaves it before its reference to the holder goes.
void ParamListAccessor::setStream(std::ios* stream, int32_t offset, bool owns) {
  StreamPtr* next = stream ? StreamTable::acquire(stream, owns) : nullptr;
  if (next != holder()) leaveState();
  adoptHolder(next, offset);
  if (!next) m_image.reset();
}

void ParamListAccessor::commit() {
  const Placement placement = std::exchange(m_pending, Placement{});
  m_listOffset = StreamAccessor::offset();
  m_parentOffset = placement.parentOffset;
  m_depth = placement.depth;
  m_detached = false;
  m_image.reset();
  joinState();
  load(placement.limit);
}

int32_t ParamListAccessor::fromStream(std::istream& in, int32_t offset, uint32_t) {
  const int32_t read = QELbase::noThrow(int32_t(kStreamOther), [&] { return bindAndRead(in, offset); });
  // A failed allocation can come between the binding and its state.
  if (read == kStreamOther) unbind();
  return read;
}

int32_t ParamListAccessor::bindAndRead(std::istream& in, int32_t offset) {
  const ReadLevel level;
  const ReadScope* scope = scopeOf(&in);
  const int32_t depth = scope ? scope->depth + 1 : 0;
  if (!level.allowed() || depth > kMaxDepth || offset < 0) {
    unbind();
    return kStreamInvalid;
  }
  if (!scope && QELbase::TransientStream::marked(&in)) return fromCopy(in, offset);
  m_pending = scope ? Placement{scope->parentOffset, scope->parentEnd, depth} : Placement{};
  // A list read as a child of an accessor binds to that accessor's holder.
  StreamPtr* parentHolder = scope && scope->list ? scope->list->holder() : nullptr;
  if (parentHolder && parentHolder->stream() == &in) {
    if (parentHolder != holder()) leaveState();
    shareHolder(parentHolder, offset);
  } else {
    setStream(&in, offset, false);
  }
  if (m_loadResult < 0 || !m_image) {
    const int32_t code = m_loadResult < 0 ? m_loadResult : int32_t(kStreamNoStream);
    unbind();
    return code;
  }
  m_rootOffset = scope ? scope->rootOffset : uint32_t(offset);
  return int32_t(m_image->head.size);
}

// The list's S bytes go into a stream of its own, which the binding owns,
// so that the list outlives the stream it was read from.
int32_t ParamListAccessor::fromCopy(std::istream& in, int32_t offset) {
  using CopyStream = std::basic_stringstream<char, std::char_traits<char>, QELbase::HookAllocator<char>>;
  unbind();
  uint32_t size = 0;
  const int32_t r = QELbase::readField(in, offset, size);
  if (r < 0) return r;
  const int64_t left = QELbase::bytesAfter(in, offset);
  if (left < 0) return int32_t(left);
  if (size < uint32_t(QELparam::kEmptyIndexedListSize)) return kStreamInvalid;
  if (int64_t(size) > left) return kStreamBeyondLimit;
  QELbase::Vector<char> bytes(size);
  const int32_t got = QELbase::readBlock(in, offset, bytes.data(), size, 1);
  if (got < 0) return got;
  auto* copy = StreamPtr::newStream<CopyStream>(std::ios::in | std::ios::out | std::ios::binary);
  if (!copy->write(bytes.data(), std::streamsize(size))) {
    StreamPtr::deleteStream(copy);
    return kStreamOther;
  }
  setStream(copy, 0, true);
  if (m_loadResult < 0 || !m_image) {
    const int32_t code = m_loadResult < 0 ? m_loadResult : int32_t(kStreamNoStream);
    unbind();
    return code;
  }
  m_rootOffset = 0;
  return int32_t(m_image->head.size);
}

void ParamListAccessor::bindAt(std::ios* stream, int32_t offset) {
  setStream(stream, offset, false);
  m_rootOffset = uint32_t(std::max(offset, 0));
}

void ParamListAccessor::setRootOffset(uint32_t offset) { m_rootOffset = offset; }

int32_t ParamListAccessor::offset() const { return int32_t(m_listOffset); }

void ParamListAccessor::setPath(QELapi::TextRef path) {
  QELbase::noThrow([&] { m_path.setRef(path); });
}

void ParamListAccessor::adoptPath(TLabelPtrArg path) { m_path = std::move(path); }

// The index.

// A size measured before an edit is not kept after it.
int64_t ParamListAccessor::streamSize() const {
  const int64_t known = m_state->streamSize.load(std::memory_order_acquire);
  if (known >= 0) return known;
  const uint64_t seen = m_state->generation.load(std::memory_order_acquire);
  const int64_t size = holder()->byteSize();
  if (size < 0) return size;
  std::lock_guard lock(Shared::mutex());
  if (m_state->generation.load(std::memory_order_relaxed) == seen) {
    m_state->streamSize.store(size, std::memory_order_release);
  }
  return size;
}

int32_t ParamListAccessor::readImage(int64_t limit) const {
  StreamPtr* bound = holder();
  if (!bound || !m_state) return kStreamNoStream;
  if (!bound->isInput()) return kStreamNotReadable;
  if (m_listOffset < 0 || m_listOffset > kMaxStreamOffset) return kStreamInvalid;
  const int64_t size = streamSize();
  if (size < 0) return int32_t(size);
  const int64_t end = limit < 0 ? size : std::min(limit, size);
  std::shared_ptr<const Image> image;
  uint64_t seen = 0;
  {
    std::lock_guard lock(Shared::mutex());
    seen = m_state->generation.load(std::memory_order_relaxed);
    image = m_state->cache.find(m_listOffset);
  }
  if (image && image->head.end() > end) return kStreamBeyondLimit;
  if (!image) {
    QELbase::StreamWindow window(&readHeld, bound, m_listOffset, end, kIndexBlock);
    holdBodyStart(window, bound->stream(), m_listOffset, seen);
    QELbase::Span in = window.span();
    // The size word, the count and the first name's length, read once for
    // every way below to read the index; a failed read is met again there
    // and gives its code.
    in.prefetch(kIndexHead);
    IndexedListHead head;
    IndexEntries entries;
    int32_t r = readSmallList(bound, in, takenByPosition(bound->stream(), m_listOffset), &head, &entries);
    if (r == 0) r = readLargeIndex(bound, in, &head, &entries);
    if (r == 0) r = QELparam::readIndex(in, &head, &entries);
    if (r < 0) return r;
    image = Image::make(head, std::move(entries));
    std::lock_guard lock(Shared::mutex());
    m_state->store(m_listOffset, seen, image);
  }
  // Names handed out stay valid while the list is unchanged.
  if (!m_image || !m_image->sameAs(*image)) {
    m_image = std::move(image);
  } else if (m_imageGeneration != seen) {
    // The index is unchanged, but the records behind it may not be.
    m_image->forgetRecords();
  }
  m_imageGeneration = seen;
  return int32_t(m_image->head.size);
}

int32_t ParamListAccessor::load(int64_t limit) const {
  m_loadResult = readImage(limit);
  if (m_loadResult < 0) m_image.reset();
  return m_loadResult;
}

bool ParamListAccessor::current() const {
  if (m_detached || !m_state || !holder()) return false;
  const uint64_t now = m_state->generation.load(std::memory_order_acquire);
  if (m_image && m_imageGeneration == now) return true;
  // Read again inside the parent as it stands now.
  int64_t limit = -1;
  if (m_parentOffset >= 0) {
    uint32_t parentSize = 0;
    if (readU32(holder(), m_parentOffset, &parentSize) < 0) return false;
    limit = m_parentOffset + parentSize;
  }
  return load(limit) >= 0;
}

int32_t ParamListAccessor::findEntry(const TLabel& name) const {
  return current() ? m_image->find(name) : -1;
}

int32_t ParamListAccessor::count() const { return current() ? m_image->head.count : 0; }

int32_t ParamListAccessor::getNames(const TLabel*** names) const {
  return QELbase::noThrow(int32_t(0), [&]() -> int32_t {
    *names = nullptr;
    if (!current() || m_image->entries.empty()) return 0;
    const IndexEntries& entries = m_image->entries;
    // The names are made first: a failure after the table was allocated would leak it.
    entries.name(0);
    auto** out = static_cast<const TLabel**>(
        QELbase::allocate(uint64_t(entries.size()) * sizeof(TLabel*), __FILE_NAME__, __LINE__));
    for (size_t i = 0; i < entries.size(); ++i) out[i] = &entries.name(i);
    *names = out;
    return int32_t(entries.size());
  });
}

int64_t ParamListAccessor::recordOffsetOf(TLabelArg name) const {
  const int32_t i = findEntry(name);
  return i < 0 ? -1 : m_listOffset + m_image->entries.recordOffset(size_t(i));
}

int32_t ParamListAccessor::failure() const {
  if (m_detached) return kStreamInvalid;
  return m_loadResult < 0 ? m_loadResult : int32_t(kStreamInvalid);
}

// Bound to nothing, the accessor is the empty list, 8 bytes like any other
// empty list; a bound list that cannot be read has no size.
int32_t ParamListAccessor::size() const {
  if (current()) return int32_t(m_image->head.size);
  return holder() ? failure() : QELparam::kEmptyIndexedListSize;
}

int32_t ParamListAccessor::toStream(std::ostream& out, int32_t offset) const {
  if (current()) {
    auto* self = const_cast<ParamListAccessor*>(this);
    return self->StreamAccessor::toStream(out, offset, int32_t(m_listOffset), int32_t(m_image->head.size));
  }
  const StreamPtr* bound = holder();
  if (!bound) {
    static const uint8_t kEmpty[QELparam::kEmptyIndexedListSize] = {8, 0, 0, 0, 0, 0, 0, 0};
    return QELbase::writeBlock(out, offset, kEmpty, sizeof(kEmpty), 4);
  }
  return bound->isInput() ? failure() : reportStreamError(kRead, "toStream");
}

// Reading children.

bool ParamListAccessor::readChild(const TLabel& name, ChildRead* out) const {
  StreamPtr* bound = holder();
  if (!bound) return false;
  if (!bound->isInput()) {
    reportStreamError(kRead, "getParam");
    return false;
  }
  const int32_t i = findEntry(name);
  return i >= 0 && readChildAt(i, &name, out);
}

bool ParamListAccessor::recordOf(StreamPtr* bound, int32_t i, RecordHeader* record, bool byPosition,
                                 BodyStart* start) const {
  return m_image->knownRecord(i, record) || m_image->heldRecord(i, record) ||
         readRecordRun(bound, i, record, byPosition, start);
}

// A number's value from the bytes a record run brought along or from a list
// read whole: its type code, and its body bytes as stored.
bool ParamListAccessor::numberInMemory(int32_t i, const RecordHeader& record, uint32_t* typeCode,
                                       uint64_t* body) const {
  if (m_image->knownValue(i, typeCode, body)) return true;
  *typeCode = record.typeCode;
  return m_image->heldBody(record, QELparam::primBodySize(int32_t(record.typeCode)), body);
}

// name: the entry's name when the caller holds it; a list child takes its
// path from it.
bool ParamListAccessor::readChildAt(int32_t i, const TLabel* name, ChildRead* out) const {
  StreamPtr* bound = holder();
  RecordHeader record;
  BodyStart start;
  if (!recordOf(bound, i, &record, name == nullptr, &start)) return false;
  if (!ParamList::storedCodeAllowed(record.typeCode)) return false;
  const auto code = int32_t(record.typeCode);
  if (record.typeCode == kTypeCode && m_depth >= kMaxDepth) return false;
  uint64_t body = 0;
  uint32_t known = 0;
  if (numberInMemory(i, record, &known, &body)) {
    // The value is made from the bytes its record run brought along, or from the list read whole.
    Owned<QELapi::Param> value(QELparam::createPrimParam(code, reinterpret_cast<const uint8_t*>(&body)));
    if (!value) return false;
    out->object = std::move(value);
    out->record = record;
    out->bodyLength = QELparam::primBodySize(code);
    return true;
  }
  Owned<QELapi::Param> child(QELbase::Types::create(code));
  if (!child) return false;
  // The library's own lists take the new path's buffer over (setPath would
  // copy it); a list a host's factory made gets a copy.
  ParamList* own = ParamList::fromApi(child.get());
  if (QELapi::ParamList* list = asList(child.get())) {
    TLabel path(childPath(m_path, name ? *name : m_image->entries.name(size_t(i))));
    if (own) {
      own->adoptPath(TLabelPtrArg(path));
    } else {
      list->setPath(QELapi::TextRef(path));
    }
  }
  const ChildByPosition position(name == nullptr);
  const int32_t r = readBody(bound, *child, record.bodyOffset, code, start);
  if (r < 0 || !record.bodyFits(r)) return false;
  // The class is final: a list of the library with this class's name object is one.
  if (own && &own->typeName() == &accessorName()) static_cast<ParamListAccessor*>(own)->m_rootOffset = m_rootOffset;
  out->object = std::move(child);
  out->record = record;
  out->bodyLength = r;
  return true;
}

namespace {

// The block a walk reads from entry i's record: up to a short block past
// the last of the records after it that follow each other within a gap, in
// stored order, inside the run block.
int64_t runBlock(const IndexEntries& entries, const IndexedListHead& head, int32_t i) {
  const int64_t first = head.offset + entries.recordOffset(size_t(i));
  int64_t last = first;
  for (size_t j = size_t(i) + 1; j < entries.size(); ++j) {
    const int64_t position = head.offset + entries.recordOffset(j);
    if (position <= last || position - last > kRecordRunGap || position - first + kRecordBlock > kRecordRunBlock) {
      break;
    }
    last = position;
  }
  return last - first + kRecordBlock;
}

}  // namespace

// The header of entry i's record, remembered in the shared index with its
// value's body when the block holds it. The block is short for a lone
// fetch and long when the entry before is known, as in a walk, which also
// remembers the records after it that lie whole in the same block (the
// first block of a window starts at the first byte read) with the bodies of
// their values, so that the entries after it are read with no stream read
// at all; a read of the first entry by position starts such a walk. A walk
// over a small list has all of its records read in one block and read in
// place instead. The headers after the first are parsed in place with
// readRecordHeader's checks.
bool ParamListAccessor::readRecordRun(StreamPtr* bound, int32_t i, RecordHeader* record, bool byPosition,
                                      BodyStart* start) const {
  const Image& image = *m_image;
  const IndexedListHead& head = image.head;
  RecordHeader before;
  const bool walking = i > 0 ? image.knownRecord(i - 1, &before) : byPosition;
  if (walking && image.holdRecords(bound) && image.heldRecord(i, record)) return true;
  const int64_t block = walking ? runBlock(image.entries, head, i) : kRecordBlock;
  QELbase::StreamWindow window(&readHeld, bound, head.offset, head.end(), block);
  QELbase::Span list = window.span();
  if (QELparam::readRecordHeader(list, head, image.entries.recordOffset(size_t(i)), record) < 0) return false;
  // One read through the span itself leaves it holding the block.
  uint32_t first = 0;
  uint64_t held = 0;
  const uint8_t* bytes = nullptr;
  if (list.seek(record->position) < 0 || list.read(first) < 0 || list.seek(record->position) < 0 ||
      !(bytes = list.heldRun(&held))) {
    walking ? image.remember(i, *record) : image.rememberFetched(i, *record, nullptr);
    return true;
  }
  // The block ends inside the list.
  const int64_t base = record->position;
  const int64_t blockEnd = base + int64_t(held);
  // A list's body starts with its size word and index: the list bound there
  // takes what the block holds of them.
  if (start && record->typeCode == kTypeCode && record->bodyOffset < blockEnd) {
    start->count = uint32_t(std::min<int64_t>(blockEnd - record->bodyOffset, int64_t(sizeof start->bytes)));
    std::memcpy(start->bytes, bytes + (record->bodyOffset - base), start->count);
    start->at = record->bodyOffset;
    start->generation = m_imageGeneration;
  }
  if (!walking) {
    // A lone fetch keeps its value too, so that fetching it again reads nothing.
    const int32_t size = QELparam::primBodySize(int32_t(record->typeCode));
    const bool inBlock = size > 0 && record->bodyFits(size) && record->bodyOffset + size <= blockEnd;
    const uint64_t body = inBlock ? loadLow(bytes + (record->bodyOffset - base), size) : 0;
    image.rememberFetched(i, *record, inBlock ? &body : nullptr);
    return true;
  }
  const bool values = image.holdsValues();
  // The codes of a list's records mostly repeat.
  uint32_t lastCode = 0;
  int32_t lastSize = 0;
  const auto remember = [&](size_t entry, const RecordHeader& header) {
    if (header.typeCode != lastCode) {
      lastCode = header.typeCode;
      lastSize = QELparam::primBodySize(int32_t(lastCode));
    }
    const int32_t size = lastSize;
    if (values && size > 0 && header.bodyFits(size) && header.bodyOffset + size <= blockEnd) {
      const uint64_t body = loadLow(bytes + (header.bodyOffset - base), size);
      image.rememberValue(int32_t(entry), header, body);
    } else {
      image.remember(int32_t(entry), header);
    }
  };
  remember(size_t(i), *record);
  // Past the first record's name: every later one lies in the record area.
  int64_t after = record->bodyOffset;
  for (size_t j = size_t(i) + 1; j < image.entries.size(); ++j) {
    const int64_t position = head.offset + image.entries.recordOffset(j);
    if (position < after || position + QELparam::kMinRecordSize > blockEnd) break;
    const uint8_t* at = bytes + (position - base);
    const uint32_t nameLength = loadU32(at);
    if (nameLength > QELparam::kMaxNameLength ||
        int64_t(nameLength) > blockEnd - position - QELparam::kMinRecordSize) {
      break;
    }
    const int64_t bodyOffset = position + QELparam::kMinRecordSize + nameLength;
    remember(j, RecordHeader{position, nameLength, loadU32(at + 4 + nameLength), bodyOffset, head.end()});
    after = bodyOffset;
  }
  return true;
}

// The child reads the shared stream itself, under the stream's lock; an
// accessor it binds there learns that it lies inside this list.
int32_t ParamListAccessor::readBody(StreamPtr* bound, QELapi::Param& child, int64_t bodyOffset, int32_t code,
                                    const BodyStart& start) const {
  const IndexedListHead& head = m_image->head;
  const bool held = start.at == bodyOffset;
  const ScopeEntry scope(bound->stream(), head.offset, head.end(), m_depth, m_rootOffset, this, bodyOffset,
                         held ? start.bytes : nullptr, held ? start.count : 0, start.generation);
  StreamReadGuard guard(bound);
  std::istream* in = guard.stream();
  if (!in) return kStreamNotReadable;
  const int32_t r = child.fromStream(*in, int32_t(bodyOffset), uint32_t(code));
  in->clear();
  return r;
}

QELapi::Param* ParamListAccessor::readFollowing(const TLabel& name) const {
  ChildRead child;
  return readChild(name, &child) ? followingChild(child) : nullptr;
}

QELapi::Param* ParamListAccessor::followingChild(ChildRead& child) const {
  if (!m_followLinks || child.object->typeCode() != StreamSymLink::kTypeCode) return child.object.release();
  // Code 50 is the string interface by contract, whoever made the object.
  return follow(*static_cast<const QELapi::TString*>(child.object.get()), child.record.position);
}

ParamListAccessor* ParamListAccessor::openRoot() const {
  StreamPtr* bound = holder();
  if (!bound || m_rootOffset > uint32_t(kMaxStreamOffset)) return nullptr;
  Owned<ParamListAccessor> root(QEL_NEW ParamListAccessor());
  root->bindAt(bound->stream(), int32_t(m_rootOffset));
  return root->m_loadResult < 0 ? nullptr : root.release();
}

QELapi::Param* ParamListAccessor::follow(const QELapi::TString& text, int64_t linkPosition) const {
  const Hop hop(linkPosition);
  if (!hop.allowed()) return nullptr;
  const StreamSymLink link{TLabelArg(text)};
  if (link.isSiblingName()) return lookup(link, nullptr);
  TLabel target;
  link.resolve(&target, m_path);
  if (target.length() <= 0) return nullptr;
  const Owned<ParamListAccessor> root(openRoot());
  return root ? root->lookup(target, nullptr) : nullptr;
}

QELapi::Param* ParamListAccessor::lookup(const TLabel& path, bool* found) const {
  Owned<QELapi::Param> held;
  const ParamListAccessor* list = this;
  TLabel remaining;
  remaining.viewLabel(path);
  for (;;) {
    const PathParts parts(remaining);
    if (!parts.valid()) return nullptr;
    if (!parts.split()) {
      if (!found) return list->readFollowing(parts.first());
      *found = list->findEntry(parts.first()) >= 0;
      return nullptr;
    }
    Owned<QELapi::Param> child(list->readFollowing(parts.first()));
    QELapi::ParamList* sublist = asList(child.get());
    if (!sublist) return nullptr;
    TLabel rest;
    rest.viewLabel(parts.rest());
    if (ParamListAccessor* next = fromApi(child.get())) {
      list = next;
      held = std::move(child);
      remaining.viewLabel(rest);
      continue;
    }
    const QELapi::TextRef literal;
    if (!found) return sublist->getParam(literal, asArg(rest));
    *found = sublist->exists(literal, asArg(rest));
    return nullptr;
  }
}

bool ParamListAccessor::exists(QELapi::TextRef format, ...) const {
  va_list args;
  va_start(args, format);
  const bool result = QELbase::noThrow(false, [&]() -> bool {
    const QueryPath path(format, args);
    const WalkScope walk;
    bool found = false;
    lookup(path.text(), &found);
    return found;
  });
  va_end(args);
  return result;
}

QELapi::Param* ParamListAccessor::getParam(QELapi::TextRef format, ...) const {
  va_list args;
  va_start(args, format);
  QELapi::Param* const result = QELbase::noThrow<QELapi::Param*>(nullptr, [&]() -> QELapi::Param* {
    const QueryPath path(format, args);
    const WalkScope walk;
    return lookup(path.text(), nullptr);
  });
  va_end(args);
  return result;
}

QELapi::Param* ParamListAccessor::getParamRef(QELapi::TextRef, ...) { return nullptr; }

QELapi::Param* ParamListAccessor::getChild(TLabelArg name) const {
  const WalkScope walk;
  return readFollowing(name);
}

QELapi::Param* ParamListAccessor::getChildAt(int32_t i) const {
  return QELbase::noThrow<QELapi::Param*>(nullptr, [&]() -> QELapi::Param* {
    StreamPtr* bound = holder();
    if (!bound) return nullptr;
    if (!bound->isInput()) {
      reportStreamError(kRead, "getParam");
      return nullptr;
    }
    if (!current() || i < 0 || size_t(i) >= m_image->entries.size()) return nullptr;
    const WalkScope walk;
    ChildRead child;
    return readChildAt(i, nullptr, &child) ? followingChild(child) : nullptr;
  });
}

// A value that a record run remembered, or that lies in a list read whole,
// costs no read: the image is current, so the stream was readable when it
// was made. A list read whole remembers no values: its records are parsed
// where they lie. A walk reads most numbers through the view (walkedBody);
// a read out of line leaves the view behind for the reads after it.
bool ParamListAccessor::readNumberBody(int32_t i, uint32_t typeCode, int32_t size, uint64_t* body) const {
  if (i < 0 || !current() || size_t(i) >= m_image->entries.size()) return false;
  uint32_t code = 0;
  RecordHeader record;
  bool found = false;
  switch (m_image->heldNumber(i, typeCode, size, body)) {
    case Image::Held::kYes:
      found = true;
      break;
    case Image::Held::kNo:
      break;
    case Image::Held::kNotHeld:
      if (m_image->knownValue(i, &code, body)) {
        found = code == typeCode;
        break;
      }
      found = QELbase::noThrow(false, [&] {
        StreamPtr* bound = holder();
        if (!bound->isInput() || !recordOf(bound, i, &record, true) || record.typeCode != typeCode) return false;
        if (!record.bodyFits(size)) return false;
        *body = 0;
        return m_image->knownValue(i, &code, body) || m_image->heldBody(record, size, body) ||
               readShared(bound, record.bodyOffset, body, uint64_t(size)) >= 0;
      });
      break;
  }
  viewRecords();
  return found;
}

// After current(); a list read whole or whose records a walk holds.
void ParamListAccessor::viewRecords() const {
  // A name that fits in a held list is never too long.
  static_assert(kWholeListSize <= QELparam::kMaxNameLength);
  const Image& image = *m_image;
  const uint8_t* bytes = image.recordBytes();
  if (!bytes || (m_walk.image == m_image && m_walk.seen == m_imageGeneration && m_walk.bytes == bytes)) return;
  const int64_t size = image.head.size;
  const int64_t firstRecord = QELparam::kIndexOffset + int64_t(image.head.indexSize);
  if (size > int64_t(kWholeListSize) || size - QELparam::kMinRecordSize < firstRecord) return;
  // current() found the binding in the present table, and so does the look
  // after this read: the table's generation read between is the binding's.
  const uint64_t table = StreamTable::generation();
  if (!holder()) return;
  m_walk = WalkView{m_image,
                    uint32_t(image.entries.size()),
                    &m_state->generation,
                    m_imageGeneration,
                    table,
                    bytes,
                    &image.entries,
                    firstRecord,
                    size,
                    size - QELparam::kMinRecordSize - firstRecord};
}

QELapi::Param* ParamListAccessor::followLink(const QELapi::TString& link) const {
  const WalkScope walk;
  return follow(link, -1);
}

namespace QELparam {

QELapi::Param* createParamListAccessor(int32_t typeCode) {
  if (typeCode != int32_t(ParamListAccessor::kTypeCode)) return nullptr;
  try {
    return QEL_NEW ParamListAccessor();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace QELparam
