/*
 * Presents the header fields, text lines and image tables of a binary file as a tree of nodes read
 * on request. A node holds its path, its place in the tree and the names listed there; a query is
 * matched against those names, and OldQELLevels then yields the value or the step down. Child
 * nodes share the parent's stream holder and, while it matches, one reference-counted snapshot,
 * which reads try before the stream. Fields can be located once the version is known, so initRoot
 * reads it when a root is set up. Failures come back as null, false, zero or negative codes.
 */
#include "content/OldQELList.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <istream>
#include <optional>
#include <string_view>
#include <utility>

#include "base/BinaryIO.h"
#include "base/ErrorLog.h"
#include "base/PrimParam.h"
#include "content/OldQELLevels.h"
#include "content/OldQELSnapshot.h"
#include "paramtree/StreamPtr.h"

using QELold::Field;

namespace QELold {

namespace {

// Counts the fields through the last enumerator, kTextBlock. The columns below follow the
// enumerators' order, so a field added or moved in the enum needs the same change in all three
// rows.
constexpr int32_t kFieldCount = int32_t(Field::kTextBlock) + 1;
// Header offsets per field for versions 3, 4 and 6 (-1: absent).
constexpr int32_t kOffsets[3][kFieldCount] = {
    {0, 8, 12, 16, 24, 32, 40, 48, -1, -1, 52, 56, 64, 72, 80, -1, -1, 88},
    {0, 8, 12, 16, 24, 32, 40, 48, 52, 56, 60, 64, 72, 80, 88, -1, -1, 96},
    {0, 8, 12, 16, 24, 32, 40, 48, 52, 56, 60, 64, 72, 80, 88, 108, 112, 132},
};
// These pin two known columns at compile time, so a shifted row or a reordered enum breaks the
// build instead of reading wrong header words.
static_assert(kOffsets[2][int32_t(Field::kImageFormat)] == 112);
static_assert(kOffsets[0][int32_t(Field::kTextBlock)] == 88);

}  // namespace

// Maps a version to its table row and gives the field's offset, or -1 for an unlisted version, an
// out-of-range field or a field the version lacks. Version 4 selects row 1, so its text block is
// at 96, while its kImageFormat gives -1.
int32_t fieldOffset(int32_t version, Field field) {
  const int32_t row = version == 3 ? 0 : version == 4 ? 1 : version == 6 ? 2 : -1;
  if (row < 0 || int32_t(field) < 0 || int32_t(field) >= kFieldCount) return -1;
  return kOffsets[row][int32_t(field)];
}

}  // namespace QELold

namespace {

// True when the label is 8-bit and has text; the callers rely on this before they cast data() to a
// char pointer.
bool isNarrowText(const TLabel& text) { return QELold::isNarrowName(text) && QELold::nameText(text); }

}  // namespace

OldQELList::OldQELList() : m_path("/") {}

OldQELList::OldQELList(std::ios* stream, int32_t offset, bool owns) : StreamAccessor(stream, offset, owns) {
  initRoot();
}

OldQELList::OldQELList(TLabelArg fileName) : StreamAccessor(fileName, std::ios::in | std::ios::binary) {
  initRoot();
}

// The copied names may view the snapshot's bytes, so the copy takes its own reference to keep them
// alive after the other node is gone.
OldQELList::OldQELList(const OldQELList& other)
    : ParamList(other), StreamAccessor(other), m_version(other.m_version), m_path(other.m_path),
      m_names(other.m_names), m_place(other.m_place), m_placeKnown(other.m_placeKnown),
      m_snapshot(other.m_snapshot) {
  if (m_snapshot) m_snapshot->addRef();
}

OldQELList::~OldQELList() {
  if (m_snapshot) m_snapshot->release();
}

void OldQELList::takeSnapshot() {
  dropSnapshot();
  m_snapshot = OldQELSnapshot::take(*this);
}

