#include "paramtree/IndexedList.h"

#include <algorithm>
#include <cstring>
#include <emmintrin.h>
#include <istream>
#include <type_traits>
#include <utility>

#include "base/BinaryIO.h"
#include "base/HashTable.h"
#include "base/StreamWindow.h"

namespace QELparam {
namespace {

// The first byte of a stored text of wider characters.
constexpr uint8_t kWidthMarker = 0xFF;
uint32_t loadU32(const uint8_t* at) {
  uint32_t value = 0;
  std::memcpy(&value, at, sizeof value);
  return value;
}

uint64_t loadU64(const void* at) {
  uint64_t value = 0;
  std::memcpy(&value, at, sizeof value);
  return value;
}

// A stored 8-bit character as a name reads back.
uint8_t unitOf(uint8_t stored) { return stored >= 254 ? uint8_t('?') : stored; }

// The checks of one entry's bytes (name record, type code, offset) once
// they are known to fit, in the order the name's reader makes them: 0, or
// -11 for a malformed marked name or an entry of another type.
int32_t checkEntry(const uint8_t* entry, uint32_t nameLength) {
  if (nameLength > 0 && entry[4] == kWidthMarker) {
    if (nameLength < 2) return kStreamInvalid;
    const uint8_t width = entry[5];
    if (width == 0 || width > 8) return kStreamInvalid;
  }
  return loadU32(entry + 4 + nameLength) == kIndexValueCode ? 0 : int32_t(kStreamInvalid);
}

// Index entries checked as a block by soundBlocks.
constexpr int32_t kBlock = 32;

// An entry's type code, its offset, and the next entry's length word and
// first name byte are 13 bytes in a row, so one 16-byte load checks the code
// of one entry and the length and width marker of the next. The loads are
// XORed with these fields as expected and their bytewise maximum kept: the
// code's and the length's bytes stay 0 exactly when every entry has them,
// and the marker's byte (XORed with 0) reaches 255 exactly when an entry is
// marked.
[[gnu::always_inline]] inline __m128i expectedFields(uint32_t length) { return _mm_set_epi32(0, int32_t(length), 0, int32_t(kIndexValueCode)); }

// The 16 bytes from an entry's type code, XORed with expectedFields.
[[gnu::always_inline]] inline __m128i fieldsAt(const uint8_t* code, __m128i expected) {
  __m128i bytes;
  std::memcpy(&bytes, code, sizeof bytes);
  return _mm_xor_si128(bytes, expected);
}

[[gnu::always_inline]] inline bool soundMaximum(__m128i most) {
  const int zero = _mm_movemask_epi8(_mm_cmpeq_epi8(most, _mm_setzero_si128()));
  const int marked = _mm_movemask_epi8(_mm_cmpeq_epi8(most, _mm_set1_epi8(-1)));
  return (zero & 0x0F0F) == 0x0F0F && (marked & 0x1000) == 0;
}

// Whether the n entries from at, each size bytes (which lie in memory), all
// have a name of the length, unmarked, and type code 6: the checks that the
// loop over single entries makes, for names of a checked length. Each pair
// of neighbours takes one load (expectedFields); the first entry's length
// and marker and the last one's code are checked on their own. Every load
// stays inside the n entries.
bool soundEntries(const uint8_t* at, uint32_t length, uint64_t size, int32_t n) {
  const __m128i expected = expectedFields(length);
  __m128i most = _mm_setzero_si128();
  const uint8_t* code = at + 4 + length;
  for (int32_t k = 1; k < n; ++k, code += size) most = _mm_max_epu8(most, fieldsAt(code, expected));
  return soundMaximum(most) && loadU32(at) == length && at[4] != kWidthMarker && loadU32(code) == kIndexValueCode;
}

// How many of the n blocks of kBlock entries from at are sound
// (soundEntries), counted from the first up to the first that is not. A
// block with another after it checks its last entry's code with the next
// block's first length and marker, as every other pair, so that only the
// first entry and the last code are checked on their own: a block is then
// counted unsound for a damage at the next one's start, whose entries the
// caller checks one by one all the same.
[[gnu::always_inline]] inline int64_t countSoundBlocks(const uint8_t* at, uint32_t length, uint64_t size,
                                                       int64_t n) {
  if (n == 0 || loadU32(at) != length || at[4] == kWidthMarker) return 0;
  const __m128i expected = expectedFields(length);
  const uint8_t* code = at + 4 + length;
  int64_t b = 0;
  for (; b + 1 < n; ++b) {
    __m128i most = _mm_setzero_si128();
    // Four entries a step, addressed from one pointer.
    for (int32_t k = 0; k < kBlock; k += 4, code += 4 * size) {
      most = _mm_max_epu8(most, fieldsAt(code, expected));
      most = _mm_max_epu8(most, fieldsAt(code + size, expected));
      most = _mm_max_epu8(most, fieldsAt(code + 2 * size, expected));
      most = _mm_max_epu8(most, fieldsAt(code + 3 * size, expected));
    }
    if (!soundMaximum(most)) return b;
  }
  return soundEntries(at + uint64_t(b) * kBlock * size, length, size, kBlock) ? n : b;
}

// The same checks in the AVX encoding, where each entry's load folds into
// its XOR: two instructions an entry instead of three.
[[gnu::target("avx")]] int64_t soundBlocksAvx(const uint8_t* at, uint32_t length, uint64_t size, int64_t n) {
  return countSoundBlocks(at, length, size, n);
}

int64_t soundBlocksSse(const uint8_t* at, uint32_t length, uint64_t size, int64_t n) {
  return countSoundBlocks(at, length, size, n);
}

int64_t soundBlocks(const uint8_t* at, uint32_t length, uint64_t size, int64_t n) {
  static const bool avx = __builtin_cpu_supports("avx");
  return avx ? soundBlocksAvx(at, length, size, n) : soundBlocksSse(at, length, size, n);
}

template <class C>
uint32_t unitsHash(const C* text) {
  uint32_t h = 2166136261u;
  for (; *text; ++text) h = (h ^ uint32_t(std::make_unsigned_t<C>(*text))) * 16777619u;
  return h;
}

// Bit 7 of each byte of the word that is 0, 254 or 255 (and possibly of a
// byte above such a byte): nonzero exactly when the word holds one.
uint64_t specialBytes(uint64_t word) {
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  constexpr uint64_t kHigh = 0x8080808080808080ull;
  const uint64_t top = ~word & 0xFEFEFEFEFEFEFEFEull;
  return ((word - kOnes) & ~word & kHigh) | ((top - kOnes) & ~top & kHigh);
}

// The first n bytes, fewer than 8, as a little-endian word, zero above;
// with padded, 8 bytes may be read. Assembled in a register: a word read
// back from bytes just stored one at a time stalls.
uint64_t shortWord(const char* text, uint32_t n, bool padded) {
  if (padded) return n ? loadU64(text) & (~uint64_t(0) >> (64 - 8 * n)) : 0;
  uint64_t word = 0;
  for (uint32_t k = 0; k < n; ++k) word |= uint64_t(uint8_t(text[k])) << (8 * k);
  return word;
}

// Copies a stored 8-bit name as it reads back (bytes 254 and 255 as '?',
// terminated); true when the text is the stored bytes, with no zero byte.
// The stored bytes run 8 bytes past the name (the entry's code and offset).
bool copyName(const uint8_t* stored, uint32_t length, char* text) {
  std::memcpy(text, stored, length);
  text[length] = 0;
  uint64_t special = 0;
  uint32_t k = 0;
  for (; k + 8 <= length; k += 8) special |= specialBytes(loadU64(stored + k));
  if (k < length) {
    const uint64_t kept = ~uint64_t(0) >> (64 - 8 * (length - k));
    special |= specialBytes((loadU64(stored + k) & kept) | (0x0101010101010101ull & ~kept));
  }
  if (!special) return true;
  for (k = 0; k < length; ++k) text[k] = char(unitOf(stored[k]));
  return false;
}

// A hash of 8-bit text taken a word at a time, the same for the same bytes
// whether padded (8 bytes readable from the start) or not.
uint64_t wordHash(const char* text, uint32_t length, bool padded) {
  constexpr uint64_t kMix = 0xFF51AFD7ED558CCDull;
  uint64_t h = length * 0x9E3779B97F4A7C15ull;
  const auto mix = [&h](uint64_t word) {
    h = (h ^ word) * kMix;
    h ^= h >> 32;
  };
  if (length < 8) {
    mix(shortWord(text, length, padded));
    return h;
  }
  uint32_t k = 0;
  for (; k + 8 <= length; k += 8) mix(loadU64(text + k));
  // The last word overlaps the one before.
  if (k < length) mix(loadU64(text + length - 8));
  return h;
}

// The first entry of each name among names added in stored order. A slot
// holds the entry + 1 beside the high half of its hash, so that 0 is empty.
class RepeatTable {
 public:
  explicit RepeatTable(size_t count) {
    while ((size_t(1) << m_bits) < 2 * count) ++m_bits;
    m_slots.resize(size_t(1) << m_bits);
  }

