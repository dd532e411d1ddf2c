/*
 * Records borrowed instances in three containers that change independently, so one instance can be
 * bound, waiting and tracked at once. Waiting entries leave through unregisterInstance or
 * unbindAll, tracked ones through untrackInstanceName, closeTracking or unbindAll. The two calls
 * that query instances for a result, locatedWaiting and closeTracking, first take the data out
 * under the mutex and then work on their own vector.
 */
#include "api/InstanceRegistry.h"

#include <algorithm>

#include "content/Instance.h"

void InstanceRegistry::bind(Instance* instance, bool add) {
  const std::lock_guard lock(m_mutex);
  if (add)
    m_bound.emplace(instance, true);
  else
    m_bound.erase(instance);
}

void InstanceRegistry::unbindAll() {
  const std::lock_guard lock(m_mutex);
  for (const auto& [instance, bound] : m_bound) instance->dropHost();
  // The tracking depth is left alone, so a bracket that is still open needs its close.
  m_bound.clear();
  m_waiting.clear();
  m_tracked.clear();
}

void InstanceRegistry::registerInstance(Instance* instance) {
  const std::lock_guard lock(m_mutex);
  std::erase(m_waiting, instance);
  m_waiting.push_back(instance);
}

bool InstanceRegistry::unregisterInstance(Instance* instance) {
  {
    const std::lock_guard lock(m_mutex);
    if (std::erase(m_waiting, instance) == 0) return false;
  }
  // The mutex is not recursive, so the client is called after the block: a call back into the
  // registry would otherwise deadlock.
  if (QELapi::ClientInstance* client = instance->getClientInstance())
    client->parametersChanged(true, nullptr, 0);
  return true;
}

bool InstanceRegistry::isInstanceRegistered(Instance* instance) const {
  const std::lock_guard lock(m_mutex);
  return std::ranges::find(m_waiting, instance) != m_waiting.end();
}

int32_t InstanceRegistry::waitingCount() const {
  const std::lock_guard lock(m_mutex);
  return int32_t(m_waiting.size());
}

QELbase::Vector<Instance*> InstanceRegistry::locatedWaiting() const {
  QELbase::Vector<Instance*> waiting;
  {
    const std::lock_guard lock(m_mutex);
    waiting = m_waiting;
  }
  std::erase_if(waiting, [](Instance* instance) { return instance->getContentPath()->length() == 0; });
  return waiting;
}

void InstanceRegistry::trackInstanceName(Instance* instance, TLabelArg text) {
  TLabel copy(text);
  const std::lock_guard lock(m_mutex);
  if (m_trackingDepth <= 0) return;
  if (std::ranges::find(m_tracked, instance, &Tracked::first) != m_tracked.end()) return;
  m_tracked.emplace_back(instance, std::move(copy));
}

void InstanceRegistry::untrackInstanceName(Instance* instance) {
  const std::lock_guard lock(m_mutex);
  std::erase_if(m_tracked, [instance](const Tracked& t) { return t.first == instance; });
}

void InstanceRegistry::openTracking() {
  const std::lock_guard lock(m_mutex);
  // A surplus close takes the depth from 0 to -1; restarting at 0 makes this open count as 1, so
  // its close reaches 0 again.
  if (m_trackingDepth < 0) m_trackingDepth = 0;
  ++m_trackingDepth;
}

int32_t InstanceRegistry::trackingDepth() const {
  const std::lock_guard lock(m_mutex);
  return m_trackingDepth;
}

bool InstanceRegistry::closeTracking(QELbase::Vector<TLabel>* lines) {
  QELbase::Vector<Tracked> tracked;
  {
    const std::lock_guard lock(m_mutex);
    // With two brackets open, the first close goes from 2 to 1 and returns; the second reaches 0
    // and reports.
    if (--m_trackingDepth != 0) return false;
    tracked.swap(m_tracked);
  }
  QELbase::Map<QELbase::String, bool> seen;
  for (const auto& [instance, text] : tracked) {
    const QELapi::ID* id = instance->getID();
    QELbase::String key;
    if (id->length() > 0) key.assign(reinterpret_cast<const char*>(id->bytes()), size_t(id->length()));
    // Entries with the same ID bytes give one line, from the first one tracked; instances with an
    // empty ID share the empty key.
    if (!seen.emplace(key, true).second) continue;
    TLabel line(u"");
    if (QELapi::ClientInstance* client = instance->getClientInstance()) {
      QELapi::TextRef name;
      client->getName(&name);
      if (name.text) line.append(TLabelArg(name));
    }
    if (text.length() > 0) {
      line.append(" - ");
      line.append(text);
    }
    lines->push_back(std::move(line));
  }
  return !lines->empty();
}
