// RowKey: the content key that this library's selection tables and
// projects hand out. It names a row of its owner by a serial number, so a
// key kept past a clear finds nothing instead of another row, and it
// carries the row's category, name and identifier, so that a project can
// edit the content that a selection table's key shows.
//
// Keys reach this library only from its own tables and projects (a host's
// root never gets a client of this library), so any key is a RowKey.
#pragma once

#include <cstdint>

#include "base/Allocation.h"
#include "base/IdString.h"
#include "base/TLabel.h"
#include "qel/ClsSelection.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class RowKey final : public QELcls::ContentKey, public QELbase::Allocated {
 public:
  struct Row {
    QELbase::IdString id;
    TLabel category;
    TLabel name;
  };

  // fromProject: the owner is a project, whose keys name content, not rows.
  RowKey(const void* owner, uint64_t serial, bool fromProject, Row row)
      : m_owner(owner), m_serial(serial), m_fromProject(fromProject), m_row(std::move(row)) {}

  void destroy(uint32_t flags) override;
  int32_t compare(const QELcls::ContentKey* other) const override;
  QELcls::ContentKey* clone() const override;

  static const RowKey* of(const QELcls::ContentKey* key) { return static_cast<const RowKey*>(key); }
  const void* owner() const { return m_owner; }
  uint64_t serial() const { return m_serial; }
  bool fromProject() const { return m_fromProject; }
  const Row& row() const { return m_row; }

 private:
  const void* m_owner;
  uint64_t m_serial;
  bool m_fromProject;
  Row m_row;
};

#pragma GCC diagnostic pop