  // The first entry of the name: an earlier one for which same(j) holds
  // and whose hash agrees, else the entry itself.
  template <class Same>
  int32_t add(int32_t entry, uint64_t hash, Same same) {
    const auto tag = uint32_t(hash >> 32);
    const size_t mask = m_slots.size() - 1;
    for (size_t at = size_t((hash * 0x9E3779B97F4A7C15ull) >> (64 - m_bits));; at = (at + 1) & mask) {
      uint64_t& slot = m_slots[at];
      if (!slot) {
        slot = uint64_t(tag) << 32 | uint32_t(entry + 1);
        return entry;
      }
      const auto seen = int32_t(uint32_t(slot) - 1);
      if (uint32_t(slot >> 32) == tag && same(seen)) return seen;
    }
  }

 private:
  uint32_t m_bits = 3;
  QELbase::Vector<uint64_t> m_slots;
};

template <class C>
bool sameUnits(const C* a, const C* b) {
  for (; *a == *b; ++a, ++b) {
    if (!*a) return true;
  }
  return false;
}

// The first block of a window over an index: the size word, the count and
// the entries of a small list. With the count known, the rest is read at
// once for entries of names up to about a dozen characters.
constexpr int64_t kFirstIndexBlock = 4 * 1024;
constexpr uint64_t kTypicalIndexEntry = 24;
constexpr int64_t kRecordHeaderBlock = 64;

}  // namespace

int32_t parseIndex(QELbase::Span& in, IndexedListHead* head, IndexEntries* entries, const uint8_t* whole,
                   bool prefix);

int32_t readContentHeader(std::istream& in, ContentFileHeader* header) {
  int32_t r = QELbase::readField(in, 0, header->version);
  if (r < 0) return r;
  if ((r = QELbase::readField(in, 4, header->rootTypeCode)) < 0) return r;
  return isContentVersion(header->version) ? int32_t(sizeof(ContentFileHeader)) : kStreamInvalid;
}

int32_t writeContentHeader(std::ostream& out, uint32_t version) {
  const ContentFileHeader header{version, kIndexedListCode};
  int32_t r = QELbase::writeField(out, 0, header.version);
  if (r < 0) return r;
  if ((r = QELbase::writeField(out, 4, header.rootTypeCode)) < 0) return r;
  return int32_t(sizeof(ContentFileHeader));
}

int32_t readIndex(std::istream& in, int64_t offset, int64_t limit, IndexedListHead* head,
                  IndexEntries* entries) {
  entries->clear();
  QELbase::Span stream;
  const int32_t r = QELbase::Span::ofStream(in, offset, limit < 0 ? kMaxStreamOffset : limit, &stream);
  if (r < 0) return r;
  QELbase::StreamWindow window(in, stream.position(), stream.end(), kFirstIndexBlock);
  QELbase::Span span = window.span();
  return readIndex(span, head, entries);
}

int32_t readIndex(QELbase::Span& in, IndexedListHead* head, IndexEntries* entries) {
  return parseIndex(in, head, entries, nullptr, false);
}

int32_t readIndex(IndexEntries::Block list, int64_t offset, IndexedListHead* head, IndexEntries* entries) {
  uint32_t listSize = 0;
  std::memcpy(&listSize, list.get(), sizeof listSize);
  return readIndex(std::move(list), listSize, offset, head, entries);
}

int32_t readIndex(IndexEntries::Block list, uint64_t held, int64_t offset, IndexedListHead* head,
                  IndexEntries* entries) {
  QELbase::Span in = QELbase::Span::ofMemory(list.get(), held, offset);
  const int32_t r = parseIndex(in, head, entries, list.get(), true);
  if (r < 0) return r;
  entries->m_list = std::move(list);
  entries->m_whole = held >= head->size;
  return r;
}

// whole: a block of the list's first bytes, which the span covers; the
// entries then point into it instead of copying their bytes. prefix: the
// block may end before the list, and the index must lie in it.
int32_t parseIndex(QELbase::Span& in, IndexedListHead* head, IndexEntries* entries, const uint8_t* whole,
                   bool prefix) {
  entries->clear();
  const int64_t offset = in.position();
  if (in.need(kEmptyIndexedListSize) < 0) return kStreamBeyondLimit;
  QELbase::Span list = in;
  uint32_t listSize = 0;
  int32_t r = list.read(listSize);
  if (r < 0) return r;
  if (listSize < uint32_t(kEmptyIndexedListSize)) return kStreamInvalid;
  QELbase::Span index;
  const uint64_t indexRoom = listSize - kIndexOffset;
  // A block of the list's first bytes holds what it holds of the index:
  // an entry running past it fails as one running past the list.
  const uint64_t indexHeld = prefix ? std::min(indexRoom, uint64_t(list.remaining())) : indexRoom;
  if (list.sub(indexHeld, &index) < 0) return kStreamBeyondLimit;
  int32_t count = 0;
  if ((r = index.read(count)) < 0) return r;
  if (count < 0) return kStreamInvalid;
  if (!countFits(count, listSize)) return kStreamBeyondLimit;
  if ((r = index.prefetch(uint64_t(count) * kTypicalIndexEntry)) < 0) return r;

  IndexEntries read;
  read.m_count = size_t(count);
  // Entries of a list read whole count from its first entry's bytes.
  const uint8_t* const first = whole ? whole + kIndexOffset + 4 : nullptr;
  if (!whole) {
    read.m_bytes.reserve(
        size_t(std::min<uint64_t>(uint64_t(index.remaining()), uint64_t(count) * kTypicalIndexEntry)));
  }
  // No rows while every name has the first one's length: the entries then
  // lie at its stride. The first entry of another length makes the rows,
  // those before it at the stride.
  uint32_t firstLength = 0;
  uint64_t* rows = nullptr;
  const auto place = [&](int32_t i, uint32_t at, uint32_t length) {
    if (!rows) {
      if (i == 0) firstLength = length;
      if (i == 0 || length == firstLength) return;
      read.m_table.resize(size_t(count));
      rows = read.m_table.data();
      const uint64_t stride = uint64_t(firstLength) + kMinIndexEntrySize;
      for (int32_t j = 0; j < i; ++j) rows[j] = IndexEntries::row(uint32_t(4 + uint64_t(j) * stride), firstLength);
    }
    rows[i] = IndexEntries::row(at, length);
  };
  for (int32_t i = 0; i < count;) {
    // The entries that lie whole in memory, parsed in place and kept as
    // one run of bytes; the first that does not, or that fails a check,
    // goes through the reads below, which give its code.
    uint64_t left = 0;
    const uint8_t* const run = index.heldRun(&left);
    const uint8_t* const runEnd = run + left;
    const uint8_t* at = run;
    // Where the name of the entry at at lies, counted from the first entry.
    auto nameAt = uint32_t((first ? uint32_t(run - first) : uint32_t(read.m_bytes.size())) + 4);
    // Names of a list mostly share their length, so the next entry is
    // sought where the last length puts it and the length read there only
    // confirms it: the loop does not wait for each load to find the next.
    // An entry that does not fit the last length's room takes the full
    // checks below.
    uint32_t runLength = left >= 4 ? std::min(loadU32(run), kMaxNameLength) : 0;
    uint64_t runSize = uint64_t(runLength) + kMinIndexEntrySize;
    bool inRun = true;
    while (inRun && i < count) {
      // Blocks of entries of the last length, checked without a branch
      // each, then the last few entries of the list as one block.
      const uint64_t room = uint64_t(runEnd - at) / runSize;
      const auto fit = int32_t(std::min<uint64_t>(uint64_t(count - i), room));
      auto sound = int32_t(soundBlocks(at, runLength, runSize, fit / kBlock) * kBlock);
      if (sound == fit - fit % kBlock && fit % kBlock != 0 &&
          soundEntries(at + uint64_t(sound) * runSize, runLength, runSize, fit % kBlock)) {
        sound = fit;
      }
      if (sound > 0) {
        if (i == 0) firstLength = runLength;
        if (rows || runLength != firstLength) {
          for (int32_t k = 0; k < sound; ++k) place(i + k, nameAt + uint32_t(uint64_t(k) * runSize), runLength);
        }
        i += sound;
        at += uint64_t(sound) * runSize;
        nameAt += uint32_t(uint64_t(sound) * runSize);
        continue;
      }
      // A block that failed goes one by one, and so do the entries after
      // it up to a block's worth: names of changing lengths cost one
      // failed block check per block of entries at most.
      for (int32_t k = 0; k < kBlock && i < count; ++k) {
        if (uint64_t(runEnd - at) < runSize) {
          inRun = false;
          break;
        }
        const uint32_t stored = loadU32(at);
        if (stored != runLength) [[unlikely]] {
          if (stored > kMaxNameLength || uint64_t(stored) + kMinIndexEntrySize > uint64_t(runEnd - at)) {
            inRun = false;
            break;
          }
          runLength = stored;
          runSize = uint64_t(stored) + kMinIndexEntrySize;
        }
        if (at[4] == kWidthMarker ? checkEntry(at, runLength) < 0 : loadU32(at + 4 + runLength) != kIndexValueCode) {
          inRun = false;
          break;
        }
        place(i, nameAt, runLength);
        ++i;
        at += runSize;
        nameAt += uint32_t(runSize);
      }
    }
    if (at != run) {
      if (!first) read.m_bytes.insert(read.m_bytes.end(), run, at);
      index.skip(uint64_t(at - run));
    }
    if (i == count) break;
    if (index.need(kMinIndexEntrySize) < 0) return kStreamBeyondLimit;
    uint32_t nameLength = 0;
    if ((r = index.peek(nameLength)) < 0) return r;
    if (nameLength > kMaxNameLength) return kStreamLengthOutOfRange;
    const uint64_t size = uint64_t(nameLength) + kMinIndexEntrySize;
    if (index.need(size) < 0) return kStreamBeyondLimit;
    const int64_t entryAt = index.position();
    const size_t start = read.m_bytes.size();
    read.m_bytes.resize(start + size);
    if ((r = index.readBytes(read.m_bytes.data() + start, size)) < 0) return r;
    if ((r = checkEntry(read.m_bytes.data() + start, nameLength)) < 0) return r;
    const auto where = first ? uint32_t(entryAt - offset - kIndexOffset - 4) : uint32_t(start);
    place(i, where + 4, nameLength);
    ++i;
  }
  read.m_length = firstLength;
  *head = IndexedListHead{offset, listSize, count, index.position() - offset - kIndexOffset};
  if (first) {
    read.m_data = first;
    read.m_dataSize = size_t(head->indexSize - 4);
  } else {
    read.m_data = read.m_bytes.data();
    read.m_dataSize = read.m_bytes.size();
  }
  if (count > 0 && !rows) {
    read.m_stride = uint32_t(uint64_t(firstLength) + kMinIndexEntrySize);
    read.m_firstOffset = read.m_data + firstLength + 8;
  }
  *entries = std::move(read);
  in = list;
  return int32_t(listSize);
}

int32_t readRecordHeader(std::istream& in, const IndexedListHead& head, int32_t recordOffset,
                         RecordHeader* record) {
  QELbase::StreamWindow window(in, head.offset, head.end(), kRecordHeaderBlock);
  QELbase::Span span = window.span();
  return readRecordHeader(span, head, recordOffset, record);
}

int32_t readRecordHeader(const QELbase::Span& list, const IndexedListHead& head, int32_t recordOffset,
                         RecordHeader* record) {
  const int64_t position = head.offset + recordOffset;
  if (position < head.firstRecord() || position >= head.end()) return kStreamInvalid;
  QELbase::Span in = list;
  if (in.seek(position) < 0 || in.end() < head.end()) return kStreamBeyondLimit;
  if (kMinRecordSize > head.end() - position) return kStreamBeyondLimit;
  uint32_t nameLength = 0;
  int32_t r = in.read(nameLength);
  if (r < 0) return r;
  if (nameLength > kMaxNameLength) return kStreamLengthOutOfRange;
  if (int64_t(nameLength) + kMinRecordSize > head.end() - position) return kStreamBeyondLimit;
  uint32_t typeCode = 0;
  if ((r = in.skip(nameLength)) < 0 || (r = in.read(typeCode)) < 0) return r;
  *record = RecordHeader{position, nameLength, typeCode, position + kMinRecordSize + nameLength, head.end()};
  return 0;
}

NameKey::NameKey(const TLabel& name) : m_label(&name) {
  if (name.encoding() != QELapi::kNarrow || !name.data()) return;
  const auto* text = static_cast<const char*>(name.data());
  uint32_t n = 0;
  for (; text[n]; ++n) {
    if (text[n] == '?' || uint8_t(text[n]) >= 254) return;
  }
  m_bytes = text;
  m_length = n;
}

uint32_t nameHash(const TLabel& name) {
  const void* text = name.data();
  if (!text) return unitsHash("");
  if (name.encoding() == QELapi::kWide) return unitsHash(static_cast<const char16_t*>(text));
  return unitsHash(static_cast<const char*>(text));
}

bool sameName(const TLabel& a, const TLabel& b) {
  if (a.data() && b.data() && a.encoding() == b.encoding()) {
    if (a.encoding() == QELapi::kWide) {
      return sameUnits(static_cast<const char16_t*>(a.data()), static_cast<const char16_t*>(b.data()));
    }
    if (a.encoding() == QELapi::kNarrow) {
      return sameUnits(static_cast<const char*>(a.data()), static_cast<const char*>(b.data()));
    }
  }
  return TLabel::compareText(a, b) == 0;
}

IndexEntries::IndexEntries(IndexEntries&& other) noexcept
    : m_count(std::exchange(other.m_count, 0)),
      m_table(std::move(other.m_table)),
      m_length(std::exchange(other.m_length, 0)),
      m_stride(std::exchange(other.m_stride, 0)),
      m_firstOffset(std::exchange(other.m_firstOffset, nullptr)),
      m_bytes(std::move(other.m_bytes)),
      m_list(std::move(other.m_list)),
      m_whole(std::exchange(other.m_whole, false)),
      m_data(std::exchange(other.m_data, nullptr)),
      m_dataSize(std::exchange(other.m_dataSize, 0)),
      m_names(takeNames(other.m_names)) {}

IndexEntries& IndexEntries::operator=(IndexEntries&& other) noexcept {
  if (this == &other) return *this;
  clear();
  m_count = std::exchange(other.m_count, 0);
  m_table = std::move(other.m_table);
  m_length = std::exchange(other.m_length, 0);
  m_stride = std::exchange(other.m_stride, 0);
  m_firstOffset = std::exchange(other.m_firstOffset, nullptr);
  m_bytes = std::move(other.m_bytes);
  m_list = std::move(other.m_list);
  m_whole = std::exchange(other.m_whole, false);
  m_data = std::exchange(other.m_data, nullptr);
  m_dataSize = std::exchange(other.m_dataSize, 0);
  m_names.store(takeNames(other.m_names), std::memory_order_release);
  return *this;
}

void IndexEntries::clear() noexcept {
  m_count = 0;
  m_table.clear();
  m_length = 0;
  m_stride = 0;
  m_firstOffset = nullptr;
  m_bytes.clear();
  m_list.reset();
  m_whole = false;
  m_data = nullptr;
  m_dataSize = 0;
  if (Names* names = takeNames(m_names)) QELbase::Deallocator<Names>::free(names);
}

// Entries are moved and cleared only by their one owner, never while another
// thread reads them, and names are most often never made: a plain load spares
// the locked exchange.
IndexEntries::Names* IndexEntries::takeNames(std::atomic<Names*>& names) noexcept {
  Names* held = names.load(std::memory_order_acquire);
  if (held) names.store(nullptr, std::memory_order_relaxed);
  return held;
}

// Every name from its checked record: the 8-bit names copied into one
// block as the string's reader copies them, the others read; and for each
// entry the first entry of an equal name. A list of 8-bit names alone
// hashes each name a word at a time as it is copied; any other list hashes
// its names over their units (nameHash), as names of either encoding
// compare. A thread that loses the race to publish its names frees them
// and takes the winner's.
const IndexEntries::Names& IndexEntries::names() const {
  if (const Names* made = m_names.load(std::memory_order_acquire)) return *made;
  Names* fresh = QELbase::newCell<Names>(__FILE_NAME__, __LINE__);
  try {
    uint64_t plainBytes = 0;
    bool allPlain = true;
    for (size_t i = 0; i < m_count; ++i) {
      const Raw e = raw(i);
      plainBytes += plain(e) ? uint64_t(e.length) + 1 : 0;
      allPlain = allPlain && plain(e);
    }
    auto* text = static_cast<char*>(plainBytes ? fresh->texts.allocate(plainBytes) : nullptr);
    QELbase::Vector<TLabel>& labels = fresh->labels;
    QELbase::Vector<int32_t>& firstOf = fresh->firstOf;
    labels.reserve(m_count);
    firstOf.resize(m_count);
    RepeatTable repeats(m_count);
    for (size_t i = 0; i < m_count; ++i) {
      const Raw e = raw(i);
      const uint8_t* stored = m_data + e.at;
      if (!plain(e)) {
        QELbase::Span record = QELbase::Span::ofMemory(stored - 4, uint64_t(e.length) + 4);
        labels.emplace_back().readRecord(record, &fresh->texts);
        continue;
      }
      const bool same = copyName(stored, e.length, text);
      labels.emplace_back(QELapi::kNarrow, text, 0, false);
      if (allPlain) {
        // Hashed from the stored bytes where they are the text, which is
        // then not read back just after it was written.
        const auto length = same ? e.length : uint32_t(std::strlen(text));
        const char* hashed = same ? reinterpret_cast<const char*>(stored) : text;
        firstOf[i] = repeats.add(int32_t(i), wordHash(hashed, length, same), [&](int32_t j) {
          const auto* other = static_cast<const char*>(labels[size_t(j)].data());
          return std::memcmp(other, text, length) == 0 && other[length] == 0;
        });
      }
      text += e.length + 1;
    }
    for (size_t i = 0; !allPlain && i < labels.size(); ++i) {
      firstOf[i] = repeats.add(int32_t(i), QELparam::nameHash(labels[i]),
                               [&](int32_t j) { return QELparam::sameName(labels[size_t(j)], labels[i]); });
    }
  } catch (...) {
    QELbase::Deallocator<Names>::free(fresh);
    throw;
  }
  Names* expected = nullptr;
  if (m_names.compare_exchange_strong(expected, fresh, std::memory_order_acq_rel)) return *fresh;
  QELbase::Deallocator<Names>::free(fresh);
  return *expected;
}

const TLabel& IndexEntries::name(size_t i) const { return names().labels[i]; }

// A stored 8-bit name ends at its first zero byte, as the text it reads
// back as does.
bool IndexEntries::hasNameOtherwise(size_t i, const NameKey& key) const {
  const Raw e = raw(i);
  if (!key.bytes() || !plain(e)) return QELparam::sameName(name(i), key.label());
  if (key.length() > e.length) return false;
  const uint8_t* stored = m_data + e.at;
  return stored[key.length()] == 0 && std::memcmp(stored, key.bytes(), key.length()) == 0;
}

int32_t IndexEntries::find(const NameKey& key) const {
  const uint32_t length = key.length();
  if (key.bytes() && m_stride && length == m_length) {
    if (length >= 8) return findAtStride<uint64_t>(key);
    if (length >= 4) return findAtStride<uint32_t>(key);
  }
  if (key.bytes() && length >= 8) return findByEnd<uint64_t>(key);
  if (key.bytes() && length >= 4) return findByEnd<uint32_t>(key);
  for (size_t i = 0; i < m_count; ++i) {
    if (hasName(i, key)) return int32_t(i);
  }
  return -1;
}

// W: a word no longer than the key. A marked name of the key's length
// holds fewer characters than the key, so only equal bytes (then a plain
// name: the key holds no marker) make an equal name of that length.
template <class W>
int32_t IndexEntries::findByEnd(const NameKey& key) const {
  const uint32_t length = key.length();
  const uint32_t front = length - uint32_t(sizeof(W));
  W last = 0;
  std::memcpy(&last, key.bytes() + front, sizeof(W));
  // Held in locals: the calls below would make the compiler read them again each time.
  const size_t n = m_count;
  const uint8_t* const data = m_data;
  for (size_t i = 0; i < n; ++i) {
    const Raw e = raw(i);
    if (e.length == length) {
      W stored = 0;
      std::memcpy(&stored, data + e.at + front, sizeof(W));
      if (stored == last && std::memcmp(data + e.at, key.bytes(), front) == 0) return int32_t(i);
    } else if (hasName(i, key)) {
      return int32_t(i);
    }
  }
  return -1;
}

// Every name has the key's length and lies a stride after the one before:
// one load and compare of each name's last word rejects it. As for
// findByEnd, only equal bytes make an equal name.
template <class W>
int32_t IndexEntries::findAtStride(const NameKey& key) const {
  const uint32_t front = m_length - uint32_t(sizeof(W));
  W last = 0;
  std::memcpy(&last, key.bytes() + front, sizeof(W));
  const uint64_t stride = m_stride;
  const uint8_t* const names = m_data + 4;
  const auto wordAt = [&](const uint8_t* at) {
    W word = 0;
    std::memcpy(&word, at, sizeof(W));
    return word;
  };
  // The first entry from i on whose name ends in the key's last word, else
  // m_count: four names a step, one compare and branch each, and no call
  // in the loop to make it keep its values on the stack.
  const auto candidate = [&](size_t i) {
    const uint8_t* word = names + front + i * stride;
    for (; i + 4 <= m_count; i += 4, word += 4 * stride) {
      if (wordAt(word) == last) return i;
      if (wordAt(word + stride) == last) return i + 1;
      if (wordAt(word + 2 * stride) == last) return i + 2;
      if (wordAt(word + 3 * stride) == last) return i + 3;
    }
    for (; i < m_count; ++i, word += stride) {
      if (wordAt(word) == last) return i;
    }
    return m_count;
  };
  for (size_t i = candidate(0); i < m_count; i = candidate(i + 1)) {
    if (std::memcmp(names + i * stride, key.bytes(), front) == 0) return int32_t(i);
  }
  return -1;
}

bool IndexEntries::sameName(size_t i, size_t j) const {
  const Raw a = raw(i);
  const Raw b = raw(j);
  if (!plain(a) || !plain(b)) return QELparam::sameName(name(i), name(j));
  const uint8_t* x = m_data + a.at;
  const uint8_t* y = m_data + b.at;
  for (uint32_t k = 0;; ++k) {
    const uint8_t u = k < a.length ? unitOf(x[k]) : 0;
    const uint8_t v = k < b.length ? unitOf(y[k]) : 0;
    if (u != v) return false;
    if (!u) return true;
  }
}

uint32_t IndexEntries::nameHash(size_t i) const {
  const Raw e = raw(i);
  if (!plain(e)) return QELparam::nameHash(name(i));
  const uint8_t* stored = m_data + e.at;
  uint32_t h = 2166136261u;
  for (uint32_t k = 0; k < e.length && stored[k]; ++k) h = (h ^ unitOf(stored[k])) * 16777619u;
  return h;
}

// The record offsets lie in the entries' bytes, and equal bytes parse to
// equal entries.
bool IndexEntries::sameAs(const IndexEntries& other) const {
  if (m_count != other.m_count || m_dataSize != other.m_dataSize) return false;
  return !m_dataSize || std::memcmp(m_data, other.m_data, m_dataSize) == 0;
}

int32_t writeIndexEntry(std::ostream& out, int64_t at, const TLabel& name, int32_t recordOffset) {
  if (at < 0 || at > kMaxStreamOffset) return kStreamInvalid;
  int32_t r = name.toStream(out, int32_t(at));
  if (r < 0) return r;
  const int64_t codeAt = at + r;
  if (codeAt > kMaxStreamOffset - 8) return kStreamLengthOutOfRange;
  if ((r = QELbase::writeField(out, codeAt, kIndexValueCode)) < 0) return r;
  if ((r = QELbase::writeField(out, codeAt + 4, recordOffset)) < 0) return r;
  return int32_t(codeAt + 8 - at);
}

}  // namespace QELparam
