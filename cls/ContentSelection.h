// ContentSelection: the selection table of the content-client library. It
// copies the rows of the library's own content index (identifier, category,
// name, path) when filled, and hands out keys (RowKey) that name a row by a
// serial number, so a key kept past a clear finds nothing instead of another
// row. A project narrows it by placing its own rows: a category of the
// project without content is a row without identifier or name, which lists
// the category and no content.
//
// The table changes only when its owner fills or clears it, so it sends no
// events. It has no lock: one selection window uses it on its own thread.
#pragma once

#include <cstdint>

#include "base/Allocation.h"
#include "base/IdString.h"
#include "base/TLabel.h"
#include "qel/ClsSelection.h"

class ContentLibrary;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class ContentSelection final : public QELcls::SelectionTable, public QELbase::Allocated {
 public:
  explicit ContentSelection(ContentLibrary& library) : m_library(library) {}

  void destroy(uint32_t flags) override;
  void setListener(QELcls::Callback*, bool) override {}
  bool contains(const QELapi::ID* id) override { return find(id) != nullptr; }
  int32_t getCategories(QELapi::TString*** categories) override;
  int32_t findPlaces(const QELapi::ID* id, bool all, QELapi::TString*** categories,
                     QELapi::TString*** names) override;
  int32_t getContents(const QELapi::TextRef* category, bool ignoreCase, QELcls::ContentKey*** keys,
                      QELapi::TString*** names) override;
  bool getContentInfo(const QELapi::ID* id, uint32_t* source, QELapi::TString** path, uint32_t* picture,
                      uint8_t* available) override;
  const QELapi::TString* getContentPath(const QELcls::ContentKey* key) override;
  bool getPreview(const QELapi::ID* id, void** preview, void** side, uint32_t* colour) override;
  const QELapi::ID* getContentId(const QELcls::ContentKey* key) override;
  bool isAvailable(const QELapi::ID* id) override;
  void clear() override { m_rows.clear(); }
  // The one option asks to merge a content manager's rows, which a local
  // library has none of.
  void setOption(bool) override {}
  bool fill(ContentTable* table) override;

  int32_t rowCount() const { return int32_t(m_rows.size()); }

  struct Placed {
    QELbase::IdString id;
    TLabel category;
    TLabel name;
  };
  // The rows become the placed ones, each with the path its identifier had
  // here, or else in the content index (empty: not available).
  void place(QELbase::Vector<Placed> rows);

 private:
  struct Row {
    uint64_t serial;
    QELbase::IdString id;
    TLabel category;
    TLabel name;
    TLabel path;
  };

  const Row* find(const QELapi::ID* id) const;
  const Row* rowOf(const QELcls::ContentKey* key) const;

  ContentLibrary& m_library;
  QELbase::Vector<Row> m_rows;
  uint64_t m_nextSerial = 1;
};

#pragma GCC diagnostic pop