// Names viewed from the shared bytes become the node's own: the bytes hold
// the old binding, which must go with a new one. Without room for them the
// node has no names.
void OldQELList::dropSnapshot() {
  if (!m_snapshot) return;
  if (m_snapshot->keeps(m_names.fixed)) {
    // The view is emptied before the copying starts, so if the assignment throws, both lists are
    // empty and nothing points at bytes about to be released.
    const std::span<const TLabel> viewed = std::exchange(m_names.fixed, {});
    m_names.read.clear();
    QELbase::noThrow([&] { m_names.read.assign(viewed.begin(), viewed.end()); });
  }
  // Releasing comes after the copying, because this may be the last reference to the bytes that
  // the names were viewed from.
  m_snapshot->release();
  m_snapshot = nullptr;
}

// Gives the snapshot while it matches the bound stream holder and offset. After a rebinding it
// answers null, and readers fall back to the stream.
const OldQELSnapshot* OldQELList::snapshot() const {
  if (!m_snapshot) return nullptr;
  // The holder streamPtr() gives, without its virtual call: every read asks.
  return m_snapshot->matches(StreamAccessor::streamPtr(), offset()) ? m_snapshot : nullptr;
}

int64_t OldQELList::byteCount() const {
  const OldQELSnapshot* bytes = snapshot();
  return bytes ? bytes->streamBytes() : streamSize();
}

// Resets the node to the tree's root. The snapshot is taken last, from a node whose names and
// version are already set, and it replaces one left from an earlier binding.
void OldQELList::initRoot() {
  m_path = "/";
  m_place = {};
  m_placeKnown = true;
  OldQELLevels::namesOf(*this, m_place, &m_names);
  readVersion();
  takeSnapshot();
}

// Reads the version word directly, since readField needs the version to find an offset. A missing
// stream or failed read leaves 0, for which fieldOffset has no row, so later field reads fail.
void OldQELList::readVersion() {
  int32_t version = 0;
  if (!streamPtr() || readBytesAt(offset(), &version, sizeof version, "getParam") < 0) version = 0;
  m_version = version;
}

void OldQELList::destroy(uint32_t flags) { QELbase::destroyObject(this, flags); }

const TLabel& OldQELList::typeName() const {
  static const TLabel name(QELapi::kNarrow, const_cast<char*>("OldQELList"), 0, false);
  return name;
}

QELapi::Param* OldQELList::clone() const {
  return QELbase::noThrow<QELapi::Param*>(nullptr, [&] { return QEL_COPY(*this); });
}

// Binds the stream without owning it. The result is 0 even when the binding throws, so a caller
// can't tell failure from it.
int32_t OldQELList::fromStream(std::istream& in, int32_t offset, uint32_t) {
  QELbase::noThrow([&] { bindStream(static_cast<std::ios*>(&in), offset); });
  return 0;
}

int32_t OldQELList::toStream(std::ostream&, int32_t) const { return 0; }

// The tree is read-only: an operation changes nothing, yet it is reported as done with a size
// change of 0.
bool OldQELList::applyOp(int32_t* sizeChange, ParamListOp, TLabelArg, QELapi::Param*) {
  if (sizeChange) *sizeChange = 0;
  return true;
}

void OldQELList::setPath(QELapi::TextRef path) {
  QELbase::noThrow([&] {
    TLabel copy;
    copy.setRef(path);
    adoptPath(TLabelPtrArg(copy));
  });
}

// Makes the place unknown, so that later requests find it from the path by locate(). The root path
// is the exception: it re-reads names and version at once. For other paths the names and version
// stay as they were.
void OldQELList::adoptPath(TLabelPtrArg path) {
  m_path = std::move(path);
  m_placeKnown = false;
  if (QELold::sameName(m_path, "/")) initRoot();
}

