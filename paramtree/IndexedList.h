// The on-disk layout of current content files and of the indexed list form,
// declared once for the writer (ParamListCache) and the lazy reader.
//
// Content file, versions 7 to 12, little-endian:
//   0  u32 format version
//   4  u32 type code of the root list (17; readers do not interpret it)
//   8  the root list in the indexed form
//
// Indexed list (type code 17) at byte offset L of a stream:
//   L          u32 S, the size of the whole list, these 4 bytes included
//   L + 4      the index, X bytes: u32 N, then per child its name as a string
//              record, u32 6 and the i32 record offset counted from L
//   L + 4 + X  the records: name record, u32 type code, the child's body
// With R the size of a child's name record and P the size of its body, a
// child costs R + 8 in the index and R + 4 + P in the records, so
// S = 8 + the sum of (2 R + 12 + P); an empty list is 8 bytes.
//
// The readers here treat the bytes as outside input: every offset and
// length is checked in 64-bit arithmetic against the enclosing span and the
// stream's size before anything is read or allocated, and nothing read can
// end the process.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iosfwd>
#include <limits>
#include <memory>

#include "base/Allocation.h"
#include "base/BinaryIO.h"
#include "base/TLabel.h"
#include "base/TextArena.h"

namespace QELparam {

inline constexpr uint32_t kIndexedListCode = 17;
// Every index entry holds a PrimParam<int>.
inline constexpr uint32_t kIndexValueCode = 6;
inline constexpr uint32_t kFirstContentVersion = 7;
inline constexpr uint32_t kLastContentVersion = 12;
// Where the root list of a content file starts.
inline constexpr int32_t kContentRootOffset = 8;
inline constexpr int32_t kEmptyIndexedListSize = 8;
// Offsets inside an indexed list, counted from L.
inline constexpr int32_t kIndexOffset = 4;
// The smallest index entry and record: a null name record (4 bytes), then
// the type code and the offset, or the type code and an empty body.
inline constexpr int64_t kMinIndexEntrySize = 12;
inline constexpr int64_t kMinRecordSize = 8;
// Every child takes at least an index entry and a record.
inline constexpr int64_t kMinChildSize = kMinIndexEntrySize + kMinRecordSize;
using QELbase::kMaxStreamOffset;
inline constexpr uint32_t kMaxNameLength = QELbase::kMaxStoredStringLength;

struct ContentFileHeader {
  uint32_t version;
  uint32_t rootTypeCode;
};
static_assert(sizeof(ContentFileHeader) == 8);
static_assert(offsetof(ContentFileHeader, version) == 0);
static_assert(offsetof(ContentFileHeader, rootTypeCode) == 4);
static_assert(sizeof(ContentFileHeader) == kContentRootOffset);

constexpr bool isContentVersion(uint32_t version) {
  return version >= kFirstContentVersion && version <= kLastContentVersion;
}

// The size formula, in 64-bit arithmetic so that no sum can wrap.
constexpr int64_t indexEntrySize(int64_t nameRecord) { return nameRecord + 8; }
constexpr int64_t recordSize(int64_t nameRecord, int64_t body) { return nameRecord + 4 + body; }
// What one child adds to S: its index entry and its record.
constexpr int64_t childFootprint(int64_t nameRecord, int64_t body) {
  return indexEntrySize(nameRecord) + recordSize(nameRecord, body);
}
static_assert(childFootprint(5, 4) == 26);
// Whether a list of this size can hold this many children at all: the
// reader refuses a list that fails it as a whole.
constexpr bool countFits(int64_t count, int64_t listSize) {
  return count * kMinChildSize <= listSize - kEmptyIndexedListSize;
}

// Reads the 8 header bytes at offset 0. Returns 8, the negative code of the
// failing field, or -11 for a version outside 7 to 12 (the header is still
// filled in, so that an opener can route older versions elsewhere).
int32_t readContentHeader(std::istream& in, ContentFileHeader* header);
// Writes the version and the root list's type code 17 at offset 0; 8 or the
// negative code of the failing field.
int32_t writeContentHeader(std::ostream& out, uint32_t version);


// The head of an indexed list as read and checked by readIndex.
struct IndexedListHead {
  int64_t offset = 0;     // L
  uint32_t size = 0;      // S
  int32_t count = 0;      // N
  int64_t indexSize = 0;  // X, the count word included

