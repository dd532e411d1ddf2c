#include "paramtree/ParamListCache.h"

#include <cstring>
#include <iostream>
#include <memory>
#include <new>

#include "base/BinaryIO.h"
#include "base/TransientStream.h"
#include "base/Types.h"
#include "paramtree/IndexedList.h"
#include "paramtree/ParamListAccessor.h"
#include "qel/Mesh.h"
#include "qel/PrimP.h"

using QELbase::Owned;
using QELparam::kMaxStreamOffset;

namespace {

constexpr uint32_t kTypeInt = 6;

struct ReleaseArray {
  void operator()(void* block) const noexcept { QELbase::release(block); }
};
using NameArray = std::unique_ptr<const TLabel*[], ReleaseArray>;

const QELapi::TString* asArg(const TLabel& text) { return &text; }

// Whether the name, taken as a path, names a direct child called exactly
// that: not empty, no separator and no leading "/". Only such names can be
// looked up, added and written.
bool isPlainName(const TLabel& name) {
  // An 8-bit name without a separator is its own only component: every
  // copied name takes this path.
  if (name.encoding() == QELapi::kNarrow && name.data()) {
    const auto* text = static_cast<const char*>(name.data());
    if (!std::strchr(text, '/')) return text[0] != 0;
  }
  const ParamList::PathParts parts(name);
  return parts.valid() && !parts.split() && name.length() > 0 && parts.first().length() == name.length();
}

// Whole-text equality with an 8-bit constant; an 8-bit text compares as a C
// string, which a copy does once per list.
bool isText(const TLabel& text, const char* constant) {
  if (text.encoding() == QELapi::kNarrow && text.data()) {
    return std::strcmp(static_cast<const char*>(text.data()), constant) == 0;
  }
  return text == TLabelArg(constant);
}

int32_t fitted(int64_t size) { return size > kMaxStreamOffset ? kStreamLengthOutOfRange : int32_t(size); }

}  // namespace

void ParamListCache::destroy(uint32_t flags) { QELbase::destroyObject(this, flags); }

const TLabel& ParamListCache::typeName() const {
  static const TLabel name(QELapi::kNarrow, const_cast<char*>("ParamListCache"), 0, false);
  return name;
}

QELapi::Param* ParamListCache::clone() const { return QEL_COPY(*this); }

const ParamListCache* ParamListCache::asCache(const QELapi::Param* param) {
  const HashedParamList* hashed = HashedParamList::fromApi(param);
  // Among the hashed kinds only this one carries code 17.
  return hashed && hashed->typeCode() == kTypeCode ? static_cast<const ParamListCache*>(hashed) : nullptr;
}

namespace {

// The list slots answer a failed allocation with their failure value; the
// writers here turn it back into the exception, so that no child is dropped.
int32_t namesOf(const QELapi::ParamList& list, const TLabel*** names) {
  const int32_t n = list.getNames(names);
  if (n == 0 && list.count() != 0) throw std::bad_alloc();
  return n;
}

}  // namespace

bool ParamListCache::children(QELbase::Vector<Child>* out) const {
  out->clear();
  for (const EntryView& e : orderedEntries()) {
    if (!isPlainName(*e.name)) return false;
    out->push_back(Child{e.name, e.param});
  }
  return true;
}

// The names stay valid while the list is unchanged, which holds for the
// whole of a size or a write.
int64_t ParamListCache::measure(SizePlan* plan) const {
  QELbase::Vector<Child> kids;
  if (!children(&kids)) return kStreamInvalid;
  size_t block = 0;
  if (plan) {
    block = plan->size();
    plan->resize(block + 1 + kids.size());
  }
  int64_t total = QELparam::kEmptyIndexedListSize;
  for (size_t i = 0; i < kids.size(); ++i) {
    const int32_t name = kids[i].name->size();
    if (name < 0) return name;
    const ParamListCache* sublist = asCache(kids[i].param);
    const int64_t body = sublist ? sublist->measure(plan) : kids[i].param->size();
    if (body < 0) return body;
    if (plan) (*plan)[block + 1 + i] = body;
    total += QELparam::childFootprint(name, body);
    if (total > kMaxStreamOffset) return kStreamLengthOutOfRange;
  }
  if (plan) (*plan)[block] = total;
  return total;
}