// Rebinds the node under its present path. The old snapshot goes first, as its bytes belong to the
// previous binding.
void OldQELList::bindStream(std::ios* stream, int32_t offset) {
  StreamAccessor::setStream(stream, offset, false);
  dropSnapshot();
  // A copy is passed because adoptPath moves its argument into m_path, which must not be its own
  // source.
  TLabel own(m_path);
  adoptPath(TLabelPtrArg(own));
  // For the root path initRoot has normally taken the snapshot already; other paths still need
  // one.
  if (!m_snapshot) takeSnapshot();
}

// Changes the binding and drops the snapshot, but re-reads neither names nor version. Later reads
// go to the stream.
void OldQELList::setStream(std::ios* stream, int32_t offset, bool owns) {
  StreamAccessor::setStream(stream, offset, owns);
  dropSnapshot();
}

// Hands out a newly allocated array of pointers to the node's own labels, so the pointers hold
// while the node keeps its names. An empty list gives null and 0, and so does an exception,
// because the output is set after the array is filled.
int32_t OldQELList::getNames(const TLabel*** names) const {
  return QELbase::noThrow(int32_t(0), [&]() -> int32_t {
    *names = nullptr;
    const std::span<const TLabel> own = m_names.view();
    if (own.empty()) return 0;
    auto** out = static_cast<const TLabel**>(
        QELbase::allocate(uint64_t(own.size()) * sizeof(TLabel*), __FILE_NAME__, __LINE__));
    for (size_t i = 0; i < own.size(); ++i) out[i] = &own[i];
    *names = out;
    return int32_t(own.size());
  });
}

bool OldQELList::exists(QELapi::TextRef format, ...) const {
  va_list args;
  va_start(args, format);
  // noThrow stops exceptions inside the lambda, so va_end below is reached on failure too.
  const bool result = QELbase::noThrow(false, [&] {
    const QueryPath path(format, args);
    bool found = false;
    const QELbase::Owned<QELapi::Param> answer(lookup(path.text(), &found));
    return found;
  });
  va_end(args);
  return result;
}

QELapi::Param* OldQELList::getParam(QELapi::TextRef format, ...) const {
  va_list args;
  va_start(args, format);
  QELapi::Param* const result = QELbase::noThrow<QELapi::Param*>(nullptr, [&] {
    const QueryPath path(format, args);
    return lookup(path.text(), nullptr);
  });
  va_end(args);
  return result;
}

// With found set, only whether the path names something is asked: the last
// component is compared with the names, no value is made.
QELapi::Param* OldQELList::lookup(const TLabel& path, bool* found) const {
  // An 8-bit name without a separator, as a child is asked for by its name,
  // is its own only component.
  if (isNarrowText(path) && !std::strchr(static_cast<const char*>(path.data()), '/')) {
    return lookupName(path, found);
  }
  const PathParts parts(path);
  if (!parts.valid()) return nullptr;
  // walkPath builds its paths as 8-bit text, so both the query and this node's path must be
  // narrow. Other encodings go down one made node at a time below.
  if (parts.split() && isNarrowText(path) && isNarrowText(m_path)) return walkPath(parts, found);
  if (!parts.split()) return lookupName(parts.first(), found);
  QELbase::Owned<QELapi::Param> first(getChild(parts.first()));
  // The type code is checked before the cast: a value has no children, so a path that continues
  // past one yields null.
  if (!first || first->typeCode() != kTypeCode) return nullptr;
  const auto* sublist = static_cast<const OldQELList*>(first.get());
  // A path that ends in a separator, such as "a/", names the node itself.
  if (parts.rest().length() == 0) {
    if (found) *found = true;
    return found ? nullptr : first.release();
  }
  // The sublist stays owned by first until the deeper lookup returns.
  return sublist->lookup(parts.rest(), found);
}

// Answers for a single component. With found set it reports the listing without making an object;
// an unsupported version counts as not found, in line with listedChild, which gives null for it.
QELapi::Param* OldQELList::lookupName(const TLabel& name, bool* found) const {
  const bool listed = QELold::holdsName(m_names.view(), name);
  if (found) {
    *found = listed && QELold::isOldVersion(m_version);
    return nullptr;
  }
  return listed ? listedChild(name) : nullptr;
}

