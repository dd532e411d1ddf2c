#include "content/Instance.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <ostream>

#include "base/PrimParam.h"
#include "base/Types.h"
#include "content/Component.h"
#include "controls/Control.h"
#include "paramtree/HashedParamList.h"
#include "paramtree/ParamList.h"

namespace {

// A view of a literal: made without an allocation, so that it never holds
// a block of the host's hooks.
const TLabel& emptyPath() {
  static const TLabel empty(QELapi::kNarrow, const_cast<char*>(""), 0, false);
  return empty;
}

// The root list's entry as a new object, or null.
QELbase::Owned<QELapi::Param> entryOf(QELapi::ParamList& list, const char* path) {
  return QELbase::Owned<QELapi::Param>(list.getParam(path));
}

}  // namespace

Instance::Instance() : Synch(kLockOrder) { initFields(); }

Instance::Instance(const QELapi::ID& id) : Instance() { setContent(&id); }

Instance::Instance(const Instance& other)
    : QELapi::Instance(other), QELcon::Instance(other), TransformContainer(), Synch(kLockOrder) {
  initFields();
  try {
    copyFrom(other);
  } catch (...) {
    // The destructor does not run for a constructor that throws.
    release();
    throw;
  }
}

Instance::~Instance() { release(); }

QELbase::LiveSet& Instance::liveInstances() {
  // Never destroyed: instances may outlive the static objects of the process.
  alignas(QELbase::LiveSet) static unsigned char storage[sizeof(QELbase::LiveSet)];
  static QELbase::LiveSet* live = new (storage) QELbase::LiveSet();
  return *live;
}

