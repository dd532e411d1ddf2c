// InstanceRegistry: the API object's record of its instances. It keeps every
// bound instance (so that the survivors are unbound when the API object
// goes), the waiting set of instances whose content file is not located
// (reloaded when a connection is made), and, while the host holds a
// tracking bracket open, the instances whose content was not found, for one
// report when the outermost bracket closes.
//
// Instances are borrowed. One mutex guards the record, and no instance is
// called while it is held: an instance calls in here under its own lock.
#pragma once

#include <cstdint>
#include <mutex>
#include <utility>

#include "base/Allocation.h"
#include "base/TLabel.h"

class Instance;

class InstanceRegistry {
 public:
  InstanceRegistry() = default;
  InstanceRegistry(const InstanceRegistry&) = delete;
  InstanceRegistry& operator=(const InstanceRegistry&) = delete;
  ~InstanceRegistry() = default;

  void bind(Instance* instance, bool add);
  // Unbinds every bound instance; they act unbound from then on.
  void unbindAll();

  // Removes any entry of the instance, then adds it at the end.
  void registerInstance(Instance* instance);
  // True when the instance was waiting; its host client is then told.
  bool unregisterInstance(Instance* instance);
  bool isInstanceRegistered(Instance* instance) const;
  // The waiting instances whose content path is now known, in order.
  QELbase::Vector<Instance*> locatedWaiting() const;
  int32_t waitingCount() const;

  // Only while a bracket is open; an instance tracked already keeps its text.
  void trackInstanceName(Instance* instance, TLabelArg text);
  void untrackInstanceName(Instance* instance);
  void openTracking();
  // Closes one bracket; when the outermost closes, the report lines of the
  // tracked instances (one per content) go to *lines and the record is
  // emptied. True when lines were made.
  bool closeTracking(QELbase::Vector<TLabel>* lines);
  int32_t trackingDepth() const;

 private:
  using Tracked = std::pair<Instance*, TLabel>;

  mutable std::mutex m_mutex;
  QELbase::UnorderedMap<Instance*, bool> m_bound;
  QELbase::Vector<Instance*> m_waiting;
  int32_t m_trackingDepth = 0;
  QELbase::Vector<Tracked> m_tracked;
};
