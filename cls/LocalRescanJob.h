// LocalRescanJob: the rescan of the client's own paths, owned by its
// client. It rescans on the thread that runs it (run, or the client's
// start) and tells its listeners of every content file read (4201). Its
// progress may be read from any thread; a local rescan asks no questions.
#pragma once

#include <atomic>
#include <cstdint>

#include "base/Allocation.h"
#include "cls/ContentIndex.h"
#include "qel/Cls.h"

class ContentLibrary;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class LocalRescanJob final : public QELcls::RescanJob, private ContentIndex::Progress {
 public:
  explicit LocalRescanJob(ContentLibrary& library) : m_library(library) {}

  // Owned by the client: a caller's destroy does nothing.
  void destroy(uint32_t) override {}
  void setListener(QELcls::Callback* listener, bool add) override;
  void getProgress(bool* busy, int32_t* total, int32_t* done, QELapi::TString** question) override;
  void answerQuestion(bool) override {}
  int32_t run(bool wait, bool report) override;

  // Forgets the last run's progress.
  void reset();

 private:
  void step(int32_t done, int32_t total) override;

  ContentLibrary& m_library;
  QELbase::Vector<QELcls::Callback*> m_listeners;
  std::atomic<bool> m_busy{false};
  std::atomic<int32_t> m_total{0};
  std::atomic<int32_t> m_done{0};
  bool m_report = true;
};

#pragma GCC diagnostic pop