// Each step does what the request of a made node would: the node's names
// are read as they would be made, the component is looked for among them
// and the step down reads what that node's request reads. A node is made only
// where one is given out, and at the shots, whose request counts their names.
QELapi::Param* OldQELList::walkPath(const PathParts& parts, bool* found) const {
  using QELold::Level;
  if (!QELold::isOldVersion(m_version)) return nullptr;
  if (!QELold::holdsName(m_names.view(), parts.first())) return nullptr;
  QELold::Place place = m_place;
  // A node that was given its path by adoptPath has no known place yet, so the place is worked out
  // from the root first.
  if (!m_placeKnown && !locate(&place)) return nullptr;
  // Grows into the path of the parent of the next node. From "/" with the query "a/b/c" it becomes
  // "/a/" and then "/a/b/".
  QELbase::String path(static_cast<const char*>(m_path.data()));
  const auto nodeAt = [&](const TLabel& name, const QELold::Place& at) {
    return createNode(path, static_cast<const char*>(name.data()), at);
  };
  OldQELLevels::Listing listing;
  const TLabel* component = &parts.first();
  TLabel rest;
  rest.viewLabel(parts.rest());
  std::optional<PathParts> next;
  for (;;) {
    if (OldQELLevels::holdsValues(place.level)) {
      // Nothing lies below a value; it is made all the same, as a node's request makes it.
      const QELbase::Owned<QELapi::Param> value(OldQELLevels::child(*this, place, *component));
      return nullptr;
    }
    QELold::Place below = place;
    // The step is made on a copy, so place still describes the parent if the component names
    // nothing.
    if (!OldQELLevels::descend(*this, &below, *component)) return nullptr;
    // An empty rest means that the path ended in a separator. For "a/b/" the second round arrives
    // here with component "b" and gives out that node; at the shots the made node answers what
    // remains.
    if (below.level == Level::kShots || rest.length() == 0) {
      QELbase::Owned<OldQELList> node(nodeAt(*component, below));
      if (!node || rest.length() > 0) return node ? node->lookup(rest, found) : nullptr;
      if (found) *found = true;
      return found ? nullptr : node.release();
    }
    // An unreadable listing ends the walk, just as makeNode gives no node when the names cannot be
    // read.
    if (!OldQELLevels::listingOf(*this, below, &listing)) return nullptr;
    // component may point into next, so its text must be appended before emplace below replaces
    // that object.
    path.append(static_cast<const char*>(component->data()));
    path.push_back('/');
    place = below;
    next.emplace(rest);
    const TLabel& name = next->first();
    const bool listed = OldQELLevels::lists(listing, name);
    // No separator is left, so this is the last component: existence is settled by the listing,
    // and otherwise one value or one node is made.
    if (!next->split()) {
      if (found) {
        *found = listed;
        return nullptr;
      }
      if (!listed) return nullptr;
      if (OldQELLevels::holdsValues(place.level)) return OldQELLevels::child(*this, place, name);
      QELold::Place last = place;
      if (!OldQELLevels::descend(*this, &last, name)) return nullptr;
      return nodeAt(name, last);
    }
    if (!listed) return nullptr;
    component = &name;
    rest.viewLabel(next->rest());
  }
}

QELapi::Param* OldQELList::getChild(const TLabel& name) const {
  // Any other version answers nothing rather than ending the host.
  if (!QELold::isOldVersion(m_version)) return nullptr;
  if (!QELold::holdsName(m_names.view(), name)) return nullptr;
  return listedChild(name);
}

