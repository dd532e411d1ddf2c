// HashedParamList: the in-memory parameter list (type code 12, keyword
// "mlist"). Children sit in a string-keyed hash table; each entry carries a
// process-wide insertion number, and every ordered view of the list (names,
// binary form, printing) sorts by that number, never by name or bucket.
//
// Plain binary form, little-endian, offsets counted from the list's own
// first byte: u32 count, then per entry in entry order the name as a string
// record, the u32 type code and the parameter's own body. The reader treats
// the bytes as outside input: every count, length and child is checked
// against the bytes left in the stream before anything is read or made,
// nesting is capped, and a type code that the registry cannot make is -20.
#pragma once

#include <atomic>
#include <cstdint>
#include <iosfwd>

#include "base/HashTable.h"
#include "base/TLabel.h"
#include "paramtree/ParamList.h"

// Hosts destroy lists through slot 0; a virtual destructor would add slots.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class HashedParamList : public ParamList {
 public:
  static constexpr uint32_t kTypeCode = 12;
  // Buckets of a new list's table; a table that fills grows (no view of a
  // list depends on its buckets). Most lists hold a few entries, and each
  // bucket in use costs allocations of its own.
  static constexpr int32_t kBuckets = 4;

  // The value of the table: the insertion number, the owned child and the
  // name, which is the table's key. One block holds an entry and the text
  // of an 8-bit name, which the key views: keys never change.
  struct Entry {
    Entry(uint32_t entryNumber, QELapi::Param* child) : number(entryNumber), param(child) {}
    ~Entry() { QELbase::destroy(param); }
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;

    // Ordered as a signed 32-bit number.
    uint32_t number;
    QELapi::Param* param;
    TLabel key;
  };

  HashedParamList();
  // Path "/", then copyFrom of the source.
  HashedParamList(const HashedParamList& other);
  HashedParamList& operator=(const HashedParamList&) = delete;
  ~HashedParamList();

  // Slots 0 to 8 (QELapi::Param).
  void destroy(uint32_t flags) override;
  const TLabel& typeName() const override;
  QELapi::Param* clone() const override;
  // The type code argument is not used. Entries read before a failure stay.
  int32_t fromStream(std::istream& in, int32_t offset, uint32_t typeCode) override;
  int32_t size() const override;
  int32_t toStream(std::ostream& out, int32_t offset) const override;
  uint32_t typeCode() const override { return kTypeCode; }

  // Slots 9 to 19 (QELapi::ParamList).
  bool exists(QELapi::TextRef format, ...) const override;
  int32_t count() const override { return m_table.count(); }
  QELapi::Param* getParam(QELapi::TextRef format, ...) const override;
  QELapi::Param* getParamRef(QELapi::TextRef format, ...) override;
  int32_t getNames(const TLabel*** names) const override;
  const TLabel& getPath() const override { return m_path; }
  bool add(QELapi::TextRef path, QELapi::Param* param, bool copy) override;
  bool remove(QELapi::TextRef path) override;
  void setPath(QELapi::TextRef path) override;
  bool replace(QELapi::TextRef path, QELapi::Param* param, bool copy) override;

  // Slots 20 and 21 (ParamList).
  bool applyOp(int32_t* sizeChange, ParamListOp op, TLabelArg path, QELapi::Param* param) override;
  void adoptPath(TLabelPtrArg path) override;

  // Slot 22: false when the first component of a split path is absent or
  // no list; otherwise true with the sublist (still owned by this list) and
  // the rest of the path, or with a null sublist and the whole remaining
  // path when it names a direct child.
  virtual bool splitToSublist(TLabelArg path, QELapi::ParamList** sublist, TLabel* rest);
  // Slot 23: deletes every entry; the path stays.
  virtual void clear();
  // Slot 24: as getParamRef, descending only through the library's hashed
  // lists (and kinds derived from them); null past any other list.
  virtual QELapi::Param* getLocalRef(QELapi::TextRef format, ...);

  // The entries in order, repeated names included: views of the list's own
  // names and objects, valid while the list is unchanged.
  struct EntryView {
    const TLabel* name;
    const QELapi::Param* param;
  };
  QELbase::Vector<EntryView> orderedEntries() const;
  // Adopts the object as the new last entry under the name, even when the
  // name is present already, as a read of the plain form keeps a repeated
  // name (lookups find the earlier entry). False for a null object; when
  // this throws, the object stays with the caller.
  bool append(const TLabel& name, QELapi::Param* param);

  // Deep copy: the source's path, and clones of its children under their
  // names with the source's entry numbers, so the order is kept.
  void copyFrom(const HashedParamList& source);
  // Fills this list with an in-memory copy of any list tree, renumbering
  // the entries in the source's order; a "version" int in "/metadata/"
  // takes the given version. Hashed child lists become hashed lists; other
  // list kinds are stored as the copies that the source hands out.
  void convert(const QELapi::ParamList& source, uint32_t version);

  // Whether some child's name begins with the prefix, in the units that
  // name lookups compare.
  bool anyNameStartsWith(const TLabel& prefix) const;

  // The library's own hashed list (or derived kind) behind the object, else null.
  static HashedParamList* fromApi(const QELapi::Param* param);

  // When set, writing a root list and converting print progress lines to
  // standard output.
  static void setWriteTrace(bool on) { s_writeTrace.store(on, std::memory_order_relaxed); }
  static bool writeTrace() { return s_writeTrace.load(std::memory_order_relaxed); }

 private:
  // A key goes with its entry.
  struct KeyInEntry {
    static void free(TLabel*) noexcept {}
  };
  using Table = QELbase::Hashtable<TLabel, Entry, KeyInEntry>;
  enum class Query : uint8_t { kExists, kCopy, kRef, kLocalRef };

  // The answer of the query for the path; *found tells whether it names an entry.
  QELapi::Param* query(const TLabel& path, Query kind, bool* found) const;
  Entry* find(const TLabel& name) const { return m_table.get(&name); }
  // Entries sorted by number, in a new array that the caller releases.
  Table::Entry** sortedEntries(int32_t* count) const;
  // The list takes the object under a copy of the name; when this throws,
  // the object stays with the caller.
  void insert(const TLabel& name, QELapi::Param* param, uint32_t number);
  // Doubles the buckets and puts every entry back.
  void grow();
  // Stores the object or its clone under a copy of the name; false when the
  // clone fails.
  bool store(const TLabel& name, QELapi::Param* param, bool copy);
  void setChildPath(QELapi::Param* child, const TLabel& name) const;
  // Whether the child's path is the 8-bit child path of the name already.
  bool hasChildPath(const HashedParamList& child, const TLabel& name) const;
  int32_t readEntry(QELbase::Span& in);
  int32_t writeEntry(std::ostream& out, int64_t at, const Table::Entry& entry) const;
  static uint32_t nextNumber();

  TLabel m_path;
  Table m_table;

  static std::atomic<bool> s_writeTrace;
};

#pragma GCC diagnostic pop

namespace QELparam {

// A new empty HashedParamList for type code 12, owned by the caller; null
// for any other code and when the allocation fails.
QELapi::Param* createParamList(int32_t typeCode);

}  // namespace QELparam
