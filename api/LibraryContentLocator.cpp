/*
 * Finds a content path by going from the shared object to its client root, the content table and
 * the path, where a missing link gives an empty text.
 */
#include "api/LibraryContentLocator.h"

#include "api/QELapiInternal.h"
#include "base/Allocation.h"

LibraryContentLocator& LibraryContentLocator::instance() {
  static LibraryContentLocator locator;
  return locator;
}

TLabel* LibraryContentLocator::contentPath(TLabel* out, const QELbase::IdString& id) {
  if (!out) return out;
  // Emptied first, so a failed lookup does not leave the caller's old text.
  out->setNarrow("");
  QELbase::noThrow(0, [&] {
    // The shared object and its client root may go on another thread.
    const auto processLock = QELapiInternal::lockProcess();
    QELapiInternal* api = QELapiInternal::sharedObject();
    ClientRoot* root = api ? api->getClientRoot() : nullptr;
    ContentTable* table = root ? root->contentTable() : nullptr;
    const QELapi::TString* path = table ? table->path(&id) : nullptr;
    if (path && path->length() > 0) out->assign(*path);
    return 0;
  });
  return out;
}

bool LibraryContentLocator::connectOnDemand() {
  // Held through the whole attempt, so the shared object cannot leave the process record
  // meanwhile.
  const auto processLock = QELapiInternal::lockProcess();
  QELapiInternal* api = QELapiInternal::sharedObject();
  return api && api->connectOnDemand();
}