// Expects a name already found in the node's list. The version is tested again because lookupName
// comes here without going through getChild.
QELapi::Param* OldQELList::listedChild(const TLabel& name) const {
  if (!QELold::isOldVersion(m_version)) return nullptr;
  QELold::Place place = m_place;
  if (!m_placeKnown && !locate(&place)) return nullptr;
  return OldQELLevels::child(*this, place, name);
}

// Finds the place by walking m_path down from the root. Empty components are skipped, so the
// leading separator of "/a/b/" takes no step and the walk descends by "a" and then "b". False
// means that a component names nothing in the present stream.
bool OldQELList::locate(QELold::Place* place) const {
  *place = {};
  TLabel rest(m_path);
  while (rest.length() > 0) {
    const PathParts parts(rest);
    if (!parts.valid()) return false;
    if (parts.first().length() > 0) {
      if (!OldQELLevels::descend(*this, place, parts.first())) return false;
    }
    if (!parts.split()) break;
    // The remainder is copied out before rest is overwritten, since parts was built from rest.
    TLabel next(parts.rest());
    rest = std::move(next);
  }
  return true;
}

// Text that is not 8-bit cannot be joined byte by byte, so such a child gets its path from
// childPath; the rest take the quicker route through createNode.
OldQELList* OldQELList::createChildNode(const TLabel& name, const QELold::Place& place) const {
  if (!isNarrowText(m_path) || !isNarrowText(name)) {
    QELbase::Owned<OldQELList> child(makeNode(place));
    if (child) child->m_path = TLabel(childPath(m_path, name));
    return child.release();
  }
  return createNode(static_cast<const char*>(m_path.data()), static_cast<const char*>(name.data()), place);
}

OldQELList* OldQELList::createNode(std::string_view parent, std::string_view name,
                                   const QELold::Place& place) const {
  QELbase::Owned<OldQELList> child(makeNode(place));
  if (!child) return nullptr;
  // The 2 covers the closing separator and the terminating zero: "/" and "Ab" need 1 + 2 + 2 = 5
  // bytes for "/Ab/". The last copy below writes both bytes at once.
  const size_t size = parent.size() + name.size() + 2;
  // Most paths fit the node's own buffer: a node is made on every request.
  char* text = size <= sizeof child->m_pathText ? child->m_pathText
                                                : child->m_path.reserveNarrow(int32_t(size), false);
  std::memcpy(text, parent.data(), parent.size());
  std::memcpy(text + parent.size(), name.data(), name.size());
  std::memcpy(text + parent.size() + name.size(), "/", 2);
  // In the long case the text was written into the label's own storage; here the label has to be
  // pointed at the node's buffer.
  if (text == child->m_pathText) child->m_path.viewNarrow(text);
  return child.release();
}

// Makes a child without its path, which the callers fill in. The names are read through this node,
// as the child has no stream yet; when they cannot be read, there is no child.
QELbase::Owned<OldQELList> OldQELList::makeNode(const QELold::Place& place) const {
  QELbase::Owned<OldQELList> child(QEL_NEW OldQELList(Unnamed{}));
  const OldQELSnapshot* bytes = snapshot();
  // A node given the shared bytes may view its counted names from them.
  if (!OldQELLevels::namesOf(*this, place, &child->m_names, bytes)) return nullptr;
  child->m_version = m_version;
  if (bytes) {
    child->m_snapshot = const_cast<OldQELSnapshot*>(bytes);
    // The child's names may lie in these bytes, so it holds a reference of its own and can outlive
    // this node.
    child->m_snapshot->addRef();
  }
  // This node's own binding keeps the holder in the table: no lookup.
  if (auto* holder = const_cast<StreamPtr*>(StreamAccessor::streamPtr())) {
    child->shareHolder(holder, offset());
  } else {
    child->StreamAccessor::setStream(nullptr, offset(), false);
  }
  child->m_place = place;
  child->m_placeKnown = true;
  return child;
}

