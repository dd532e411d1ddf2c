// ParamListAccessor: the indexed list (type code 17) as it lies in a shared
// stream, the list of every current content file (layout: IndexedList.h).
// Binding reads only the list's size word and index; each child is read at
// its own record when asked for, as a new object, and child lists are again
// accessors on the same stream. Stream links are followed transparently. The
// same object adds, removes and replaces children in place, moving the bytes
// that follow and keeping every enclosing size word and index right.
//
// The bytes are outside input. Every offset and length is checked against
// the enclosing list and the stream in 64-bit arithmetic, a child list lies
// strictly inside its parent, nesting and link hops are capped and link
// cycles are cut, and only codes that a writer stores make objects. A failed
// read clears the shared stream's state, so that the file's other objects
// read on.
//
// The accessors of one stream share a state: an edit generation, the live
// accessors and a cache of parsed indexes by list offset. Every edit moves
// the live accessors whose lists moved, cuts off those whose lists it
// removed or replaced, and starts a new generation, after which every
// accessor reads its index again before it uses it; so an accessor made
// before an edit sees the edit and never writes a stale index back. Binding
// and reading never write.
//
// Accessors of one stream are used under their owner's lock; the shared
// state itself is safe from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <iosfwd>
#include <memory>
#include <type_traits>

#include "base/Allocation.h"
#include "base/PrimParam.h"
#include "base/TLabel.h"
#include "paramtree/IndexedList.h"
#include "paramtree/ParamList.h"
#include "paramtree/StreamAccessor.h"

namespace QELparam {
int64_t readEntryEnd(const std::ios* stream);
}

