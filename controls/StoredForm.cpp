/*
 * Reads and writes the pieces that stored forms are built from, with a bounds check around each
 * step. Readers move the span only past bytes that lie inside it, and writers move the offset only
 * after a successful write. Negative results are errors and go back to the caller unchanged or as
 * a stream code.
 */
#include "controls/StoredForm.h"

#include <limits>

#include "base/Allocation.h"
#include "base/TLabel.h"
#include "base/Types.h"
#include "paramtree/ParamList.h"

namespace QELcontrols {

int32_t spanAt(std::istream& in, int32_t offset, QELbase::Span* span) {
  return QELbase::Span::ofStream(in, offset, span);
}

int32_t readLabel(std::istream& in, QELbase::Span& span, TLabel& label) {
  uint32_t length = 0;
  // Only a peek, because the label reads its own length word again in readBody. A length of 5
  // therefore needs 9 bytes: 4 for the word and 5 for the text.
  int32_t r = span.peek(length);
  if (r < 0) return r;
  if (length > QELbase::kMaxStoredStringLength) return kStreamLengthOutOfRange;
  if ((r = span.need(uint64_t(length) + 4)) < 0) return r;
  return readBody(in, span, label, TLabel::kTypeCode);
}

int32_t readBody(std::istream& in, QELbase::Span& span, QELapi::Param& object, uint32_t typeCode) {
  const int32_t r = object.fromStream(in, int32_t(span.position()), typeCode);
  if (r < 0) return r;
  // The object reads from the stream itself, so its byte count can be checked against the span
  // only afterwards.
  if (span.need(uint64_t(r)) < 0) return kStreamBeyondLimit;
  return span.skip(uint64_t(r));
}

int32_t readCount(QELbase::Span& span, uint32_t minBytes, int32_t* count) {
  uint32_t stored = 0;
  const int32_t r = span.read(stored);
  if (r < 0) return r;
  // No writer stores a count above the signed range: that is damage.
  if (stored > uint32_t(std::numeric_limits<int32_t>::max())) return kStreamInvalid;
  // 1000 items of at least 4 bytes need 4000 bytes left, so an inflated count fails before a
  // caller loops over it.
  if (span.need(stored, minBytes) < 0) return kStreamBeyondLimit;
  *count = int32_t(stored);
  return r;
}

int32_t readCodeAndCreate(QELbase::Span& span, uint32_t* code, QELapi::Param** object) {
  const int32_t r = span.read(*code);
  if (r < 0) return r;
  if (!ParamList::storedCodeAllowed(*code)) return kStreamInvalid;
  *object = QELbase::Types::create(int32_t(*code));
  return *object ? r : kStreamNoClass;
}

int32_t writeU32(std::ostream& out, int64_t* at, uint32_t value) {
  const int32_t r = QELbase::writeField(out, *at, value);
  if (r >= 0) *at += r;
  return r;
}

int32_t writeU8(std::ostream& out, int64_t* at, uint8_t value) {
  const int32_t r = QELbase::writeField(out, *at, value);
  if (r >= 0) *at += r;
  return r;
}

int32_t writeBody(std::ostream& out, int64_t* at, const QELapi::Param& object) {
  // The running offset has 64 bits; this test must come before it is narrowed for toStream.
  if (*at > QELbase::kMaxStreamOffset) return kStreamBeyondLimit;
  const int32_t r = object.toStream(out, int32_t(*at));
  if (r >= 0) *at += r;
  return r;
}

}  // namespace QELcontrols
