// ClientProject: one project of a project table: named categories of
// content (identifier and name), or, for the table's read-only "All
// Content" project, everything of the content table. Its changes go to the
// listeners of its table, on the caller's thread.
#pragma once

#include <cstdint>

#include "base/Allocation.h"
#include "base/TLabel.h"
#include "cls/ProjectFile.h"
#include "qel/ClsSelection.h"

class ProjectList;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class ClientProject final : public QELcls::Project, public QELbase::Allocated {
 public:
  // holdsAll: the read-only project of everything; data is then empty.
  ClientProject(ProjectList& table, int32_t index, ProjectFile::Project data, bool holdsAll);

  void destroy(uint32_t flags) override;
  void filter(QELcls::SelectionTable* table) override;
  bool add(const QELapi::ID* id, const QELapi::TextRef* category, const QELapi::TextRef* name) override;
  bool contains(const QELapi::TextRef* category, const QELapi::TextRef* name, const QELapi::ID* id) override;
  int32_t getIndex() override { return m_index; }
  const QELapi::TString* getName() override { return &m_data.name; }
  bool getKindFlag() override { return m_data.kindFlag; }
  bool isReadOnly() override { return m_holdsAll; }
  bool removeContent(const QELcls::ContentKey* key, int32_t flag) override;
  bool removeCategory(const QELapi::TextRef* category) override;
  bool renameContent(const QELcls::ContentKey* key, const QELapi::TextRef* name) override;
  bool renameCategory(const QELapi::TextRef* oldName, const QELapi::TextRef* newName) override;

  bool holdsAll() const { return m_holdsAll; }
  const ProjectFile::Project& data() const { return m_data; }
  void setName(TLabel name) { m_data.name = std::move(name); }

 private:
  using Category = ProjectFile::Category;

  Category* find(TLabelArg category);
  // The category's content with the identifier and name, or -1.
  static int32_t findContent(const Category& category, const QELapi::ID& id, TLabelArg name);
  Category& addCategory(TLabelArg name);
  void sendCategory(int32_t code, const TLabel& category);
  void sendContent(int32_t code, const TLabel& category, const QELcls::ContentKey* key,
                   const ProjectFile::Content& content);
  // 1006 with a new key of the project naming the content.
  void sendAdded(const TLabel& category, const ProjectFile::Content& content);

  ProjectList& m_table;
  int32_t m_index;
  ProjectFile::Project m_data;
  bool m_holdsAll;
  uint64_t m_nextSerial = 1;
};

#pragma GCC diagnostic pop