// Reads from an absolute stream position, trying the snapshot first and the guarded stream when
// the snapshot cannot supply the range. Returns 0 or the logged failure code, not a byte count.
int32_t OldQELList::readBytesAt(int64_t position, void* destination, uint64_t count,
                                const char* operation) const {
  if (const OldQELSnapshot* bytes = snapshot(); bytes && bytes->copy(position, destination, count)) return 0;
  StreamPtr* holder = const_cast<StreamPtr*>(streamPtr());
  if (!holder) return logStreamCode(operation, kStreamNoStream);
  int32_t r;
  {
    StreamReadGuard guard(holder);
    if (!guard.stream()) return logStreamCode(operation, kStreamNotReadable);
    QELbase::Span span;
    r = QELbase::Span::ofStream(*guard.stream(), position, &span);
    if (r >= 0) r = span.readBytes(destination, count);
  }
  return r < 0 ? logStreamCode(operation, r) : 0;
}

// Reads sizeof(T) bytes, so T must fit the stored field. With version 6 and a base offset of 100,
// the text block is read at 100 + 132 = 232, but kImageFormat at 112. An absent field gives
// kStreamInvalid without a log entry.
template <class T>
int32_t OldQELList::readField(Field field, T* value) const {
  const int32_t at = QELold::fieldOffset(m_version, field);
  if (at < 0) return kStreamInvalid;
  // Only the version word and the text block honour the base offset.
  const int64_t position = field == Field::kVersion || field == Field::kTextBlock ? int64_t(offset()) + at : at;
  return readBytesAt(position, value, sizeof(T), "readMetadataPrimitive");
}

// The template is defined in a source file, so the types that other sources use must be
// instantiated here; the further types of primitiveAt are instantiated by its own calls.
template int32_t OldQELList::readField(Field, int32_t*) const;
template int32_t OldQELList::readField(Field, uint32_t*) const;
template int32_t OldQELList::readField(Field, float*) const;
template int32_t OldQELList::readField(Field, double*) const;

namespace {

template <class T>
QELapi::Param* primitiveAt(const OldQELList& list, Field field) {
  T value{};
  if (list.readField(field, &value) < 0) return nullptr;
  return QEL_NEW PrimParam<T>(value);
}

}  // namespace

QELapi::Param* OldQELList::readMetadataPrimitive(Field field, uint32_t typeCode) const {
  return QELbase::noThrow<QELapi::Param*>(nullptr, [&]() -> QELapi::Param* {
    // Version 3 counts as one frame, so this answer comes as an int without a read, whatever type
    // was asked for.
    if (m_version == 3 && field == Field::kFrames) return QEL_NEW PrimParam<int>(1);
    // The type code decides both how many bytes are read and which PrimParam is made; an unlisted
    // code gives null.
    switch (typeCode) {
      case 1: return primitiveAt<bool>(*this, field);
      case 2: return primitiveAt<char>(*this, field);
      case 3: return primitiveAt<unsigned char>(*this, field);
      case 4: return primitiveAt<short>(*this, field);
      case 5: return primitiveAt<unsigned short>(*this, field);
      case 6: return primitiveAt<int>(*this, field);
      case 7: return primitiveAt<unsigned int>(*this, field);
      case 8: return primitiveAt<float>(*this, field);
      case 9: return primitiveAt<double>(*this, field);
      default: return nullptr;
    }
  });
}

int32_t OldQELList::readLine(int32_t index, TLabel* out, int64_t* after) const {
  LineText line;
  const int32_t r = readLineText(index, &line, after);
  if (r < 0) return r;
  // The length is measured again because readLineText may have removed separators from the line.
  const size_t size = std::strlen(line.data());
  std::memcpy(out->reserveNarrow(int32_t(size) + 1, false), line.data(), size + 1);
  return 0;
}