int32_t ParamListCache::size() const {
  try {
    return int32_t(measure(nullptr));
  } catch (const std::bad_alloc&) {
    return kStreamOther;
  }
}

int32_t ParamListCache::writeList(std::ostream& out, int64_t at, const SizePlan& plan, size_t* cursor) const {
  QELbase::Vector<Child> kids;
  if (!children(&kids)) return kStreamInvalid;
  const size_t block = *cursor;
  // The plan was measured from this same tree a moment ago.
  if (block + 1 + kids.size() > plan.size()) return kStreamInvalid;
  *cursor += 1 + kids.size();
  const int64_t start = at;
  const int64_t listSize = plan[block];
  if (start < 0 || listSize > kMaxStreamOffset - start) return kStreamLengthOutOfRange;

  if (writeTrace() && getPath() == TLabelArg("/")) std::cout << "Writing \"" << getPath() << "\"\n";
  if (QELbase::writeField(out, at, uint32_t(listSize)) < 0) return kStreamInvalid;
  int32_t r = QELbase::writeField(out, at + QELparam::kIndexOffset, uint32_t(kids.size()));
  if (r < 0) return r;
  at += QELparam::kIndexOffset + r;

  int64_t indexSize = 4;
  for (const Child& kid : kids) indexSize += QELparam::indexEntrySize(kid.name->size());
  int64_t record = QELparam::kIndexOffset + indexSize;
  for (size_t i = 0; i < kids.size(); ++i) {
    if ((r = QELparam::writeIndexEntry(out, at, *kids[i].name, int32_t(record))) < 0) return r;
    at += r;
    record += QELparam::recordSize(kids[i].name->size(), plan[block + 1 + i]);
  }

  for (size_t i = 0; i < kids.size(); ++i) {
    const Child& kid = kids[i];
    if ((r = kid.name->toStream(out, int32_t(at))) < 0) return r;
    at += r;
    if ((r = QELbase::writeField(out, at, kid.param->typeCode())) < 0) return r;
    at += r;
    if (writeTrace()) std::cout << "Writing \"" << getPath() << *kid.name << "\"\n";
    const ParamListCache* sublist = asCache(kid.param);
    r = sublist ? sublist->writeList(out, at, plan, cursor) : kid.param->toStream(out, int32_t(at));
    if (r < 0) return r;
    // The index already points past this body: any other length would
    // leave every later offset wrong.
    if (r != plan[block + 1 + i]) return kStreamInvalid;
    at += r;
  }
  return int32_t(at - start);
}

int32_t ParamListCache::toStream(std::ostream& out, int32_t offset) const {
  try {
    SizePlan plan;
    const int64_t total = measure(&plan);
    if (total < 0) return int32_t(total);
    size_t cursor = 0;
    return writeList(out, offset, plan, &cursor);
  } catch (const std::bad_alloc&) {
    return kStreamOther;
  }
}

int32_t ParamListCache::writeContentFile(std::ostream& out, uint32_t version) const {
  if (!QELparam::isContentVersion(version)) return kStreamInvalid;
  const int32_t header = QELparam::writeContentHeader(out, version);
  if (header < 0) return header;
  const int32_t list = toStream(out, QELparam::kContentRootOffset);
  if (list < 0) return list;
  return fitted(int64_t(header) + list);
}

