// LibraryContentLocator: the textures' content locator over the shared API
// object: content paths from its client root's content table, a connection
// made on demand by that object. One process-wide object, installed while
// the library runs; without a shared object it finds nothing.
#pragma once

#include "render/TextureSources.h"

class LibraryContentLocator final : public ContentLocator {
 public:
  static LibraryContentLocator& instance();

  TLabel* contentPath(TLabel* out, const QELbase::IdString& id) override;
  bool connectOnDemand() override;
};
