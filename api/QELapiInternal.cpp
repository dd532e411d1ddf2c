#include "api/QELapiInternal.h"

#include <algorithm>
#include <mutex>

#include "api/APIMessages.h"
#include "api/APIObjectFactory.h"
#include "api/DialogsStartup.h"
#include "api/LibraryContentLocator.h"
#include "api/LibraryPlatform.h"
#include "api/TranslatorTable.h"
#include "api/WindowTranslator.h"
#include "base/ErrorLog.h"
#include "base/FileReadBuffer.h"
#include "base/Platform.h"
#include "base/SharedCache.h"
#include "base/Synch.h"
#include "base/Types.h"
#include "controls/ControlContainer.h"
#include "render/JPegDecoder.h"
#include "paramtree/StreamAccessor.h"

static_assert(sizeof(QELapi::ApiFaces) == QELapi::kSIFaceOffset + sizeof(void*),
              "each face is one table pointer, in the published order");

// Process-wide state, under one mutex. It is recursive because a user
// message shown while an object is made or destroyed may ask for the
// shared object's texts on the same thread.
struct QELapiInternal::Process {
  std::recursive_mutex mutex;
  QELapiInternal* shared = nullptr;
  int32_t count = 0;
  QELbase::Vector<QELapiInternal*> objects;
  void* libraryModule = nullptr;
  void* jpegLibrary = nullptr;
  void* jpegDecodeEntry = nullptr;
  void* clientLibrary = nullptr;
  // The root whose factory and lock table are installed; owned when the
  // content-client library made it.
  ClientRoot* installedRoot = nullptr;
  bool installedRootOwned = false;
};

QELapiInternal::Process& QELapiInternal::process() {
  static Process state;
  return state;
}

namespace {

// Logging must not turn a failed allocation into a failed start-up.
void logLine(TLabelArg format, const QELapi::TString* argument) noexcept {
  if (!QELbase::errorLog) return;
  QELbase::noThrow(0, [&] {
    QELbase::errorLog->add(format, argument);
    return 0;
  });
}

void startControlRegistry() { ControlContainer::initIdentityRegistry(true); }
void stopControlRegistry() noexcept { ControlContainer::initIdentityRegistry(false); }

// Removing makes a new snapshot of the registry, which can fail for want of
// memory; a factory of an unloaded library must not stay, so it is tried
// again (a failing allocation hook rarely fails twice in a row).
template <class Function>
void unregister(void (*change)(Function, bool), Function function) noexcept {
  for (int attempt = 0; attempt < 8; ++attempt) {
    const bool done = QELbase::noThrow(false, [&] {
      change(function, false);
      return true;
    });
    if (done) return;
  }
}

void tellDialogs(bool start) {
  if (DialogsStartup* dialogs = DialogsStartup::implementation()) {
    dialogs->libraryStartup(start, DialogsStartup::kSelectionResources, DialogsStartup::kSelectionResourceCount);
  }
}

}  // namespace

QELapi::Api* QELapiInternal::getAPI(uint64_t value) noexcept {
  Process& state = process();
  const std::lock_guard lock(state.mutex);
  if (uint32_t(value) == 1) {
    if (state.shared) return state.shared;
    value = 0;
  }
  auto* root = reinterpret_cast<ClientRoot*>(uintptr_t(value));
  return QELbase::noThrow<QELapi::Api*>(nullptr, [&]() -> QELapi::Api* {
    auto* api = new (__FILE_NAME__, __LINE__) QELapiInternal(root);
    try {
      api->join();
    } catch (...) {
      api->destroy(QELapi::kDestroyFree);
      throw;
    }
    return api;
  });
}

void QELapiInternal::setMemoryAllocation(QELapi::AllocationHook allocate, QELapi::FreeHook release) noexcept {
  Process& state = process();
  const std::lock_guard lock(state.mutex);
  // Every block must go back through the hooks that made it.
  if (state.count == 0) QELbase::setAllocationHooks(allocate, release);
}

void QELapiInternal::setLibraryModule(void* module) noexcept { process().libraryModule = module; }

void* QELapiInternal::libraryModule() noexcept { return process().libraryModule; }

QELapiInternal* QELapiInternal::sharedObject() noexcept {
  Process& state = process();
  const std::lock_guard lock(state.mutex);
  return state.shared;
}

int32_t QELapiInternal::objectCount() noexcept {
  Process& state = process();
  const std::lock_guard lock(state.mutex);
  return state.count;
}

QELapiInternal* QELapiInternal::fromHost(const QELapi::Api* api) noexcept {
  if (!api) return nullptr;
  Process& state = process();
  const std::lock_guard lock(state.mutex);
  for (QELapiInternal* object : state.objects) {
    if (static_cast<const QELapi::Api*>(object) == api) return object;
  }
  return nullptr;
}