// Fills text with the zero-terminated line at the index and, when asked, stores the stream
// position after its newline. On a negative result, after is left untouched. A line without a
// newline within the limit or before the end of the stream is an error.
int32_t OldQELList::readLineText(int32_t index, LineText* text, int64_t* after) const {
  constexpr const char* kOperation = "readMetadataString";
  if (index < 0 || index >= QELold::kLineCount) {
    if (QELbase::errorLog) {
      QELbase::errorLog->add("%Ts::%s:  %s%d", static_cast<const QELapi::TString*>(&className()), kOperation,
                             "Tried to read string at invalid index == ", index);
    }
    return kStreamInvalid;
  }
  const int32_t block = QELold::fieldOffset(m_version, Field::kTextBlock);
  if (block < 0) return kStreamInvalid;
  StreamPtr* holder = const_cast<StreamPtr*>(streamPtr());
  if (!holder) return logStreamCode(kOperation, kStreamNoStream);
  char* const line = text->data();
  int32_t length = 0;
  int64_t next = 0;
  // Lines have no index in the file, so those before the wanted one are passed over in turn. A
  // full-size chunk is read, the newline found in it, and the span moved back to just after it:
  // "Ab" starting at 96 has length 2, so the next line starts at 99.
  const auto scan = [&](QELbase::Span& span) {
    int32_t r = 0;
    for (int32_t i = 0; r >= 0 && i <= index; ++i) {
      // A line and its "\n" take at most 1200 bytes.
      const int64_t start = span.position();
      // Near the end of the stream fewer bytes are asked for; with none left, the line does not
      // exist.
      const auto want = uint64_t(std::min<int64_t>(span.remaining(), QELold::kMaxLineLength + 1));
      r = want ? span.readBytes(line, want) : int32_t(kStreamBeyondLimit);
      if (r < 0) break;
      const void* end = std::memchr(line, '\n', want);
      if (!end) {
        r = kStreamBeyondLimit;
        break;
      }
      length = int32_t(static_cast<const char*>(end) - line);
      next = start + length + 1;
      r = span.seek(next);
    }
    return r;
  };
  const int64_t first = int64_t(offset()) + block;
  const OldQELSnapshot* bytes = snapshot();
  QELbase::Span span;
  int32_t r;
  // The sources are tried from cheapest to dearest: a line the snapshot has already split, a scan
  // of its bytes, then the guarded stream. A split line may carry a failure code, which is
  // reported like a failed scan.
  if (const OldQELSnapshot::Line* found = bytes ? bytes->line(first, index) : nullptr) {
    r = found->code;
    if (r >= 0) {
      std::memcpy(line, found->text, size_t(found->length));
      length = found->length;
      next = found->next;
    }
  } else if (bytes && bytes->spanFrom(first, &span)) {
    r = scan(span);
  } else {
    StreamReadGuard guard(holder);
    if (!guard.stream()) return logStreamCode(kOperation, kStreamNotReadable);
    r = QELbase::Span::ofStream(*guard.stream(), first, &span);
    if (r >= 0) r = scan(span);
  }
  if (r < 0) return logStreamCode(kOperation, r);
  line[length] = 0;
  // The internal name serves as a path component, so a separator inside it would split the path:
  // "a/b" becomes "ab". The position for after was computed from the unshortened line.
  if (index == QELold::kInternalNameLine) {
    char* kept = std::remove(line, line + length, '/');
    *kept = 0;
  }
  if (after) *after = next;
  return 0;
}

QELapi::Param* OldQELList::readMetadataString(int32_t index) const {
  return QELbase::noThrow<QELapi::Param*>(nullptr, [&]() -> QELapi::Param* {
    QELbase::Owned<TLabel> text(QEL_NEW TLabel());
    if (readLine(index, text.get(), nullptr) < 0) return nullptr;
    return text.release();
  });
}

// Gives at least 1: a stored count of zero or less becomes 1, and version 3 gives 1 without a
// read. The output is also 1 when a read fails, so the result code must be checked.
int32_t OldQELList::frameCount(int32_t* frames) const {
  *frames = 1;
  if (m_version == 3) return 0;
  int32_t stored = 0;
  const int32_t r = readField(Field::kFrames, &stored);
  if (r < 0) return r;
  *frames = std::max(stored, 1);
  return 0;
}

