/*
 * Runs the library's rescan on the calling thread and publishes its progress through atomics. The
 * library calls step during the scan; step stores the numbers and then, if run asked for reports,
 * tells the listeners.
 */
#include "cls/LocalRescanJob.h"

#include <algorithm>

#include "cls/ContentLibrary.h"

void LocalRescanJob::setListener(QELcls::Callback* listener, bool add) {
  QELbase::noThrow([&] {
    std::erase(m_listeners, listener);
    if (add && listener) m_listeners.push_back(listener);
  });
}

void LocalRescanJob::getProgress(bool* busy, int32_t* total, int32_t* done, QELapi::TString** question) {
  if (busy) *busy = m_busy.load();
  if (total) *total = m_total.load();
  if (done) *done = m_done.load();
  if (question) *question = nullptr;
}

void LocalRescanJob::reset() {
  m_total = 0;
  m_done = 0;
}

int32_t LocalRescanJob::run(bool, bool report) {
  // exchange returns the old value, so a second run during a scan gets 0 and leaves the progress
  // alone.
  if (m_busy.exchange(true)) return 0;
  reset();
  m_report = report;
  const bool scanned = QELbase::noThrow(false, [&] {
    m_library.rescan(this);
    return true;
  });
  m_busy = false;
  return scanned ? 1 : 0;
}

void LocalRescanJob::step(int32_t done, int32_t total) {
  m_total = total;
  m_done = done;
  if (!m_report) return;
  // A listener may leave the job while it is told.
  const QELbase::Vector<QELcls::Callback*> listeners = m_listeners;
  for (QELcls::Callback* listener : listeners) listener->notify(this, QELcls::kEventJobProgress, nullptr);
}