  int64_t end() const { return offset + size; }
  int64_t firstRecord() const { return offset + kIndexOffset + indexSize; }
};

// One entry as its users see it: the name (see IndexEntries::name) and the
// record offset, counted from L. The offset is checked only against the
// record area when the record is read: a bad offset costs that child, not
// the list.
struct IndexEntry {
  const TLabel& name;
  int32_t recordOffset = 0;
};

// A name looked up among an index's entries. An 8-bit text free of '?' and
// of the bytes 254 and 255 (which stored 8-bit names read back as '?')
// equals a stored 8-bit name exactly when their bytes agree, so such a key
// is compared with the stored bytes and needs no name made.
class NameKey {
 public:
  explicit NameKey(const TLabel& name);

  const TLabel& label() const { return *m_label; }
  // The key's bytes when it compares so, else null.
  const char* bytes() const { return m_bytes; }
  uint32_t length() const { return m_length; }

 private:
  const TLabel* m_label;
  const char* m_bytes = nullptr;
  uint32_t m_length = 0;
};

// The hash of a name over its code units, so that a text hashes alike in
// either encoding; names that compare equal (sameName) hash alike.
uint32_t nameHash(const TLabel& name);
// Whole texts equal, case-sensitive: the units of two texts of one encoding
// up to their ends, else the comparison across encodings.
bool sameName(const TLabel& a, const TLabel& b);

// The entries of one index in stored order, kept as the bytes read: where
// each name lies follows from the stride when all names share one length
// (most lists of numbered names), else a table holds it; the names as
// strings are made all at once the first time one is asked for, so that a
// list looked up by name costs no string per entry. Entries read from a list read
// whole keep that block instead (listBytes), so its records lie in memory
// too. Moving the entries keeps every name where it is.
class IndexEntries {
 public:
  struct FreeBlock {
    void operator()(uint8_t* block) const noexcept { QELbase::release(block); }
  };
  using Block = std::unique_ptr<uint8_t[], FreeBlock>;

  IndexEntries() = default;
  IndexEntries(IndexEntries&& other) noexcept;
  IndexEntries& operator=(IndexEntries&& other) noexcept;
  IndexEntries(const IndexEntries&) = delete;
  IndexEntries& operator=(const IndexEntries&) = delete;
  ~IndexEntries() { clear(); }