int32_t OldQELList::viewCount(int32_t* views) const { return readField(Field::kViews, views); }

// Finds an image's extent from start positions alone, as its end is where the next image begins.
// Channel 1 selects the alpha table, any other value the RGB table. The outputs are written only
// on success.
bool OldQELList::getImageOffsetAndSize(int64_t* imageOffset, int64_t* imageSize, int32_t channel, int32_t frame,
                                       int32_t view, int32_t views) const {
  constexpr const char* kOperation = "getImageOffsetAndSize";
  int32_t frames = 1;
  if (frameCount(&frames) < 0) return false;
  if (!streamPtr()) {
    logStreamCode(kOperation, kStreamNoStream);
    return false;
  }
  // The entry must lie in the table: view below V, frame below F.
  if (frame < 0 || frame >= frames || view < 0 || view >= views) return false;
  int32_t table = 0;
  if (readField(channel == 1 ? Field::kAlphaTable : Field::kRgbTable, &table) < 0) return false;
  // Entries run through all frames of a view before the next view. With 4 frames, view 2 and frame
  // 1 give entry 4 * 2 + 1 = 9; with 3 views the last entry is 11. The 64-bit arithmetic keeps
  // large counts from overflowing.
  const int64_t entry = int64_t(frames) * view + frame;
  const int64_t at = int64_t(table) + entry * QELold::kImageEntrySize;
  uint32_t start = 0;
  if (readBytesAt(at, &start, sizeof start, kOperation) < 0) return false;
  const int64_t streamBytes = byteCount();
  if (streamBytes < 0) return false;
  int64_t end = 0;
  if (entry + 1 < int64_t(frames) * views) {
    uint32_t next = 0;
    if (readBytesAt(at + QELold::kImageEntrySize, &next, sizeof next, kOperation) < 0) return false;
    end = next;
  } else if (channel == 1) {
    // The last alpha image has no successor and runs to the end of the stream, whereas the last
    // RGB image, below, ends where the first alpha image starts.
    end = streamBytes;
  } else {
    int32_t alphaTable = 0;
    uint32_t firstAlpha = 0;
    if (readField(Field::kAlphaTable, &alphaTable) < 0 ||
        readBytesAt(alphaTable, &firstAlpha, sizeof firstAlpha, kOperation) < 0) {
      return false;
    }
    end = firstAlpha;
  }
  const int64_t limit = std::min<int64_t>(streamBytes, QELbase::kMaxStreamOffset);
  // Rejects entries that run backwards or past the stream. Equal positions pass and give a size of
  // 0; 500 and 800 give offset 500 and size 300.
  if (start > limit || end < start || end > limit) return false;
  *imageOffset = start;
  *imageSize = end - start;
  return true;
}

// Takes the value from the header field in version 6 and from a tag in the description line in
// version 4. A result of 0.0 can also mean another version, a missing tag or a failed read.
double OldQELList::getGait() const {
  return QELbase::noThrow(0.0, [&]() -> double {
    if (m_version == 6) {
      float gait = 0;
      return readField(Field::kGait, &gait) < 0 ? 0.0 : double(gait);
    }
    if (m_version != 4) return 0.0;
    LineText line;
    if (readLineText(QELold::kDescriptionLine, &line, nullptr) < 0) return 0.0;
    TLabel description, tag;
    description.viewNarrow(line.data());
    tag.viewNarrow("<GAIT,");
    const int32_t at = description.find(0, tag);
    if (at < 0) return 0.0;
    // Parsing starts right after the tag's comma: in "x<GAIT,1.5>" the tag is at 1 and 6
    // characters long, so start is 7.
    int32_t start = at + tag.length();
    return description.toDouble(&start);
  });
}
