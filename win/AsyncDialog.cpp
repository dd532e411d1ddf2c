/*
 * Ties a dialog to its owner's pending list, runs it and carries the answer back. launch attaches
 * first and starts second, because without a pool the dialog has reported and deleted itself
 * before start returns. Every change to the list goes through setOwner, the destructor's included.
 */
#include "win/AsyncDialog.h"

#include <algorithm>

namespace QELwin {

AsyncDlgCallback::~AsyncDlgCallback() { cancelAll(true); }

void AsyncDlgCallback::dialogDone(AsyncDialog*, int32_t) {}

void AsyncDlgCallback::cancelAll(bool cancel) {
  while (!m_pending.empty()) {
    // Copied, because setOwner erases this element; that erase also ends the loop. Detaching comes
    // before the cancel so that no report reaches the owner.
    const Pending entry = m_pending.front();
    entry.dialog->setOwner(nullptr, false);
    if (cancel && entry.cancelWithOwner) entry.dialog->cancel();
  }
}

AsyncDialog::~AsyncDialog() { setOwner(nullptr, false); }

void AsyncDialog::setOwner(AsyncDlgCallback* owner, bool cancelWithOwner) {
  if (m_owner) {
    auto& pending = m_owner->m_pending;
    // The erase needs a match: a non-null m_owner means exactly one entry in its list.
    pending.erase(std::find_if(pending.begin(), pending.end(),
                               [this](const AsyncDlgCallback::Pending& p) { return p.dialog == this; }));
  }
  m_owner = owner;
  if (owner) owner->m_pending.push_back({this, cancelWithOwner});
}

int32_t AsyncDialog::launch(AsyncDlgCallback* owner, bool cancelWithOwner, ThreadPoolInterface* pool) {
  setOwner(owner, cancelWithOwner);
  return start(pool);
}

int32_t AsyncDialog::handleMain(uint32_t, Data*) {
  if (m_owner) m_owner->dialogDone(this, m_result);
  delete this;
  return 0;
}

int32_t AsyncDialog::run(bool synchronous, ThreadPoolInterface* pool, ThreadPoolInterface::ThreadI* worker) {
  const int32_t answer = ThreadAction::run(synchronous, pool, worker);
  if (!synchronous) {
    // From here the main thread may delete the dialog, so only the local answer is used.
    postToMain(kDoneCode, nullptr, false, pool);
    return answer;
  }
  // Saved first, since handleMain deletes this object.
  const int32_t result = m_result;
  handleMain(kDoneCode, nullptr);
  return result;
}

int32_t AsyncDialog::cancel() {
  bool busy;
  {
    MonitorGuard guard(monitor());
    // Also before the work began: the dialog then ends as it opens.
    busy = isBusy();
    if (busy) {
      m_endRequested = true;
      endOpenDialog();
    }
  }
  if (busy) waitForDialogEnd();
  return ThreadAction::cancel();
}

int32_t AsyncDialog::start(ThreadPoolInterface* pool) {
  if (pool) return ThreadAction::start(pool);
  return run(true, nullptr, nullptr);
}

}  // namespace QELwin