// Reads one record at the span's position; the name, the type code and the
// child's body must all end inside the span, which ends with the list.
int32_t ParamListCache::readRecord(QELbase::Span& in) {
  const int64_t at = in.position();
  if (in.need(QELparam::kMinRecordSize) < 0) return kStreamBeyondLimit;
  uint32_t nameLength = 0;
  int32_t r = in.peek(nameLength);
  if (r < 0) return r;
  if (nameLength > QELparam::kMaxNameLength) return kStreamLengthOutOfRange;
  if (in.need(uint64_t(nameLength) + QELparam::kMinRecordSize) < 0) return kStreamBeyondLimit;
  Owned<TLabel> name(QEL_NEW TLabel());
  if ((r = name->readRecord(in)) < 0) return r;
  int32_t code = 0;
  if ((r = in.read(code)) < 0) return r;
  if (!isPlainName(*name) || exists(QELapi::TextRef(), asArg(*name))) return kStreamInvalid;
  Owned<QELapi::Param> child(QELbase::Types::create(code));
  if (!child) return kStreamNoClass;
  // A child list knows its path before it reads, so that its own children
  // get theirs.
  if (QELapi::ParamList* list = asList(child.get())) {
    const TLabel path(childPath(getPath(), *name));
    list->setPath(QELapi::TextRef(path));
  }
  if ((r = child->fromStream(*in.stream(), int32_t(in.position()), uint32_t(code))) < 0) return r;
  if (in.skip(uint64_t(r)) < 0) return kStreamBeyondLimit;
  if (!add(QELapi::TextRef(*name), child.get(), false)) return kStreamInvalid;
  child.release();
  return int32_t(in.position() - at);
}

int32_t ParamListCache::fromStream(std::istream& in, int32_t offset, uint32_t) {
  clear();
  // The children outlive the read, as a plain list's do.
  const QELbase::TransientStream transient(&in);
  const ReadLevel level;
  if (!level.allowed()) return kStreamInvalid;
  try {
    QELparam::IndexedListHead head;
    QELparam::IndexEntries index;
    int32_t r = QELparam::readIndex(in, offset, -1, &head, &index);
    if (r < 0) return r;
    // Only the count is used: the records are read in the order they lie.
    index.clear();
    QELbase::Span records;
    if ((r = QELbase::Span::ofStream(in, head.firstRecord(), head.end(), &records)) < 0) return r;
    for (int32_t i = 0; i < head.count; ++i) {
      if ((r = readRecord(records)) < 0) return r;
    }
    return int32_t(records.position() - offset);
  } catch (const std::bad_alloc&) {
    return kStreamOther;
  }
}

bool ParamListCache::applyOp(int32_t* sizeChange, ParamListOp op, TLabelArg path, QELapi::Param* param) {
  *sizeChange = 0;
  QELapi::ParamList* sublist = nullptr;
  TLabel name;
  if (!splitToSublist(path, &sublist, &name)) return true;
  const bool present = !sublist && exists(QELapi::TextRef(), asArg(name));
  // The records, and every level below: the plain form's own growth.
  if (!HashedParamList::applyOp(sizeChange, op, path, param)) return false;
  if (sublist) return true;
  const bool grows = op == kParamListAdd && !present;
  const bool shrinks = op == kParamListRemove && present;
  if (!grows && !shrinks) return true;
  const int32_t nameSize = name.size();
  if (nameSize < 0) return false;
  const int64_t entry = QELparam::indexEntrySize(nameSize);
  const int64_t change = int64_t(*sizeChange) + (grows ? entry : -entry);
  if (change > kMaxStreamOffset || change < -kMaxStreamOffset) return false;
  *sizeChange = int32_t(change);
  return true;
}

ParamListCache* ParamListCache::fromTree(const QELapi::ParamList& source, uint32_t version) {
  Owned<ParamListCache> root(QEL_NEW ParamListCache());
  QELparam::convertList(*root, source, version);
  return root.release();
}