// Hosts destroy lists through slot 0; a virtual destructor would add slots.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class ParamListAccessor final : public ParamList, public StreamAccessor {
 public:
  static constexpr uint32_t kTypeCode = 17;
  // Levels of accessor lists below a root: deeper records give no child.
  static constexpr int32_t kMaxDepth = ParamList::kMaxReadDepth;
  // Links followed for one request, counting links met on the way to a
  // link's target; more give no entry.
  static constexpr int32_t kMaxLinkHops = 32;

  // Unbound: path "/", no index, follow links on.
  ParamListAccessor();
  // Binds to the stream at the offset (owning it when asked) and reads the
  // list there; the type code is not used. A list that cannot be read
  // leaves the accessor bound with no index.
  ParamListAccessor(std::ios* stream, int32_t offset, uint32_t typeCode, bool owns);
  // Same stream, offset, index, path, root offset and follow flag; not owning.
  ParamListAccessor(const ParamListAccessor& other);
  ParamListAccessor& operator=(const ParamListAccessor&) = delete;
  ~ParamListAccessor();

  // Slots 0 to 8 (QELapi::Param).
  void destroy(uint32_t flags) override;
  // "ParamListAccessor".
  const TLabel& typeName() const override;
  QELapi::Param* clone() const override;
  // Reads S and the index at the offset and binds there; the result is S.
  // Read as a child of another accessor, the list must lie inside that
  // parent and takes its root. Read from a stream marked transient (by a
  // list, an array or an unpacked byte array that hands it out, outside any
  // accessor's read), it binds to an owned copy of its S bytes instead, so
  // that it outlives that stream. On failure the accessor is unbound and
  // the negative code is returned. The type code is not used.
  int32_t fromStream(std::istream& in, int32_t offset, uint32_t typeCode) override;
  // S; 8, the empty list that toStream writes, when bound to nothing; a
  // negative code for a bound list that cannot be read.
  int32_t size() const override;
  // Copies the list's S bytes (record offsets stay valid: they count from
  // the list); bound to nothing, writes the 8 bytes of the empty list.
  int32_t toStream(std::ostream& out, int32_t offset) const override;
  using StreamAccessor::toStream;
  uint32_t typeCode() const override { return kTypeCode; }

  // Slots 9 to 19 (QELapi::ParamList).
  bool exists(QELapi::TextRef format, ...) const override;
  int32_t count() const override;
  QELapi::Param* getParam(QELapi::TextRef format, ...) const override;
  // Always null: the accessor keeps no child objects.
  QELapi::Param* getParamRef(QELapi::TextRef format, ...) override;
  // In stored index order.
  int32_t getNames(const TLabel*** names) const override;
  const TLabel& getPath() const override { return m_path; }
  // The edits store the parameter's bytes, never the object: with copy false
  // they answer false and write nothing.
  bool add(QELapi::TextRef path, QELapi::Param* param, bool copy) override;
  bool remove(QELapi::TextRef path) override;
  void setPath(QELapi::TextRef path) override;
  bool replace(QELapi::TextRef path, QELapi::Param* param, bool copy) override;

  // Slots 20 and 21 (ParamList). applyOp counts the index entry too, from
  // the sizes as stored: an add grows by 2 R + 12 + P.
  bool applyOp(int32_t* sizeChange, ParamListOp op, TLabelArg path, QELapi::Param* param) override;
  void adoptPath(TLabelPtrArg path) override;

  // Slot 22: the offset of the root list of this tree in the same stream,
  // against which links with a parent or absolute path are resolved.
  virtual void setRootOffset(uint32_t offset);
  // Slot 23: binds to the stream at the offset, not owning, reads the list
  // there and makes the offset the root offset.
  virtual void bindAt(std::ios* stream, int32_t offset);

  // StreamAccessor: the rebinding hook reads S and the index at the bound
  // offset and never writes; unbinding leaves the stream's shared state.
  void commit() override;
  void setStream(std::ios* stream, int32_t offset, bool owns) override;
  const TLabel& className() const override { return typeName(); }
  // L, which edits of the stream may have moved since binding.
  int32_t offset() const override;

  void setFollowLinks(bool on) { m_followLinks = on; }
  bool followLinks() const { return m_followLinks; }
  uint32_t rootOffset() const { return m_rootOffset; }
  // Levels below the root of the tree: 0 for a list bound on its own.
  int32_t depth() const { return m_depth; }
  // False once an edit through any accessor of the stream removed or
  // replaced the record that held this list.
  bool detached() const { return m_detached; }

  // The absolute stream position of the child's record, or -1.
  int64_t recordOffsetOf(TLabelArg name) const;
  // The direct child, read as a new object that the caller owns (a link
  // followed when follow links is on); null when it cannot be read.
  QELapi::Param* getChild(TLabelArg name) const;
  // Entry i in stored order (0 to count() - 1), read as getChild reads an
  // entry, a later entry of a repeated name included; null out of range or
  // when it cannot be read. A walk over every entry needs no names.
  QELapi::Param* getChildAt(int32_t i) const;
  // When entry i holds a number of T's type code (bool, char, ... double:
  // codes 1 to 9), sets number to it as the entry's object would hold it
  // and gives true, allocating nothing; otherwise false with number
  // unchanged, and getChildAt reads the entry.
  template <class T>
  bool readNumberAt(int32_t i, T* number) const {
    // A number is stored as it lies in memory.
    static_assert(sizeof(T) <= sizeof(uint64_t));
    constexpr uint32_t kCode = PrimTraits<T>::kTypeCode;
    if (const uint8_t* held = nullptr; walkedBody(i, kCode, int32_t(sizeof(T)), &held)) {
      if constexpr (std::is_same_v<T, bool>) {
        *number = *held != 0;
      } else {
        std::memcpy(number, held, sizeof(T));
      }
      return true;
    }
    uint64_t body = 0;
    if (!readNumberBody(i, kCode, int32_t(sizeof(T)), &body)) return false;
    if constexpr (std::is_same_v<T, bool>) {
      *number = (body & 0xFF) != 0;
    } else {
      std::memcpy(number, &body, sizeof(T));
    }
    return true;
  }
  // The entry a link held by this list points to, owned by the caller, or null.
  QELapi::Param* followLink(const QELapi::TString& link) const;

  // The library's own accessor behind the object, else null.
  static ParamListAccessor* fromApi(const QELapi::Param* param);

 private:
  friend int64_t QELparam::readEntryEnd(const std::ios* stream);

  struct Image;
  struct Shared;
  struct ChildRead;
  struct BodyStart;
  class Edit;
  // Where a list read as a child lies: its parent's offset and end, and its depth.
  struct Placement {
    int64_t parentOffset = -1;
    int64_t limit = -1;
    int32_t depth = 0;
  };

  StreamPtr* holder() const;
  // fromStream's work; throws std::bad_alloc.
  int32_t bindAndRead(std::istream& in, int32_t offset);
  // Throws std::bad_alloc before it changes a state.
  // Binds to an owned copy of the list's bytes at the offset.
  int32_t fromCopy(std::istream& in, int32_t offset);
  void joinState();
  void leaveState();
  void unbind();
  // Reads (or takes from the stream's cache) the index at L; the list must
  // end at or before limit (negative: the stream's end).
  int32_t load(int64_t limit) const;
  int32_t readImage(int64_t limit) const;
  // Why a bound list cannot be read.
  int32_t failure() const;
  // True with an index of the stream's present generation.
  bool current() const;
  int64_t streamSize() const;
  int32_t findEntry(const TLabel& name) const;

  // The stored bytes of entry i when it is a number of the type code and
  // its size, little-endian in the low bytes.
  bool readNumberBody(int32_t i, uint32_t typeCode, int32_t size, uint64_t* body) const;
  // Reads the direct child without following links.
  bool readChild(const TLabel& name, ChildRead* out) const;
  bool readChildAt(int32_t i, const TLabel* name, ChildRead* out) const;
  // The record header of entry i, read once and remembered in the image;
  // byPosition: asked for by its place, not its name. A record read from the
  // stream leaves the first bytes of its body that came with it in start.
  bool recordOf(StreamPtr* holder, int32_t i, QELparam::RecordHeader* record, bool byPosition,
                BodyStart* start = nullptr) const;
  bool numberInMemory(int32_t i, const QELparam::RecordHeader& record, uint32_t* typeCode, uint64_t* body) const;
  QELapi::Param* followingChild(ChildRead& child) const;
  bool readRecordRun(StreamPtr* holder, int32_t i, QELparam::RecordHeader* record, bool byPosition,
                     BodyStart* start) const;
  int32_t readBody(StreamPtr* holder, QELapi::Param& child, int64_t bodyOffset, int32_t code,
                   const BodyStart& start) const;
  QELapi::Param* readFollowing(const TLabel& name) const;
  QELapi::Param* follow(const QELapi::TString& text, int64_t linkPosition) const;
  ParamListAccessor* openRoot() const;
  // Walks the path without recursion; with found set, answers exists.
  QELapi::Param* lookup(const TLabel& path, bool* found) const;

  bool performOp(const TLabel& path, ParamListOp op, QELapi::Param* param);
  bool childChange(const TLabel& name, ParamListOp op, QELapi::Param* param, int64_t* change) const;

  TLabel m_path;
  Shared* m_state = nullptr;
  size_t m_liveSlot = 0;
  mutable std::shared_ptr<const Image> m_image;
  mutable uint64_t m_imageGeneration = 0;
  // Set by a binding that knows where the list lies; read by commit.
  Placement m_pending;
  int64_t m_listOffset = 0;
  int64_t m_parentOffset = -1;
  uint32_t m_rootOffset = 0;
  int32_t m_depth = 0;
  mutable int32_t m_loadResult = 0;
  bool m_followLinks = true;
  bool m_detached = false;

  // The records of the list a walk reads numbers from, as the last read out
  // of line found them in memory. The view holds while the accessor keeps
  // the image it was taken from (held here, so that no other image can take
  // its address; every rebinding and every cut-off drops the accessor's
  // image), the stream table is the one it was bound in (else the holder is
  // gone) and the stream's edit generation has not moved since: an edit
  // through any accessor of the stream moves it, so the next read goes out
  // of line. While the image is the accessor's, the accessor stays in the
  // state that owns the generation.
  struct WalkView {
    std::shared_ptr<const Image> image;
    // 0 when there is no view.
    uint32_t count = 0;
    const std::atomic<uint64_t>* generation = nullptr;
    uint64_t seen = 0;
    uint64_t tableGeneration = 0;
    // The list's bytes from its size word. S is at most the size of a list
    // read whole, shorter than the longest name: a name that fits is short
    // enough.
    const uint8_t* bytes = nullptr;
    const QELparam::IndexEntries* entries = nullptr;
    int64_t firstRecord = 0;
    int64_t size = 0;
    // S - 8 - firstRecord, never negative: where the last record can start.
    int64_t recordRoom = 0;
  };
  mutable WalkView m_walk;

  // Entry i's body through the view, when the entry's record passes every
  // check of a record read in place and holds a number of the type code and
  // size; else false, and the read goes out of line.
  bool walkedBody(int32_t i, uint32_t typeCode, int32_t size, const uint8_t** body) const {
    const WalkView& view = m_walk;
    if (view.image.get() != m_image.get() || uint32_t(i) >= view.count ||
        StreamTable::generation() != view.tableGeneration ||
        view.generation->load(std::memory_order_acquire) != view.seen) {
      return false;
    }
    // Counted from L: the list's bytes are [0, S), its records from the first.
    const int64_t at = view.entries->recordOffset(size_t(i));
    if (uint64_t(at - view.firstRecord) > uint64_t(view.recordRoom)) return false;
    uint32_t nameLength = 0;
    std::memcpy(&nameLength, view.bytes + at, 4);
    // The name, the code and the body lie in the list.
    if (int64_t(nameLength) + size > view.size - QELparam::kMinRecordSize - at) return false;
    uint32_t code = 0;
    std::memcpy(&code, view.bytes + at + 4 + nameLength, 4);
    if (code != typeCode) return false;
    *body = view.bytes + at + QELparam::kMinRecordSize + nameLength;
    return true;
  }
  // After a read out of line of a current list: the view of its records
  // when they lie in memory.
  void viewRecords() const;
};

#pragma GCC diagnostic pop

namespace QELparam {

// A new unbound ParamListAccessor for type code 17, owned by the caller; null
// for any other code and when the allocation fails.
QELapi::Param* createParamListAccessor(int32_t typeCode);

// While a list reads a child's body from the stream on this thread: where
// that entry ends (the list's next record behind the body, or the list's
// end), which a body without a stored length reads up to; else -1.
int64_t readEntryEnd(const std::ios* stream);

}  // namespace QELparam
