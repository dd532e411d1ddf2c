// Reads the indexed list form from arbitrary bytes, through the index
// helpers (from the stream, and read whole) and through ParamListCache. A list that reads writes the size it
// predicts, and that form reads back and writes the same bytes again; a
// list that does not read gives one of the reader's error codes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "base/Allocation.h"
#include "base/BinaryIO.h"
#include "base/Types.h"
#include "fuzz/FuzzSupport.h"
#include "paramtree/HashedParamList.h"
#include "paramtree/IndexedList.h"
#include "paramtree/ParamListCache.h"

namespace {

QELapi::Param* makeType(int32_t code) {
  if (QELapi::Param* list = QELparam::createParamList(code)) return list;
  if (code == int32_t(ParamListCache::kTypeCode)) return new ParamListCache();
  return nullptr;
}

// A list that fits its range reads whole as it reads from the stream: the
// same result, head and entries.
void checkReadWhole(std::istream& in, int64_t offset, int64_t limit, int32_t r, const QELparam::IndexedListHead& head,
                    const QELparam::IndexEntries& entries) {
  uint32_t size = 0;
  if (QELbase::readField(in, offset, size) < 0 || size < 8 || offset + int64_t(size) > limit) return;
  QELparam::IndexEntries::Block list(static_cast<uint8_t*>(QELbase::allocate(size)));
  if (QELbase::readBlock(in, offset, list.get(), size, 1) < 0) std::abort();
  QELparam::IndexedListHead wholeHead;
  QELparam::IndexEntries whole;
  if (QELparam::readIndex(std::move(list), offset, &wholeHead, &whole) != r) std::abort();
  if (r < 0) return;
  if (wholeHead.size != head.size || wholeHead.count != head.count || wholeHead.indexSize != head.indexSize ||
      !whole.sameAs(entries)) {
    std::abort();
  }
}

// Every child of every nested indexed list, found by its index offset.
void walk(std::istream& in, int64_t offset, int64_t limit, int depth) {
  QELparam::IndexedListHead head;
  QELparam::IndexEntries entries;
  const int32_t r = QELparam::readIndex(in, offset, limit, &head, &entries);
  in.clear();
  checkReadWhole(in, offset, limit, r, head, entries);
  if (r < 0) {
    if (!qelfuzz::isListReadError(r) || !entries.empty()) std::abort();
    return;
  }
  if (head.end() > limit || head.firstRecord() > head.end()) std::abort();
  for (const QELparam::IndexEntry& entry : entries) {
    QELparam::RecordHeader record;
    if (QELparam::readRecordHeader(in, head, entry.recordOffset, &record) < 0) continue;
    if (record.position < head.firstRecord() || record.bodyOffset > head.end()) std::abort();
    if (record.typeCode == QELparam::kIndexedListCode && depth < ParamList::kMaxReadDepth) {
      walk(in, record.bodyOffset, record.bodyLimit, depth + 1);
    }
  }
}

std::string written(const ParamListCache& list) {
  std::stringstream out(std::ios::in | std::ios::out | std::ios::binary);
  if (list.toStream(out, 0) != list.size()) std::abort();
  return out.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool registered = (QELbase::Types::registerFactory(&makeType, true), true);
  (void)registered;
  std::istringstream in = qelfuzz::inputOf(data, size);
  walk(in, 0, int64_t(size), 0);
  in.clear();
  qelfuzz::checkListRoundTrip<ParamListCache>(in, size, written);
  return 0;
}
