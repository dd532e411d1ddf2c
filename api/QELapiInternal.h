// QELapiInternal: the API object, one heap object per QELgetAPI call, seen
// by hosts through its five faces (qel/Api.h) and by the base library as its
// user-message sink.
//
// The first object of the process starts the library (factories, lock
// table, error log, stream table, companion libraries) and is the shared
// object; later ones join a process-wide list; the last one shuts the
// library down again. One mutex guards that process-wide state, so plugins
// may make and destroy objects on different threads.
//
// Each object has a client root: one the host handed in (used, never
// deleted) or one that the content-client library made for it (deleted by
// this object before that library is unloaded). The root whose factory and
// lock table were installed outlives every other: it goes at shut-down,
// after the library's own lock table is back.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <iosfwd>
#include <mutex>

#include "api/InstanceRegistry.h"
#include "api/SelectionDialogTable.h"
#include "base/Allocation.h"
#include "base/TLabel.h"
#include "base/UserMessage.h"
#include "qel/Api.h"
#include "content/InstanceHost.h"
#include "qel/Cls.h"

class Texture;
class TranslatorTable;
namespace QELbase {
class IniFile;
}

// Hosts destroy the object through slot 0 of any face.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class QELapiInternal final : public QELapi::ApiFaces,
                             public QELbase::UserMessageCallback,
                             public QELcontent::InstanceHost,
                             public QELbase::Allocated {
 public:
  // The API version of this library, compiled in: content that states a
  // later "api version" is refused.
  static constexpr int32_t kApiVersion[4] = {3, 17, 1, 0};
  // The identifier text of the content that holds the library's own translations.
  static constexpr const char* kTranslationsId = "0x51454C5452414E534C4154494F4E5301";
  // Paths warned about before readContentFile stops asking.
  static constexpr int32_t kWarnedFilesLimit = 100;

  // The exported entry points. getAPI: low 32 bits 1 lends the shared
  // object (made when none exists); any other value makes a new object
  // bound to that client root, 0 meaning that the content-client library
  // makes one. Null when memory runs out.
  static QELapi::Api* getAPI(uint64_t value) noexcept;
  // Takes effect only while no API object exists.
  static void setMemoryAllocation(QELapi::AllocationHook allocate, QELapi::FreeHook release) noexcept;
  // The library entry records the module handle (Windows; null natively).
  static void setLibraryModule(void* module) noexcept;
  static void* libraryModule() noexcept;
  // The shared object, or null.
  static QELapiInternal* sharedObject() noexcept;
  static int32_t objectCount() noexcept;
  // The live API object whose host face this is, or null: a host's pointer
  // is recognised by the library's own list, never by its type.
  static QELapiInternal* fromHost(const QELapi::Api* api) noexcept;
  // The shared object's translation table with one more holder (the caller
  // releases it), or null without a shared object.
  static TranslatorTable* retainSharedTable() noexcept;
  // The lock of the process-wide state, for work that uses an object that
  // another thread may destroy.
  static std::unique_lock<std::recursive_mutex> lockProcess();
  // The JPEG library's decode entry, or null.
  static void* jpegDecodeEntry() noexcept;

  QELapiInternal(const QELapiInternal&) = delete;
  QELapiInternal& operator=(const QELapiInternal&) = delete;
  // Leaves the live objects (the last one shuts the library down).
  ~QELapiInternal();

  // Slot 0 of every face.
  void destroy(uint32_t flags) override;

  // QELapi::Api.
  void getInfo(QELapi::TString* product, QELapi::TString* version, QELapi::TString* notice,
               QELapi::TString* about) override;
  int32_t encodeBmp(const uint8_t* pixels, int32_t width, int32_t height, uint8_t** out) override;
  void clearErrorLog() override;
  QELapi::Client* getHostCallback() override { return m_hostCallback; }
  const QELapi::TString* getErrorLogText() override;
  QELapi::BaseObject* newInterface(int32_t code) override;
  QELapi::Param* newParam(int32_t typeCode) override;
  QELapi::TString* newTextView(const char* text) override;
  QELapi::TString* newTextViewAlso(const char* text) override;
  QELapi::TString* newEmptyString() override;
  QELapi::TString* adoptWideText(char16_t* buffer) override;
  QELapi::TString* adoptNarrowText(char* buffer) override;
  int32_t control(int32_t code, ...) override;
  QELapi::ParamList* readContentFile(const QELapi::TextRef* path) override;
  // Reads the settings file again once the content client is made.
  void setHostCallback(QELapi::Client* callback) override;
  void setHostValue(int64_t value) override { m_hostValue = value; }
  void setConnection(uint32_t mode, const QELapi::TextRef* a, const QELapi::TextRef* b, uint16_t port) override;
  void resetConnection() override;
  uint8_t userMessage(uint32_t kind, uint8_t question, const QELapi::TextRef* title, const QELapi::TextRef* format,
                      ...) override;
  uint8_t userMessageV(uint32_t kind, uint8_t question, const QELapi::TextRef* title,
                       const QELapi::TextRef* format, va_list args) override;

  // QELapiTest::Api.
  QELapi::ParamList* openContentFile(const QELapi::TextRef* path, uint32_t flags, const uint8_t* errorRequest,
                                     QELapi::TString** errorText) override;
  // The options of the command-line test tool, one per line.
  std::ostream* printUsage(std::ostream* out) override;
  // "--jpegsize <file>" pairs: each JPEG's "width height" goes to "<file>.txt".
  // Anything else prints the usage to standard output and processes nothing.
  int32_t runTestTool(int32_t count, const char* const* arguments) override;

  // QELapiML::Api.
  const char* getTranslationsId() override { return kTranslationsId; }
  QELapiML::TranslatorTable* getTranslatorTable() override;

  // QELapiEx::Api.
  uint8_t enableClient(uint8_t enable) override;
  int64_t clientRequestA(int64_t value) override;
  int64_t clientRequestB(void* data, uint32_t size, uint8_t flag) override;
  int32_t clientRequestC(const QELapi::TextRef* a, const QELapi::TextRef* b, int64_t value) override;
  uint8_t clientFlag() override;
  int32_t rootRequest(int64_t a, int64_t b, int64_t c, int64_t d) override;
  QELapi::TypeFactory getTypeFactory() override;
  void registerTypeFactory(QELapi::TypeFactory factory, bool add) override;
  QELapi::CompareFunction getCompareCallback() override;
  void registerCompareCallback(QELapi::CompareFunction compare, bool add) override;
  int64_t reconnect() override;
  void* getModuleHandle() override { return libraryModule(); }

  // QELapiSI::Api.
  int64_t contentTableQuery(void** a, void** b, void** c) override;
  // Each text is copied only when it fits 260 bytes with its terminator,
  // else the buffer gets an empty text.
  void getConnectionSettings(uint32_t* mode, char* folder, char* address, uint16_t* port) override;
  int64_t setConnectionSettings(uint32_t mode, const QELapi::TextRef* folder, const QELapi::TextRef* address,
                                uint16_t port) override;
  int64_t registerContentFile(const QELapi::TextRef* path, void** a, void** b, void** c) override;
  int64_t contentTableValue(uint32_t* out) override;
  // A copy of the content table's path for the identifier; null without one.
  QELapi::TString* getContentPath(const QELapi::ID* id) override;
  int64_t contentTableRequest(int64_t value) override;
  void getFirstContentPair(int64_t value, QELapi::BaseObject** first, QELapi::BaseObject** second) override;
  int32_t getContentPreview(const QELapi::ID*, uint8_t** pixels, bool, int32_t*, int32_t*) override;

  // QELbase::UserMessageCallback: the sink of the base library's messages.
  int64_t message(uint32_t kind, bool flag, const QELapi::TextRef* caption, const QELapi::TextRef* format,
                  ...) override;
  int64_t messageV(uint32_t kind, bool flag, const QELapi::TextRef* caption, const QELapi::TextRef* format,
                   va_list args) override;

  // The library's own operations.
  ClientRoot* getClientRoot() const { return m_clientRoot; }
  TranslatorTable& translatorTable() { return *m_translatorTable; }
  bool versionWarnings() const { return m_versionWarnings; }
  bool connected() const { return m_connected; }
  // Connects when no connection is made yet and control code 4 asked for
  // it; true when it connected (never without a content client).
  bool connectOnDemand();
  // What a new instance does while no connection is made: connects, or
  // with the client disabled only makes the client (QELapiInternalConnection.cpp).
  void connectFirstInstance();
  // Hands the client the data folder and, while it is not connected and a
  // search is armed (control code 6), connects it to the registered local
  // content manager, the one manager found on the network, the user's
  // choice among several, or none.
  void connectContentManager(QELcls::ContentClient* client);
  void armDiscovery() { m_discoveryArmed = true; }
  // A user message whose text is an API message, shown unchanged.
  uint8_t userMessageTextId(uint32_t kind, uint8_t question, TLabelArg title, uint32_t message);
  uint8_t userMessageTitleId(uint32_t kind, uint8_t question, uint32_t title, TLabelArg text);
  uint8_t userMessageIds(uint32_t kind, uint8_t question, uint32_t title, uint32_t message);
  // The open selection dialogs, refreshed when the contents may have changed
  // (QELapiInternalDialogs.cpp).
  void registerSelectionDialog(RefreshableDialog* dialog);
  void unregisterSelectionDialog(RefreshableDialog* dialog);
  void refreshSelectionDialogs();
  SelectionDialogTable& selectionDialogs() { return m_selectionDialogs; }
  // Control code 6 arms one search for a content manager.
  bool discoveryArmed() const { return m_discoveryArmed; }

  // QELcontent::InstanceHost: what the bound instances ask
  // (QELapiInternalInstances.cpp).
  QELapi::Api* hostFace() override { return this; }
  QELapi::ParamList* readContent(TLabelArg path) override;
  bool contentTablePath(const QELapi::ID& id, TLabel* path) override;
  bool hasContentClient() override { return getContentClient(true) != nullptr; }
  QELapi::ID* identifyByClient(TLabelArg path) override;
  void registerInstance(Instance* instance) override { m_instances.registerInstance(instance); }
  void unregisterInstance(Instance* instance) override { m_instances.unregisterInstance(instance); }
  bool isInstanceRegistered(Instance* instance) override { return m_instances.isInstanceRegistered(instance); }
  void trackInstanceName(Instance* instance, TLabelArg text) override {
    m_instances.trackInstanceName(instance, text);
  }
  void untrackInstanceName(Instance* instance) override { m_instances.untrackInstanceName(instance); }
  void bindInstance(Instance* instance, bool add) override { m_instances.bind(instance, add); }

  // The client root's content table: a host's root gives it directly, the
  // library's own only once the content client exists. Null without them.
  ContentTable* getContentTable();
  // The content client, made on first use through the library's own root
  // (never for a host's root), connected when asked, then the settings are
  // read; it goes with this object.
  QELcls::ContentClient* getContentClient(bool connect);
  // Sets the content of every waiting instance whose file is now located.
  void reloadInstances();
  // Control code 2: closes a tracking bracket and, at the outermost, tells
  // the user once which contents were not found.
  void dumpTrackedInstances();
  // A new instance bound to this object.
  Instance* newInstance();
  // A new texture that locates its content file through the library's
  // locator, which outlives any one API object.
  Texture* newTexture();
  InstanceRegistry& instanceRegistry() { return m_instances; }

  // The settings file "QELapi.ini" and the exit log in the host's data
  // folder (QELapiInternalSettings.cpp). The thumbnail window's placement
  // is read and set by the selection windows, which then save it.
  struct Thumbnail {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    bool max = false;
  };
  // The host's data folder, asked for until the exit log has been pointed
  // into it; the folder kept so far without a host callback.
  const TLabel& getDataFolder();
  // A new settings file object that the caller deletes.
  QELbase::IniFile* openSettingsFile();
  void loadSettings();
  void saveSettings();
  Thumbnail& thumbnail() { return m_thumbnail; }

  // The opener's pieces. readFileVersion: the int32 at offset 0, -1 when
  // it cannot be read. parseVersion: four numbers, missing ones 0.
  // requiredApiVersion: the content's "api version" when it needs a later
  // API than this library's, else empty.
  static int32_t readFileVersion(std::istream& in);
  static void parseVersion(TLabelArg text, int32_t out[4]);
  static TLabelPtrRet requiredApiVersion(const QELapi::ParamList* metadata);

 private:
  struct Process;
  static Process& process();

  explicit QELapiInternal(ClientRoot* root);

  // Caller holds the process lock. join makes this object one of the live
  // ones (the first starts the library); leave undoes it (the last stops it).
  void join();
  void leave() noexcept;
  void dropTranslatorTable() noexcept;
  static void startLibrary();
  static void stopLibrary() noexcept;
  // The JPEG library with the first object; the client library when an
  // object needs it and it is not loaded yet.
  static void loadCompanions(bool needClientLibrary);
  // The content-client library's root for this object, when that library loaded.
  void makeClientRoot();
  void installRoot();
  static void uninstallRoot() noexcept;

  QELapi::ParamList* openChecked(const TLabel& path, uint32_t flags, const uint8_t* errorRequest,
                                 QELapi::TString** errorText);
  void warnOnce(const TLabel& path, const TLabel& errorText);

  // Control code 7: the content-update window over parent.
  void showUpdateContentWindow(void* parent);

  InstanceRegistry m_instances;
  SelectionDialogTable m_selectionDialogs;
  QELcls::ContentClient* m_contentClient = nullptr;
  QELbase::Vector<TLabel> m_warnedFiles;
  TLabel m_dataFolder;
  bool m_exitLogPathSet = false;
  Thumbnail m_thumbnail;
  QELapi::Client* m_hostCallback = nullptr;
  int64_t m_hostValue = 0;
  TranslatorTable* m_translatorTable = nullptr;
  ClientRoot* m_clientRoot = nullptr;
  bool m_rootFromHost = false;
  bool m_clientEnabled = false;
  bool m_connected = false;
  bool m_autoConnect = false;
  bool m_discoveryArmed = false;
  bool m_versionWarnings = true;
};

#pragma GCC diagnostic pop