void* QELapiInternal::jpegDecodeEntry() noexcept { return process().jpegDecodeEntry; }

TranslatorTable* QELapiInternal::retainSharedTable() noexcept {
  Process& state = process();
  const std::lock_guard lock(state.mutex);
  if (!state.shared) return nullptr;
  state.shared->m_translatorTable->retain();
  return state.shared->m_translatorTable;
}

std::unique_lock<std::recursive_mutex> QELapiInternal::lockProcess() {
  return std::unique_lock<std::recursive_mutex>(process().mutex);
}

void QELapiInternal::dropTranslatorTable() noexcept {
  if (!m_translatorTable) return;
  m_translatorTable->detachOwner();
  m_translatorTable->release();
  m_translatorTable = nullptr;
}

QELapiInternal::QELapiInternal(ClientRoot* root)
    : m_dataFolder(TLabel::currentDirectory()), m_clientRoot(root), m_rootFromHost(root != nullptr) {
  m_warnedFiles.reserve(kWarnedFilesLimit + 1);
  m_translatorTable = QEL_NEW TranslatorTable(*this);
}

QELapiInternal::~QELapiInternal() {
  m_instances.unbindAll();
  Process& state = process();
  const std::lock_guard lock(state.mutex);
  leave();
  dropTranslatorTable();
  // Freed under the lock: once no object lives, another thread may replace the hooks.
  QELbase::Vector<TLabel>().swap(m_warnedFiles);
  m_dataFolder.clear();
}

void QELapiInternal::destroy(uint32_t flags) { QELbase::destroyObject(this, flags); }

void QELapiInternal::join() {
  Process& state = process();
  state.objects.reserve(state.objects.size() + 1);
  const bool first = state.count == 0;
  if (first) startLibrary();
  try {
    loadCompanions(!m_rootFromHost);
    if (!m_rootFromHost) makeClientRoot();
    if (first && m_clientRoot) installRoot();
  } catch (...) {
    // The installed root is needed to undo its registration, and goes with
    // the library; any other root of this object goes now.
    if (first) uninstallRoot();
    if (!m_rootFromHost && m_clientRoot != state.installedRoot) QELbase::destroy(m_clientRoot);
    m_clientRoot = nullptr;
    if (first) stopLibrary();
    throw;
  }
  // Nothing below can fail.
  m_clientEnabled = m_clientRoot != nullptr;
  m_connected = m_rootFromHost;
  ++state.count;
  state.objects.push_back(this);
  if (first) {
    state.shared = this;
    QELbase::userMessageCallback.store(this);
    if (m_rootFromHost) libraryPlatform::installExceptionFilter();
  }
}

void QELapiInternal::leave() noexcept {
  Process& state = process();
  const auto position = std::ranges::find(state.objects, this);
  if (position == state.objects.end()) return;
  state.objects.erase(position);
  QELapiInternal* next = state.objects.empty() ? nullptr : state.objects.front();
  if (state.shared == this) state.shared = next;
  QELbase::UserMessageCallback* self = this;
  QELbase::userMessageCallback.compare_exchange_strong(self, next);
  m_warnedFiles.clear();
  m_hostCallback = nullptr;
  // The content client uses the root: it goes first.
  QELbase::destroy(m_contentClient);
  m_contentClient = nullptr;
  // A root this object made goes now, while its library is loaded; the
  // installed one stays until shut-down.
  if (m_clientRoot && !m_rootFromHost && m_clientRoot != state.installedRoot) QELbase::destroy(m_clientRoot);
  m_clientRoot = nullptr;
  --state.count;
  if (state.count == 0) {
    QELbase::Vector<QELapiInternal*>().swap(state.objects);
    // The translation table locks order 6 while it goes: before the monitors go.
    dropTranslatorTable();
    uninstallRoot();
    stopLibrary();
  }
}

void QELapiInternal::startLibrary() {
  try {
    QELbase::Types::registerFactory(&createAPIObject, true);
    QELbase::Types::registerCompare(&compareAPIParams, true);
    QELbase::Synch::initMonitors(true);
    if (!QELbase::errorLog) QELbase::errorLog = QEL_NEW QELbase::ErrorLog;
    StreamAccessor::initStreamTable(true);
    startControlRegistry();
    tellDialogs(true);
    QELwin::TranslatorPort::install(&WindowTranslator::instance());
    ContentLocator::install(&LibraryContentLocator::instance());
  } catch (...) {
    stopLibrary();
    throw;
  }
  libraryPlatform::initCommonControls();
}