  size_t size() const { return m_count; }
  bool empty() const { return m_count == 0; }
  // Read from the entry's own bytes, after its type code: at the stride
  // from the first entry's when the names share one length.
  int32_t recordOffset(size_t i) const {
    int32_t offset = 0;
    std::memcpy(&offset, m_stride ? m_firstOffset + i * m_stride : offsetField(i), sizeof offset);
    return offset;
  }
  // The name of entry i, valid while the entries live; the first call makes
  // every name (safe from any thread) and throws std::bad_alloc as the
  // allocation hook does.
  const TLabel& name(size_t i) const;
  IndexEntry operator[](size_t i) const { return IndexEntry{name(i), recordOffset(i)}; }
  // Whether entry i's name equals the key's text (sameName). Names of a
  // list often differ only at their ends (numbered names), so equal
  // lengths compare their last word (or from the last byte back) first.
  bool hasName(size_t i, const NameKey& key) const {
    const Raw e = raw(i);
    if (!key.bytes() || !plain(e) || key.length() != e.length) return hasNameOtherwise(i, key);
    const uint8_t* stored = m_data + e.at;
    if (e.length >= 8) {
      uint64_t a = 0;
      uint64_t b = 0;
      std::memcpy(&a, stored + e.length - 8, 8);
      std::memcpy(&b, key.bytes() + e.length - 8, 8);
      return a == b && std::memcmp(stored, key.bytes(), e.length - 8) == 0;
    }
    for (uint32_t k = e.length; k-- > 0;) {
      if (stored[k] != uint8_t(key.bytes()[k])) return false;
    }
    return true;
  }
  // The first entry whose name has the key's text (hasName), in stored
  // order; -1 for none. Entries of the key's length are told apart by their
  // last word first (numbered names differ at their ends), the others take
  // hasName.
  int32_t find(const NameKey& key) const;
  // When the text is entry i's own name as name(i) made it (the same
  // characters in memory, as a caller holds the names it was handed), the
  // first entry of that name; else -1.
  int32_t madeNameEntry(size_t i, const TLabel& text) const {
    const Names* made = m_names.load(std::memory_order_acquire);
    if (!made || i >= made->labels.size() || !text.data()) return -1;
    const TLabel& own = made->labels[i];
    return own.data() == text.data() && own.encoding() == text.encoding() ? made->firstOf[i] : -1;
  }
  // Whether entries i and j have equal names.
  bool sameName(size_t i, size_t j) const;
  // nameHash of entry i's name.
  uint32_t nameHash(size_t i) const;
  // The same entries: equal stored bytes and record offsets.
  bool sameAs(const IndexEntries& other) const;
  void clear() noexcept;
  // The list's S bytes, from its size word, when it was read whole; else null.
  const uint8_t* listBytes() const { return m_whole ? m_list.get() : nullptr; }

  class Iterator {
   public:
    Iterator(const IndexEntries* entries, size_t i) : m_entries(entries), m_i(i) {}
    IndexEntry operator*() const { return (*m_entries)[m_i]; }
    Iterator& operator++() {
      ++m_i;
      return *this;
    }
    bool operator!=(const Iterator& other) const { return m_i != other.m_i; }

   private:
    const IndexEntries* m_entries;
    size_t m_i;
  };
  Iterator begin() const { return Iterator(this, 0); }
  Iterator end() const { return Iterator(this, size()); }

 private:
  friend int32_t parseIndex(QELbase::Span& in, IndexedListHead* head, IndexEntries* entries, const uint8_t* whole,
                            bool prefix);
  friend int32_t readIndex(Block list, uint64_t held, int64_t offset, IndexedListHead* head, IndexEntries* entries);

  // Where entry i's name lies from m_data: its characters, the length word
  // before them.
  struct Raw {
    uint32_t at;
    uint32_t length;
  };
  // A table row: at in the low half, the length in the high half.
  static uint64_t row(uint32_t at, uint32_t length) { return uint64_t(length) << 32 | at; }
  // Entries whose names all have one length lie at a fixed stride and need
  // no table; an index of names of several lengths has a row per entry.
  Raw raw(size_t i) const {
    if (m_stride) return Raw{uint32_t(4 + i * m_stride), m_length};
    const uint64_t e = m_table[i];
    return Raw{uint32_t(e), uint32_t(e >> 32)};
  }
  const uint8_t* offsetField(size_t i) const {
    const Raw e = raw(i);
    return m_data + e.at + e.length + 4;
  }
  struct Names {
    QELbase::Vector<TLabel> labels;
    // For each entry, the first entry of an equal name.
    QELbase::Vector<int32_t> firstOf;
    QELbase::TextArena texts;
  };

  // A stored name that compares by its bytes: 8-bit text, no marker.
  bool plain(Raw e) const { return e.length > 0 && m_data[e.at] != 0xFF; }
  const Names& names() const;
  static Names* takeNames(std::atomic<Names*>& names) noexcept;
  bool hasNameOtherwise(size_t i, const NameKey& key) const;
  template <class W>
  int32_t findByEnd(const NameKey& key) const;
  template <class W>
  int32_t findAtStride(const NameKey& key) const;

