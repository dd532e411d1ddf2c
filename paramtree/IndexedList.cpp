#include "paramtree/IndexedList.h"

#include <algorithm>
#include <istream>

#include "base/BinaryIO.h"

namespace QELparam {
namespace {

// Every child takes at least an index entry and a record.
constexpr int64_t kMinChildSize = kMinIndexEntrySize + kMinRecordSize;

// Reads one index entry at the position, which lies inside the list ending
// at end; the entry must end there too.
int32_t readIndexEntry(std::istream& in, int64_t at, int64_t end, IndexEntry* entry) {
  if (kMinIndexEntrySize > end - at) return kStreamBeyondLimit;
  uint32_t nameLength = 0;
  int32_t r = QELbase::readField(in, at, nameLength);
  if (r < 0) return r;
  if (nameLength > kMaxNameLength) return kStreamLengthOutOfRange;
  if (int64_t(nameLength) + kMinIndexEntrySize > end - at) return kStreamBeyondLimit;
  QELbase::Owned<TLabel> name(QEL_NEW TLabel());
  if ((r = name->fromStream(in, int32_t(at), TLabel::kTypeCode)) < 0) return r;
  int64_t next = at + r;
  uint32_t code = 0;
  if ((r = QELbase::readField(in, next, code)) < 0) return r;
  if (code != kIndexValueCode) return kStreamInvalid;
  next += r;
  int32_t recordOffset = 0;
  if ((r = QELbase::readField(in, next, recordOffset)) < 0) return r;
  next += r;
  entry->name = std::move(name);
  entry->recordOffset = recordOffset;
  return int32_t(next - at);
}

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
  if (offset < 0 || offset > kMaxStreamOffset) return kStreamInvalid;
  const int64_t size = QELbase::streamSize(in);
  if (size < 0) return kStreamReadFailed;
  const int64_t end = std::min(limit < 0 ? size : limit, std::min(size, kMaxStreamOffset));
  if (kEmptyIndexedListSize > end - offset) return kStreamBeyondLimit;
  uint32_t listSize = 0;
  int32_t r = QELbase::readField(in, offset, listSize);
  if (r < 0) return r;
  if (listSize < uint32_t(kEmptyIndexedListSize)) return kStreamInvalid;
  if (int64_t(listSize) > end - offset) return kStreamBeyondLimit;
  int32_t count = 0;
  if ((r = QELbase::readField(in, offset + kIndexOffset, count)) < 0) return r;
  if (count < 0) return kStreamInvalid;
  if (int64_t(count) * kMinChildSize > int64_t(listSize) - kEmptyIndexedListSize) return kStreamBeyondLimit;

  const int64_t listEnd = offset + listSize;
  IndexEntries read;
  read.reserve(size_t(count));
  int64_t at = offset + kIndexOffset + 4;
  for (int32_t i = 0; i < count; ++i) {
    IndexEntry entry;
    if ((r = readIndexEntry(in, at, listEnd, &entry)) < 0) return r;
    at += r;
    read.push_back(std::move(entry));
  }
  *head = IndexedListHead{offset, listSize, count, at - offset - kIndexOffset};
  *entries = std::move(read);
  return int32_t(listSize);
}

int32_t readRecordHeader(std::istream& in, const IndexedListHead& head, int32_t recordOffset,
                         RecordHeader* record) {
  const int64_t position = head.offset + recordOffset;
  if (position < head.firstRecord() || position >= head.end()) return kStreamInvalid;
  if (kMinRecordSize > head.end() - position) return kStreamBeyondLimit;
  uint32_t nameLength = 0;
  int32_t r = QELbase::readField(in, position, nameLength);
  if (r < 0) return r;
  if (nameLength > kMaxNameLength) return kStreamLengthOutOfRange;
  if (int64_t(nameLength) + kMinRecordSize > head.end() - position) return kStreamBeyondLimit;
  uint32_t typeCode = 0;
  if ((r = QELbase::readField(in, position + 4 + nameLength, typeCode)) < 0) return r;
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
