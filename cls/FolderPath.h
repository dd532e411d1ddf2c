// FolderPath: one content folder of the client as handed out.
#pragma once

#include "base/Allocation.h"
#include "base/TLabel.h"
#include "qel/Cls.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

// Keeps one folder path as a label of its own. getPath returns a pointer to that label, so the
// pointer is good only until the object is destroyed.
class FolderPath final : public QELcls::ContentPath, public QELbase::Allocated {
 public:
  explicit FolderPath(TLabelArg path) : m_path(path) {}
  void destroy(uint32_t flags) override { QELbase::destroyObject(this, flags); }
  const QELapi::TString* getPath() override { return &m_path; }

 private:
  TLabel m_path;
};

#pragma GCC diagnostic pop
