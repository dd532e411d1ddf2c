// The decode entry of the companion JPEG library. The API object loads
// QELJPeg.dll by full path at start-up and registers its "QELJPegLoad" here;
// until then (or when the library is missing) JPEG images decode to nothing.
#pragma once

#include "qel/JPeg.h"

namespace QELrender {

// Null removes the entry.
void setJPegDecoder(QELJPegLoadFunction entry);
QELJPegLoadFunction jpegDecoder();

}  // namespace QELrender