uint64_t Instance::newStructure() {
  static std::atomic<uint64_t> last{0};
  return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

Instance* Instance::fromHost(const QELapi::Instance* instance) {
  return static_cast<Instance*>(liveInstances().find(instance));
}

void Instance::release() noexcept {
  if (m_host) {
    m_host->unregisterInstance(this);
    m_host->untrackInstanceName(this);
    m_host->bindInstance(this, false);
    m_host = nullptr;
  }
  QELbase::destroy(m_root);
  m_root = nullptr;
  closeContentList(true);
}

void Instance::initFields() {
  m_stored = 1;
  m_changed = 1;
  m_version = 0;
  m_contentType = 0;
  m_queries = 0;
  m_client = nullptr;
  m_root = nullptr;
  m_open = nullptr;
  m_openCount = 0;
  m_buildRunning = 0;
  m_pivotRunning = 0;
  m_controls.setOwner(this);
}

void Instance::destroy(uint32_t flags) { QELbase::destroyObject(this, flags); }

const TLabel& Instance::typeName() const {
  static const TLabel name("Instance");
  return name;
}

QELapi::Param* Instance::clone() const { return QEL_COPY(*this); }

bool Instance::readText(QELapi::Creator&) { return true; }

void Instance::writeText(std::ostream& out, int32_t, QELapi::PrintOptions*) const { out << typeName(); }

void Instance::setAPI(QELcontent::InstanceHost* host) {
  if (host == m_host) return;
  restructured();
  if (m_host) m_host->bindInstance(this, false);
  if (host) host->bindInstance(this, true);
  m_host = host;
}

QELapi::Api* Instance::getAPI() { return m_host ? m_host->hostFace() : nullptr; }

void Instance::setClientInstance(QELapi::ClientInstance* client) {
  m_client = client;
  m_controls.setClient(client);
}

const QELapi::TString* Instance::getContentPath() {
  return QELbase::noThrow<const QELapi::TString*>(&emptyPath(), [&]() -> const QELapi::TString* {
    if (!m_host) return &emptyPath();
    TLabel path;
    if (m_host->contentTablePath(m_id, &path))
      m_pathCache = std::move(path);
    else if (m_host->hasContentClient())
      return &emptyPath();
    else
      m_pathCache = m_name;
    return &m_pathCache;
  });
}

QELapi::ParamList* Instance::openContentList() {
  const QELbase::SynchGuard guard(*this);
  if (!m_open && m_host) {
    const TLabel path(*getContentPath());
    if (path.length() > 0) m_open = m_host->readContent(path);
  }
  if (m_open) ++m_openCount;
  return m_open;
}

void Instance::closeContentList(bool force) {
  const QELbase::SynchGuard guard(*this);
  if (force)
    m_openCount = 0;
  else if (m_open)
    m_openCount = std::max(m_openCount - 1, 0);
  if (m_openCount == 0 && m_open) {
    QELbase::destroy(m_open);
    m_open = nullptr;
  }
}

void Instance::rebuild() {
  restructured();
  getContentVersion();
  QELbase::destroy(m_root);
  m_root = nullptr;
  m_root = QEL_NEW Component(this, "", nullptr);
  m_root->buildChildren();
  transformNames().clear();
  buildControls();
  int32_t count = 0;
  Control** shared = m_controls.sharedControls(&count);
  for (int32_t i = 0; i < count; ++i) {
    Control::LabelList keys, names;
    shared[i]->collectTransforms(&keys, &names);
    for (size_t j = 0; j < names.size(); ++j) setParamKey(names[j], keys[j]);
  }
  QELbase::release(shared);
}

bool Instance::switchContent(const QELapi::ID& id, QELapi::ParamList** list) {
  *list = nullptr;
  m_queries = 0;
  m_contentType = 0;
  m_version = 0;
  if (!m_host) return false;
  const QELbase::SynchGuard guard(*this);
  restructured();
  const bool changed = m_id.compare(id) != 0;
  m_id = id;
  const TLabel path(*getContentPath());
  const bool waiting = m_host->isInstanceRegistered(this);
  if (path.length() == 0) {
    if (!waiting) m_host->registerInstance(this);
    QELbase::destroy(m_root);
    m_root = nullptr;
    m_version = -1;
    return false;
  }
  m_name = path;
  *list = openContentList();
  const bool keepStored = waiting && !changed && m_root;
  if (!keepStored && *list) rebuild();
  m_changed = 1;
  m_host->unregisterInstance(this);
  if (TLabel::fileExists(path)) m_host->untrackInstanceName(this);
  return true;
}

bool Instance::setContent(const QELapi::ID* id) {
  if (!id) return false;
  return QELbase::noThrow(false, [&] {
    QELapi::ParamList* list = nullptr;
    const bool switched = switchContent(*id, &list);
    if (list) closeContentList(false);
    return switched;
  });
}

QELapi::ID* Instance::identifyContentFile(TLabelArg path) {
  if (!m_host) return nullptr;
  QELapi::ID* found = nullptr;
  {
    QELbase::Owned<QELapi::ParamList> list(m_host->readContent(path));
    if (!list) return nullptr;
    QELbase::Owned<QELapi::Param> id(list->getParam("/metadata/id"));
    if (!id || id->typeCode() != uint32_t(QELbase::kTypeId)) return nullptr;
    found = static_cast<QELapi::ID*>(id.release());
  }
  TLabel tablePath;
  if (m_host->contentTablePath(*found, &tablePath) && tablePath.length() > 0) return found;
  QELbase::destroy(found);
  return m_host->hasContentClient() ? m_host->identifyByClient(path) : nullptr;
}

bool Instance::setContentFile(const QELapi::TextRef* path) {
  if (!path) return false;
  return QELbase::noThrow(false, [&] {
    QELbase::Owned<QELapi::ID> id(identifyContentFile(TLabelArg(*path)));
    if (!id) return false;
    m_name = TLabel(*path);
    return setContent(id.get());
  });
}

int32_t Instance::cachedMetadata(int32_t* cache, const char* path) {
  if (*cache != 0) return *cache;
  int32_t value = -1;
  if (QELapi::ParamList* list = openContentList()) {
    const auto entry = entryOf(*list, path);
    if (entry && entry->typeCode() == uint32_t(QELbase::kTypeInt))
      value = static_cast<const QELapi::PrimP<int>*>(entry.get())->get();
    closeContentList(false);
  }
  *cache = value;
  return value;
}

int32_t Instance::getContentVersion() {
  return QELbase::noThrow(-1, [&] { return cachedMetadata(&m_version, "/metadata/version"); });
}

int32_t Instance::getContentType() {
  return QELbase::noThrow(-1, [&] { return cachedMetadata(&m_contentType, "/metadata/content type"); });
}

QELapi::TString* Instance::getContentName() {
  return QELbase::noThrow<QELapi::TString*>(nullptr, [&]() -> QELapi::TString* {
    QELapi::ParamList* list = openContentList();
    if (!list) return nullptr;
    auto entry = entryOf(*list, "/metadata/contentName");
    closeContentList(false);
    if (!entry || entry->typeCode() != uint32_t(QELbase::kTypeString)) return nullptr;
    return static_cast<TLabel*>(entry.release());
  });
}

QELapi::ParamList* Instance::getContentParamList() {
  return QELbase::noThrow<QELapi::ParamList*>(nullptr, [&]() -> QELapi::ParamList* {
    QELapi::ParamList* list = openContentList();
    if (!list) return nullptr;
    QELbase::Owned<QELapi::Param> copy(list->clone());
    closeContentList(false);
    QELapi::ParamList* out = ParamList::asList(copy.get());
    if (out) copy.release();
    return out;
  });
}

bool Instance::setChangedFlag(bool value) {
  const bool previous = m_changed != 0;
  if (!m_buildRunning) m_changed = value ? 1 : 0;
  return previous;
}

Instance& Instance::copyFrom(const Instance& other) {
  if (&other == this) return *this;
  restructured();
  notifyListeners(QELcon::kCopyStarting);
  setAPI(other.m_host);
  m_client = other.m_client;
  m_id = other.m_id;
  m_queries = other.m_queries;
  m_contentType = other.m_contentType;
  m_version = other.m_version;
  m_name = other.m_name;
  if (m_host && getContentPath()->length() == 0) m_host->registerInstance(this);
  QELbase::destroy(m_root);
  m_root = nullptr;
  if (other.m_root) {
    m_root = QEL_NEW Component(*other.m_root);
    m_root->setInstance(this);
  }
  transformNames().copyFrom(other.transformNames());
  m_stored = other.m_stored;
  m_changed = other.m_changed;
  // The copy opens its own list when something asks for it.
  closeContentList(true);
  m_controls.assign(other.m_controls);
  notifyListeners(QELcon::kCopyDone);
  return *this;
}