void QELapiInternal::stopLibrary() noexcept {
  Process& state = process();
  ContentLocator::install(nullptr);
  QELwin::TranslatorPort::install(nullptr);
  tellDialogs(false);
  stopControlRegistry();
  // Kept content roots hold streams of the table, and their files open.
  QELbase::SharedCache::clear();
  StreamAccessor::initStreamTable(false);
  QELbase::FileReadBuffer::releaseSpareBlock();
  delete QELbase::errorLog;
  QELbase::errorLog = nullptr;
  QELbase::Synch::initMonitors(false);
  libraryPlatform::restoreExceptionFilter();
  unregister(&QELbase::Types::registerFactory, &createAPIObject);
  unregister(&QELbase::Types::registerCompare, &compareAPIParams);
  QELrender::setJPegDecoder(nullptr);
  QELbase::platform::freeLibrary(state.jpegLibrary);
  state.jpegLibrary = nullptr;
  state.jpegDecodeEntry = nullptr;
  if (state.installedRootOwned) QELbase::destroy(state.installedRoot);
  state.installedRoot = nullptr;
  state.installedRootOwned = false;
  QELbase::platform::freeLibrary(state.clientLibrary);
  state.clientLibrary = nullptr;
}

void QELapiInternal::loadCompanions(bool needClientLibrary) {
  Process& state = process();
  const bool builtInHooks = QELbase::allocationHook() == &QELbase::defaultAllocate &&
                            QELbase::freeHook() == &QELbase::defaultFree;
  auto shareHooks = [&](void* library) {
    if (builtInHooks) return;
    auto set = reinterpret_cast<ClsSetMemoryAllocation>(QELbase::platform::findSymbol(library, "QELsetMemoryAllocation"));
    if (set) set(QELbase::allocationHook(), QELbase::freeHook());
  };
  if (!state.jpegLibrary && state.count == 0) {
    state.jpegLibrary = libraryPlatform::loadCompanion(libraryPlatform::kJpegLibraryName);
    if (state.jpegLibrary) {
      shareHooks(state.jpegLibrary);
      state.jpegDecodeEntry = QELbase::platform::findSymbol(state.jpegLibrary, "QELJPegLoad");
      QELrender::setJPegDecoder(reinterpret_cast<QELJPegLoadFunction>(state.jpegDecodeEntry));
    } else {
      const TLabel name(libraryPlatform::kJpegLibraryName);
      logLine("QELapiInternal::QELapiInternal:  unable to load %Ts", &name);
    }
  }
  if (needClientLibrary && !state.clientLibrary) {
    state.clientLibrary = libraryPlatform::loadCompanion(libraryPlatform::kClientLibraryName);
    if (state.clientLibrary) {
      shareHooks(state.clientLibrary);
    } else {
      const TLabel name(libraryPlatform::kClientLibraryName);
      logLine("QELapiInternal::QELapiInternal:  unable to load %Ts", &name);
    }
  }
}

void QELapiInternal::makeClientRoot() {
  void* library = process().clientLibrary;
  auto getRoot = reinterpret_cast<ClsGetRoot>(QELbase::platform::findSymbol(library, "QELgetQELcls"));
  if (getRoot) m_clientRoot = getRoot(this);
}

// Called for the first object only: later roots are not registered again.
void QELapiInternal::installRoot() {
  Process& state = process();
  // Recorded first, so that a failed registration is undone with the rest.
  state.installedRoot = m_clientRoot;
  state.installedRootOwned = !m_rootFromHost;
  if (QELapi::TypeFactory factory = m_clientRoot->typeFactory()) QELbase::Types::registerFactory(factory, true);
  if (QELapi::CompareFunction compare = m_clientRoot->compareFunction()) {
    QELbase::Types::registerCompare(compare, true);
  }
  Monitor* table = nullptr;
  const int32_t count = m_clientRoot->monitorTable(&table);
  // A table too small for the library's orders would end the process on
  // the first high lock.
  if (table && count >= QELbase::Synch::kDefaultTableSize) QELbase::Synch::setMonitorTable(table, count);
}

void QELapiInternal::uninstallRoot() noexcept {
  Process& state = process();
  // The library's own lock table comes back before anything else goes.
  QELbase::Synch::setMonitorTable(nullptr, 0);
  if (!state.installedRoot) return;
  if (QELapi::TypeFactory factory = state.installedRoot->typeFactory()) {
    unregister(&QELbase::Types::registerFactory, factory);
  }
  if (QELapi::CompareFunction compare = state.installedRoot->compareFunction()) {
    unregister(&QELbase::Types::registerCompare, compare);
  }
}
