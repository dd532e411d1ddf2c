#include "cls/RowKey.h"

#include <new>

RowKey::RowKey(const void* owner, uint64_t serial, bool fromProject, const QELapi::ID& id, TLabelArg category,
               TLabelArg name)
    : m_owner(owner),
      m_serial(serial),
      m_fromProject(fromProject),
      m_row{QELbase::IdString(id.bytes(), id.length()), TLabel(category), TLabel(name)} {
  // An identifier's copy comes out empty when memory runs out.
  if (m_row.id.length() != id.length()) throw std::bad_alloc();
}

void RowKey::destroy(uint32_t flags) { QELbase::destroyObject(this, flags); }

int32_t RowKey::compare(const QELcls::ContentKey* other) const {
  if (!other) return 1;
  const RowKey* key = of(other);
  if (m_owner != key->m_owner) return m_owner < key->m_owner ? -1 : 1;
  if (m_serial != key->m_serial) return m_serial < key->m_serial ? -1 : 1;
  return 0;
}

QELcls::ContentKey* RowKey::clone() const {
  return QELbase::noThrow<QELcls::ContentKey*>(nullptr, [&]() -> QELcls::ContentKey* {
    return QEL_NEW RowKey(m_owner, m_serial, m_fromProject, m_row.id, m_row.category, m_row.name);
  });
}
