// The two windows that connecting the content client may open: the choice
// among several content managers found on the network, and the
// content-manager connection window. They belong to the dialogs, which sit
// above this layer and register an implementation at start-up. Without one
// (natively, or before the dialogs exist) no window opens: a choice counts
// as cancelled.
#pragma once

#include <cstdint>

#include "qel/Api.h"
#include "qel/Cls.h"

class QELapiInternal;

class ConnectionWindows {
 public:
  // One row of the choice; the texts are borrowed for the call.
  struct Manager {
    const QELapi::TString* nickname = nullptr;
    const QELapi::TString* idText = nullptr;
    const QELapi::TString* address = nullptr;
    uint16_t port = 0;
  };

  // Shows the nickname and address columns (the identifier's hidden) at
  // (x, y), modal over the parent (null for none). The index of the row the
  // user accepted, or -1 when cancelled or no row was selected.
  virtual int32_t chooseManager(const Manager* managers, int32_t count, int32_t x, int32_t y, void* parent) = 0;
  // The connection window of the API object and its client, placed at
  // (x, y) kept inside the monitor's work area, modal over the parent.
  virtual void updateContent(QELapiInternal* api, QELcls::ContentClient* client, bool showWarning, int32_t x,
                             int32_t y, void* parent) = 0;

  // One implementation at a time; null unregisters.
  static void registerImplementation(ConnectionWindows* windows);
  static ConnectionWindows* implementation();

 protected:
  ConnectionWindows() = default;
  ConnectionWindows(const ConnectionWindows&) = default;
  ConnectionWindows& operator=(const ConnectionWindows&) = default;
  ~ConnectionWindows() = default;
};
