// ParamListCache: an in-memory list (a HashedParamList in every respect:
// entries, insertion order, paths, queries, edits) whose binary form is the
// indexed list form of content files, type code 17 (see IndexedList.h).
// Content files are written from a tree of these lists at once, in one
// forward pass: the sizes of every list of the tree are measured once before
// the first byte is written, and the index and the records then follow the
// entry order.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "paramtree/HashedParamList.h"

// Hosts destroy lists through slot 0; a virtual destructor would add slots.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class ParamListCache : public HashedParamList {
 public:
  static constexpr uint32_t kTypeCode = 17;

  // Empty, path "/".
  ParamListCache() = default;
  // Empty, then copyFrom of the source: same path, order and entry numbers.
  explicit ParamListCache(const HashedParamList& source) : HashedParamList(source) {}
  ParamListCache(const ParamListCache& other) : HashedParamList(other) {}
  ParamListCache& operator=(const ParamListCache&) = delete;
  ~ParamListCache() = default;

  // Slots 0 to 8 (QELapi::Param); the others are HashedParamList's.
  void destroy(uint32_t flags) override;
  // "ParamListCache".
  const TLabel& typeName() const override;
  QELapi::Param* clone() const override;
  // Reads the indexed form at the offset: the index only for its count, then
  // that many records in the order they lie, each child taking the next
  // entry number. Returns the bytes from the offset to the end of the last
  // record or the first negative field code (-20 for a type code without a
  // class, -11 for a name that cannot be a key of its own or is repeated);
  // the children read before a failure stay. The type code is not used.
  int32_t fromStream(std::istream& in, int32_t offset, uint32_t typeCode) override;
  // S of the indexed form, or the first negative size of a child (-14 when
  // it would not fit 32 bits).
  int32_t size() const override;
  // Writes the indexed form at the offset; the result equals size, or is the
  // first negative field code: -11 for a size word that cannot be written,
  // for a name that does not look up its own entry and for a child whose
  // body is not as long as its size said.
  int32_t toStream(std::ostream& out, int32_t offset) const override;
  uint32_t typeCode() const override { return kTypeCode; }

  // Slot 20: the growth of the indexed form; for a direct child the index
  // entry (R + 8) counts too, so an add grows by 2 R + 12 + P.
  bool applyOp(int32_t* sizeChange, ParamListOp op, TLabelArg path, QELapi::Param* param) override;

  // A whole content file of the version (7 to 12) with this list as its
  // root: the version, 17, then the list at offset 8. Returns the bytes
  // written, -11 for another version, or the first negative field code.
  int32_t writeContentFile(std::ostream& out, uint32_t version) const;

  // An in-memory copy of any list tree, ready to be written as a content
  // file of the version: hashed lists (and kinds derived from them) become
  // HashedParamList objects, every other list kind a ParamListCache;
  // values are copies, and an int "version" in "/metadata/" takes the
  // version. Lists read from a stream are read without following links, so
  // links at every level, the root's included, are copied as links; every
  // entry of a hashed list is kept, a repeated name too. The root is a
  // ParamListCache with the source's path; the caller owns it.
  static ParamListCache* fromTree(const QELapi::ParamList& source, uint32_t version);

  // The library's own ParamListCache behind the object, else null.
  static const ParamListCache* asCache(const QELapi::Param* param);

 private:
  // Per list, depth first: S, then the body size of each child.
  using SizePlan = QELbase::Vector<int64_t>;
  struct Child {
    const TLabel* name;
    const QELapi::Param* param;
  };

  // The children in entry order, repeated names included; false for a name
  // that cannot be a key of its own (one that holds a separator).
  bool children(QELbase::Vector<Child>* out) const;
  // Measures this list and, depth first, every ParamListCache below it; with
  // a plan, records each list's S and its children's body sizes in the
  // order writeList consumes them.
  int64_t measure(SizePlan* plan) const;
  int32_t writeList(std::ostream& out, int64_t at, const SizePlan& plan, size_t* cursor) const;
  int32_t readRecord(QELbase::Span& in);
};

#pragma GCC diagnostic pop

namespace QELparam {

// Fills the target with an in-memory copy of the source tree, in the
// source's order with new entry numbers (see ParamListCache::fromTree);
// children whose names cannot be keys are skipped, and a listed child that
// gives no copy fails the whole copy with std::bad_alloc. The source's own
// follow-links setting is left as it is.
void convertList(HashedParamList& target, const QELapi::ParamList& source, uint32_t version);

}  // namespace QELparam
