#include "paramtree/IndexedList.h"

#include <algorithm>
#include <cstring>
#include <istream>

#include "base/BinaryIO.h"
#include "base/StreamWindow.h"

namespace QELparam {
namespace {

// The first byte of a stored text of wider characters.
constexpr uint8_t kWidthMarker = 0xFF;
// Every child takes at least an index entry and a record.
constexpr int64_t kMinChildSize = kMinIndexEntrySize + kMinRecordSize;

// The common index entry, all of it in memory with a name of 8-bit text
// (no width marker), parsed in place: the name copied into the arena as
// TLabel::readRecord copies it. 0 for any other entry, which the general
// reader then reads and checks.
int32_t readHeldEntry(QELbase::Span& in, IndexEntry* entry, QELbase::TextArena* texts) {
  const uint8_t* head = in.held(kMinIndexEntrySize);
  if (!head) return 0;
  uint32_t nameLength = 0;
  std::memcpy(&nameLength, head, sizeof nameLength);
  if (nameLength == 0 || nameLength > kMaxNameLength) return 0;
  const uint64_t size = uint64_t(nameLength) + kMinIndexEntrySize;
  const uint8_t* bytes = in.held(size);
  if (!bytes || bytes[4] == kWidthMarker) return 0;
  const uint8_t* after = bytes + 4 + nameLength;
  uint32_t code = 0;
  std::memcpy(&code, after, sizeof code);
  if (code != kIndexValueCode) return 0;
  auto* text = static_cast<char*>(texts->allocate(uint64_t(nameLength) + 1));
  for (uint32_t i = 0; i < nameLength; ++i) text[i] = bytes[4 + i] >= 254 ? '?' : char(bytes[4 + i]);
  text[nameLength] = 0;
  entry->name = TLabel(QELapi::kNarrow, text, 0, false);
  std::memcpy(&entry->recordOffset, after + 4, sizeof entry->recordOffset);
  in.skip(size);
  return int32_t(size);
}

// Reads one index entry at the span's position; the entry must end inside
// the span, which ends with the list.
int32_t readIndexEntry(QELbase::Span& in, IndexEntry* entry, QELbase::TextArena* texts) {
  if (const int32_t size = readHeldEntry(in, entry, texts)) return size;
  const int64_t at = in.position();
  if (in.need(kMinIndexEntrySize) < 0) return kStreamBeyondLimit;
  uint32_t nameLength = 0;
  int32_t r = in.peek(nameLength);
  if (r < 0) return r;
  if (nameLength > kMaxNameLength) return kStreamLengthOutOfRange;
  if (in.need(uint64_t(nameLength) + kMinIndexEntrySize) < 0) return kStreamBeyondLimit;
  if ((r = entry->name.readRecord(in, texts)) < 0) return r;
  uint32_t code = 0;
  if ((r = in.read(code)) < 0) return r;
  if (code != kIndexValueCode) return kStreamInvalid;
  if ((r = in.read(entry->recordOffset)) < 0) return r;
  return int32_t(in.position() - at);
}

// The first block of a window over an index: the size word, the count and
// the entries of a small list. With the count known, the rest is read at
// once for entries of names up to about a dozen characters.
constexpr int64_t kFirstIndexBlock = 4 * 1024;
constexpr uint64_t kTypicalIndexEntry = 24;
constexpr int64_t kRecordHeaderBlock = 64;

}  // namespace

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
  entries->clear();
  const int64_t offset = in.position();
  if (in.need(kEmptyIndexedListSize) < 0) return kStreamBeyondLimit;
  QELbase::Span list = in;
  uint32_t listSize = 0;
  int32_t r = list.read(listSize);
  if (r < 0) return r;
  if (listSize < uint32_t(kEmptyIndexedListSize)) return kStreamInvalid;
  QELbase::Span index;
  if (list.sub(listSize - kIndexOffset, &index) < 0) return kStreamBeyondLimit;
  int32_t count = 0;
  if ((r = index.read(count)) < 0) return r;
  if (count < 0) return kStreamInvalid;
  if (int64_t(count) * kMinChildSize > int64_t(listSize) - kEmptyIndexedListSize) return kStreamBeyondLimit;
  if ((r = index.prefetch(uint64_t(count) * kTypicalIndexEntry)) < 0) return r;

  IndexEntries read;
  read.m_entries.reserve(size_t(count));
  for (int32_t i = 0; i < count; ++i) {
    if ((r = readIndexEntry(index, &read.m_entries.emplace_back(), &read.m_texts)) < 0) return r;
  }
  *head = IndexedListHead{offset, listSize, count, index.position() - offset - kIndexOffset};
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
