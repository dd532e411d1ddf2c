/*
 * Orders keys by owner address, then by serial, so 0 means the same row of one owner; category,
 * name and identifier never count.
 */
#include "cls/RowKey.h"

void RowKey::destroy(uint32_t flags) { QELbase::destroyObject(this, flags); }

int32_t RowKey::compare(const QELcls::ContentKey* other) const {
  if (!other) return 1;
  const RowKey* key = of(other);
  if (m_owner != key->m_owner) return m_owner < key->m_owner ? -1 : 1;
  if (m_serial != key->m_serial) return m_serial < key->m_serial ? -1 : 1;
  return 0;
}

QELcls::ContentKey* RowKey::clone() const {
  return QELbase::noThrow<QELcls::ContentKey*>(nullptr, [&] { return QEL_NEW RowKey(*this); });
}