  size_t m_count = 0;
  // Rows of an index of names of several lengths; empty when every name
  // has m_length, and the entries lie m_stride bytes apart (else 0), the
  // first entry's record offset at m_firstOffset.
  QELbase::Vector<uint64_t> m_table;
  uint32_t m_length = 0;
  uint32_t m_stride = 0;
  const uint8_t* m_firstOffset = nullptr;
  // The index's entries as read, copied, or inside the list read whole.
  QELbase::Vector<uint8_t> m_bytes;
  // The list's first bytes, holding the index; all S of them when m_whole.
  Block m_list;
  bool m_whole = false;
  // Where the entries' bytes start (an entry's at counts from here), and their length.
  const uint8_t* m_data = nullptr;
  size_t m_dataSize = 0;
  mutable std::atomic<Names*> m_names = nullptr;
};

// Reads and checks the size word and the index of the indexed list at
// offset, which must lie inside [offset, limit); a negative limit stands
// for the stream's size, and a limit beyond it is cut to it. The index is
// read as the index form it is, never through the type registry: every
// entry must carry type code 6. On success the head and the entries (in
// stored order) are filled and the result is S; otherwise the negative code
// of the failing field, -10 for a size, count or name that does not fit the
// bytes left, -11 for a malformed list (S below 8, an index entry of
// another type, an index running past S), and entries holds nothing.
int32_t readIndex(std::istream& in, int64_t offset, int64_t limit, IndexedListHead* head,
                  IndexEntries* entries);
// As above, the list at the span's position, which must end inside the span;
// on success the span moves past the list.
int32_t readIndex(QELbase::Span& in, IndexedListHead* head, IndexEntries* entries);
// As above, the list read whole into a block of its S bytes (at least 8,
// the size word first), whose first byte lies at offset; on success the
// entries keep the block, so that their names and the records stay in it.
int32_t readIndex(IndexEntries::Block list, int64_t offset, IndexedListHead* head, IndexEntries* entries);
// As above, from a block of the list's first held bytes (at least 8, the
// size word first): the index must lie in them, else -10, as for an index
// running past the list. On success the entries keep the block for their
// names, and hold the list read whole (listBytes) when the block has all S.
int32_t readIndex(IndexEntries::Block list, uint64_t held, int64_t offset, IndexedListHead* head,
                  IndexEntries* entries);

// The fixed part of a child's record, read by its index offset.
struct RecordHeader {
  int64_t position = 0;     // L + the record offset
  uint32_t nameLength = 0;  // n: the name record is 4 + n bytes
  uint32_t typeCode = 0;
  int64_t bodyOffset = 0;  // position + 4 + n + 4
  int64_t bodyLimit = 0;   // the list's end: the body must end at or before it

  int64_t bodyRoom() const { return bodyLimit - bodyOffset; }
  // Whether a body that reported this many bytes lies inside the list.
  bool bodyFits(int64_t bodySize) const { return bodySize >= 0 && bodySize <= bodyRoom(); }
};

// Reads the name length and the type code of the record at the offset
// (counted from L) of the list whose head readIndex filled. The record must
// lie in the record area, after the index and strictly inside the list.
// Returns 0, or -10 when the record does not fit the list, -14 for a name
// length out of range, or the negative code of the failing field.
int32_t readRecordHeader(std::istream& in, const IndexedListHead& head, int32_t recordOffset,
                         RecordHeader* record);
// As above, through a span that holds the list.
int32_t readRecordHeader(const QELbase::Span& list, const IndexedListHead& head, int32_t recordOffset,
                         RecordHeader* record);

// Writes one index entry at the position: the name record, u32 6, the i32
// record offset. Returns R + 8 or the negative code of the failing field.
int32_t writeIndexEntry(std::ostream& out, int64_t at, const TLabel& name, int32_t recordOffset);

}  // namespace QELparam
