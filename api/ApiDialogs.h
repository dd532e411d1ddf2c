// What the API object shows through the dialogs, which sit above this layer:
// they register an implementation from their own start-up code, as they do
// DialogsStartup, and the API object calls it. Without a registered one the
// API object shows nothing.
#pragma once

class QELapiInternal;
namespace QELcls {
class ContentClient;
}

class ApiDialogs {
 public:
  // Makes the content-update window for the API object and its content
  // client, places it at the mouse cursor (0, 0 when that cannot be read)
  // inside the monitor's work area, runs it modal over parent and deletes it.
  virtual void runUpdateContentWindow(QELapiInternal& api, QELcls::ContentClient& client, void* parent) = 0;

  // One implementation at a time; null unregisters.
  static void registerImplementation(ApiDialogs* dialogs);
  static ApiDialogs* implementation();

 protected:
  ApiDialogs() = default;
  ApiDialogs(const ApiDialogs&) = default;
  ApiDialogs& operator=(const ApiDialogs&) = default;
  ~ApiDialogs() = default;
};
