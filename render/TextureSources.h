// What textures need of the layers above render data, declared here and
// implemented there: the API object locates content files (its content
// table and the content-manager connection), and the component that
// describes a texture gives the time step and the images inside its own
// instance's content. Tests implement both.
#pragma once

#include <atomic>
#include <cstdint>

#include "base/IdString.h"
#include "base/TLabel.h"
#include "qel/Object.h"

class ContentLocator {
 public:
  // The content file of the identifier, written to out (empty when the
  // content table has none or there is no table); out is returned.
  virtual TLabel* contentPath(TLabel* out, const QELbase::IdString& id) = 0;
  // Makes a content-manager connection when none is made yet; true when a
  // new one was made.
  virtual bool connectOnDemand() = 0;

  // The locator of textures whose description names none: the API object
  // installs its own at start-up and removes it at shut-down.
  static void install(ContentLocator* locator) { installedLocator().store(locator); }
  static ContentLocator* installed() { return installedLocator().load(); }

 protected:
  ContentLocator() = default;
  ContentLocator(const ContentLocator&) = default;
  ContentLocator& operator=(const ContentLocator&) = default;
  ~ContentLocator() = default;

 private:
  static std::atomic<ContentLocator*>& installedLocator() {
    static std::atomic<ContentLocator*> locator{nullptr};
    return locator;
  }
};

class AngledShotSource {
 public:
  // The time step of a time for a channel of count steps.
  virtual int32_t frameFor(double time, int32_t count) = 0;
  // A copy of the parameter at the path inside the owning instance's
  // content (the content list is opened and closed again), owned by the
  // caller; null when the instance has no content or no such parameter.
  virtual QELapi::Param* contentParam(const TLabel& path) = 0;

 protected:
  AngledShotSource() = default;
  AngledShotSource(const AngledShotSource&) = default;
  AngledShotSource& operator=(const AngledShotSource&) = default;
  ~AngledShotSource() = default;
};
