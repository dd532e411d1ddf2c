// Reading pieces of the controls' binary forms through a bounded span: a
// string record or a nested object at the span's position, moved past only
// when the piece lies inside the span. Every control, effect and container
// reader uses these, so the bounds live in one place.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "base/BinaryIO.h"
#include "qel/Object.h"

class TLabel;

namespace QELcontrols {

// The span from offset to the stream's end.
int32_t spanAt(std::istream& in, int32_t offset, QELbase::Span* span);
// A string record: its length word is checked against the bytes left first.
int32_t readLabel(std::istream& in, QELbase::Span& span, TLabel& label);
// An object's body read by the object itself; a body that claims bytes
// beyond the span is -10.
int32_t readBody(std::istream& in, QELbase::Span& span, QELapi::Param& object, uint32_t typeCode);
// A u32 count of items of at least minBytes each: -11 for a count beyond
// the signed range, -10 when the items could not fit the bytes left.
int32_t readCount(QELbase::Span& span, uint32_t minBytes, int32_t* count);
// A u32 type code followed by a new object of it (not yet read): -11 for a
// code no writer stores, -20 when no class makes it.
int32_t readCodeAndCreate(QELbase::Span& span, uint32_t* code, QELapi::Param** object);

// Writing at a running offset: each adds the bytes written to *at, or
// returns the negative result.
int32_t writeU32(std::ostream& out, int64_t* at, uint32_t value);
int32_t writeU8(std::ostream& out, int64_t* at, uint8_t value);
int32_t writeBody(std::ostream& out, int64_t* at, const QELapi::Param& object);

}  // namespace QELcontrols
