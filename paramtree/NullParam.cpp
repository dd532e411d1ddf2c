/*
 * Stands for an absent value with no state to carry: a clone is simply a fresh object, and the
 * binary calls just report size().
 */
#include "paramtree/NullParam.h"

#include <ostream>

#include "base/TLabel.h"

void NullParam::destroy(uint32_t flags) { QELbase::destroyObject(this, flags); }

const TLabel& NullParam::typeName() const {
  // Built once, on the first call, so the returned reference stays valid afterwards.
  static const TLabel name(QELapi::kNarrow, const_cast<char*>("NullParam"), 0, false);
  return name;
}

QELapi::Param* NullParam::clone() const { return QEL_NEW_NOTHROW NullParam(); }

bool NullParam::readText(QELapi::Creator&) { return true; }

int32_t NullParam::fromStream(std::istream&, int32_t, uint32_t) { return size(); }

int32_t NullParam::toStream(std::ostream&, int32_t) const { return size(); }

void NullParam::writeText(std::ostream& out, int32_t, QELapi::PrintOptions*) const {
  QELbase::noThrow([&] {
    out << "# " << typeName();
  });
}
