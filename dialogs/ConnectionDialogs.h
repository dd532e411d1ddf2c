// The connection windows that the API object opens through the interfaces
// declared below it: the choice among the content managers a blocking scan
// found, and the content-manager connection window, modal at a screen
// position. One process-wide object without state.
#pragma once

#include "api/ApiDialogs.h"
#include "api/ConnectionWindows.h"

namespace QELdialogs {

class ConnectionDialogs final : public ConnectionWindows, public ApiDialogs {
 public:
  static ConnectionDialogs& instance();

  int32_t chooseManager(const Manager* managers, int32_t count, int32_t x, int32_t y, void* parent) override;
  void updateContent(QELapiInternal* api, QELcls::ContentClient* client, bool showWarning, int32_t x, int32_t y,
                     void* parent) override;
  void runUpdateContentWindow(QELapiInternal& api, QELcls::ContentClient& client, void* parent) override;
};

}  // namespace QELdialogs