namespace QELparam {

namespace {

struct SourceChild {
  const TLabel* name;
  Owned<QELapi::Param> copy;
};

// Copies of the source's children in its order: every entry of a hashed
// list, repeated names included, and what the names give for other kinds.
QELbase::Vector<SourceChild> childrenOf(const QELapi::ParamList& source) {
  QELbase::Vector<SourceChild> out;
  // Only a failed allocation makes no copy of a listed child: that fails the
  // whole conversion rather than dropping the child.
  if (const HashedParamList* hashed = HashedParamList::fromApi(&source)) {
    const QELbase::Vector<HashedParamList::EntryView> entries = hashed->orderedEntries();
    out.reserve(entries.size());
    for (const HashedParamList::EntryView& e : entries) {
      Owned<QELapi::Param> copy(e.param->clone());
      if (!copy) throw std::bad_alloc();
      out.push_back(SourceChild{e.name, std::move(copy)});
    }
    return out;
  }
  const TLabel** names = nullptr;
  const int32_t n = namesOf(source, &names);
  const NameArray owned(names);
  out.reserve(size_t(n));
  for (int32_t i = 0; i < n; ++i) {
    Owned<QELapi::Param> copy(source.getParam(QELapi::TextRef(), asArg(*names[i])));
    if (!copy) throw std::bad_alloc();
    out.push_back(SourceChild{names[i], std::move(copy)});
  }
  return out;
}

// Code 80 is an old file's embedded mesh, which reads the file it came from
// and scales on every read: a current file stores what it gives.
constexpr uint32_t kTypeOldMesh = 80;

// A stored mesh (codes 13 and 80 promise the mesh interface) as the in-memory mesh
// that the keyword "mesh" makes, filled through the interface. Null when no
// factory makes that mesh or the stored one does not read whole: the stored
// entry is then kept as it is.
Owned<QELapi::Param> inMemoryMesh(const QELapi::Param& stored) {
  const auto& from = static_cast<const QELapi::Mesh&>(stored);
  Owned<QELapi::Param> made(QELbase::Types::create(QELbase::kTypeMeshBuilder));
  if (!made || made->typeCode() != 13) return nullptr;
  auto& to = static_cast<QELapi::Mesh&>(*made);
  struct Release {
    void operator()(void* block) const noexcept { QELbase::release(block); }
  };
  const std::unique_ptr<QELapi::MeshVertex, Release> vertices(from.getVerts());
  const std::unique_ptr<QELapi::MeshFace, Release> faces(from.getFaces());
  const int32_t nv = from.getNumVerts();
  const int32_t nf = from.getNumFaces();
  if (nv < 0 || nf < 0 || (nv && !vertices) || (nf && !faces)) return nullptr;
  if (!to.setVerts(vertices.get(), nv) || !to.setFaces(faces.get(), nf)) throw std::bad_alloc();
  to.setSmoothingAngle(from.getSmoothingAngle());
  return made;
}

}  // namespace

void convertList(HashedParamList& target, const QELapi::ParamList& source, uint32_t version) {
  target.clear();
  target.setPath(QELapi::TextRef(source.getPath()));
  const TLabel& path = target.getPath();
  const bool inMetadata = isText(path, "/metadata/");
  // Links inside a file's lists are copied as links, not as what they
  // point to, at every level: the root is read through a copy that does
  // not follow them.
  Owned<ParamListAccessor> quiet;
  const QELapi::ParamList* from = &source;
  if (const ParamListAccessor* accessor = ParamListAccessor::fromApi(&source); accessor && accessor->followLinks()) {
    quiet.reset(QEL_NEW ParamListAccessor(*accessor));
    quiet->setFollowLinks(false);
    from = quiet.get();
  }
  for (SourceChild& entry : childrenOf(*from)) {
    const TLabel& name = *entry.name;
    Owned<QELapi::Param>& child = entry.copy;
    if (!child || !isPlainName(name)) continue;
    if (HashedParamList::writeTrace()) std::cout << "Converting \"" << path << name << "\"\n";
    if (const QELapi::ParamList* list = ParamList::asList(child.get())) {
      Owned<HashedParamList> converted(HashedParamList::fromApi(child.get()) ? QEL_NEW HashedParamList()
                                                                             : QEL_NEW ParamListCache());
      convertList(*converted, *list, version);
      child.reset(converted.release());
    } else if (inMetadata && child->typeCode() == kTypeInt && isText(name, "version")) {
      // Code 6 is the int value interface by contract.
      static_cast<QELapi::PrimP<int>*>(child.get())->setValue(int(version));
    } else if (child->typeCode() == 13 || child->typeCode() == kTypeOldMesh) {
      if (Owned<QELapi::Param> mesh = inMemoryMesh(*child)) child = std::move(mesh);
    }
    // Every entry is kept, a repeated name too.
    if (target.append(name, child.get())) child.release();
  }
}

}  // namespace QELparam
