// The API object's content client: made on first need, connected to a
// content manager (the local one the registry names, the one found on the
// network, the user's choice among several, or none), and the host faces
// that hand the client's services and the content table on.
#include <algorithm>
#include <cstring>
#include <optional>

#include "api/ConnectionPlatform.h"
#include "api/ConnectionWindows.h"
#include "api/QELapiInternal.h"
#include "api/ScanResult.h"
#include "base/Platform.h"
#include "base/Synch.h"
#include "base/Types.h"
#include "content/Instance.h"

namespace {

constexpr const char16_t* kManagerKey = u"SOFTWARE\\Kelvane\\Kelvane Content Manager";
constexpr const char16_t* kManagerKey32 = u"SOFTWARE\\Wow6432Node\\Kelvane\\Kelvane Content Manager";
constexpr const char16_t* kInstallPathValue = u"InstallPath";
// The install path and the settings' texts handed to hosts fit 260 bytes,
// terminator included.
constexpr uint32_t kTextBytes = 260;
// The host's value for the parent window of the connection windows.
constexpr int32_t kParentWindowCode = 7;

// The registered local content manager's folder. The second key is read
// only when the first does not exist.
std::optional<QELbase::U16String> registeredInstallPath() {
  using QELbase::platform::RegistryText;
  QELbase::U16String path;
  RegistryText found = QELbase::platform::machineRegistryText(kManagerKey, kInstallPathValue, kTextBytes, &path);
  if (found == RegistryText::kNoKey)
    found = QELbase::platform::machineRegistryText(kManagerKey32, kInstallPathValue, kTextBytes, &path);
  if (found != RegistryText::kRead) return std::nullopt;
  return path;
}

// The identifier's text form when it is an identifier that has one, else
// null. The scanner promises identifiers; the type code tells which face.
QELapi::TString* identifierText(QELapi::BaseObject* object) {
  if (!object) return nullptr;
  auto* id = static_cast<QELapi::Param*>(object);
  if (id->typeCode() != uint32_t(QELbase::kTypeId)) return nullptr;
  return static_cast<QELapiEx::IDex*>(id)->newText();
}

void setSettings(QELcls::ContentClient* client, uint32_t mode, const QELapi::TString* address, uint16_t port) {
  const QELapi::TextRef empty(QELapi::kWide, u"");
  const QELapi::TextRef addressRef = address ? QELapi::TextRef(*address) : empty;
  client->setConnectionSettings(mode, &empty, &addressRef, port);
}

// Copies the text as 8-bit text with its terminator when it fits, else an
// empty text: the host's buffer has no stated size beyond this.
void copySettingsText(TLabel& text, char* out) {
  if (!out) return;
  text.convertTo(QELapi::kNarrow);
  const char* narrow = static_cast<const char*>(text.data());
  const std::size_t length = narrow ? std::strlen(narrow) : 0;
  *out = 0;
  if (length > 0 && length + 1 <= kTextBytes) std::memcpy(out, narrow, length + 1);
}

bool isEmpty(const QELapi::TextRef* text) { return !text || !text->text || TLabel(*text).length() == 0; }

}  // namespace

QELcls::ContentClient* QELapiInternal::getContentClient(bool connect) {
  if (m_rootFromHost) return nullptr;
  return QELbase::noThrow<QELcls::ContentClient*>(nullptr, [&] {
    // The lock that instances hold while they ask for the client: taking
    // another first would let two first uses wait on each other.
    const QELbase::SynchGuard guard(Instance::kLockOrder);
    if (m_contentClient || !m_clientRoot) return m_contentClient;
    // Code 10033 promises the content-client interface, whoever made it.
    m_contentClient = static_cast<QELcls::ContentClient*>(m_clientRoot->createObject(QELcls::kContentClientCode));
    if (!m_contentClient) return m_contentClient;
    if (connect) connectContentManager(m_contentClient);
    loadSettings();
    return m_contentClient;
  });
}

ContentTable* QELapiInternal::getContentTable() {
  if (!m_clientRoot) return nullptr;
  if (!m_rootFromHost && !getContentClient(true)) return nullptr;
  return m_clientRoot->contentTable();
}

void QELapiInternal::connectContentManager(QELcls::ContentClient* client) {
  if (!client) return;
  QELbase::noThrow([&] {
    const QELapi::TextRef folder(getDataFolder());
    client->setDataFolder(&folder);
    if (client->isConnected() || !m_discoveryArmed) return;
    m_discoveryArmed = false;
    const connectionPlatform::Point cursor = connectionPlatform::cursorPosition();
    if (const std::optional<QELbase::U16String> installPath = registeredInstallPath()) {
      const QELapi::TextRef local(QELapi::kWide, installPath->c_str());
      const QELapi::TextRef empty(QELapi::kWide, u"");
      client->setConnectionSettings(QELcls::kModeLocal, &local, &empty, 0);
      return;
    }
    if (!m_clientRoot) return;
    // Code 10076 promises the scanner interface, whoever made it.
    QELbase::Owned<QELcls::OBKscanner> scanner(
        static_cast<QELcls::OBKscanner*>(m_clientRoot->createObject(QELcls::kScannerCode)));
    if (!scanner) return;
    ScanResult found;
    {
      const connectionPlatform::WaitCursor wait;
      found.count = scanner->scan(0, true, &found.nicknames, &found.ids, &found.addresses, &found.ports);
    }
    scanner.reset();
    ConnectionWindows* windows = ConnectionWindows::implementation();
    QELapiEx::ClientEx* hostEx = m_hostCallback ? m_hostCallback->getClientEx() : nullptr;
    void* parent = hostEx ? reinterpret_cast<void*>(hostEx->getValue(kParentWindowCode)) : nullptr;
    if (found.count == 1) {
      setSettings(client, QELcls::kModeNetwork, found.address(0), found.port(0));
    } else if (found.count > 1) {
      QELbase::Vector<ConnectionWindows::Manager> rows;
      QELbase::Vector<QELbase::Owned<QELapi::TString>> texts;
      for (int32_t i = 0; i < found.count; ++i) {
        texts.emplace_back(identifierText(found.id(i)));
        if (!texts.back()) continue;
        rows.push_back({found.nickname(i), texts.back().get(), found.address(i), found.port(i)});
      }
      const int32_t chosen =
          windows ? windows->chooseManager(rows.data(), int32_t(rows.size()), cursor.x, cursor.y, parent) : -1;
      if (chosen >= 0 && chosen < int32_t(rows.size()))
        setSettings(client, QELcls::kModeNetwork, rows[std::size_t(chosen)].address, rows[std::size_t(chosen)].port);
      else
        setSettings(client, QELcls::kModeNone, nullptr, 0);
    } else {
      setSettings(client, QELcls::kModeNone, nullptr, 0);
      if (windows) windows->updateContent(this, client, true, cursor.x, cursor.y, parent);
    }
  });
}

void QELapiInternal::setConnection(uint32_t mode, const QELapi::TextRef* a, const QELapi::TextRef* b,
                                   uint16_t port) {
  QELcls::ContentClient* client = getContentClient(true);
  if (!client) return;
  if (mode != 0 || !isEmpty(a) || !isEmpty(b) || port != 0) client->setConnectionSettings(mode, a, b, port);
  m_connected = true;
  client->start();
  QELbase::noThrow([&] { reloadInstances(); });
}

void QELapiInternal::resetConnection() {
  QELcls::ContentClient* client = getContentClient(true);
  if (!client) return;
  client->reset(true, 0);
  QELbase::noThrow([&] { reloadInstances(); });
}

bool QELapiInternal::connectOnDemand() {
  if (m_connected || !m_autoConnect) return false;
  setConnection(0, nullptr, nullptr, 0);
  // Without a client nothing connected: a later need may try again.
  return m_connected;
}

void QELapiInternal::connectFirstInstance() {
  if (m_connected) return;
  if (m_clientEnabled)
    setConnection(0, nullptr, nullptr, 0);
  else
    getContentClient(true);
  m_connected = true;
}

uint8_t QELapiInternal::enableClient(uint8_t enable) {
  const uint8_t previous = m_clientEnabled;
  m_clientEnabled = enable != 0;
  return previous;
}

int64_t QELapiInternal::clientRequestA(int64_t value) {
  QELcls::ContentClient* client = getContentClient(true);
  return client ? client->requestA(value) : 0;
}

int64_t QELapiInternal::clientRequestB(void* data, uint32_t size, uint8_t flag) {
  QELcls::ContentClient* client = getContentClient(true);
  return client ? client->requestB(data, size, flag) : 0;
}

int32_t QELapiInternal::clientRequestC(const QELapi::TextRef* a, const QELapi::TextRef* b, int64_t value) {
  QELcls::ContentClient* client = getContentClient(true);
  return client ? client->requestC(a, b, value) : -1;
}

uint8_t QELapiInternal::clientFlag() {
  QELcls::ContentClient* client = getContentClient(true);
  return client ? client->clientFlag() : 0;
}

int32_t QELapiInternal::rootRequest(int64_t a, int64_t b, int64_t c, int64_t d) {
  return m_clientRoot ? m_clientRoot->request(a, b, c, d, 0) : -1;
}

int64_t QELapiInternal::reconnect() {
  if (QELcls::ContentClient* client = getContentClient(false)) connectContentManager(client);
  return 0;
}

int64_t QELapiInternal::contentTableQuery(void** a, void** b, void** c) {
  ContentTable* table = getContentTable();
  if (table) return table->query(a, b, c);
  for (void** out : {a, b, c}) {
    if (out) *out = nullptr;
  }
  return 0;
}

void QELapiInternal::getConnectionSettings(uint32_t* mode, char* folder, char* address, uint16_t* port) {
  if (mode) *mode = 0;
  if (folder) *folder = 0;
  if (address) *address = 0;
  if (port) *port = 0;
  QELcls::ContentClient* client = getContentClient(true);
  if (!client) return;
  QELbase::noThrow([&] {
    TLabel folderText(u"");
    TLabel addressText(u"");
    client->getConnectionSettings(mode, &folderText, &addressText, port);
    copySettingsText(folderText, folder);
    copySettingsText(addressText, address);
  });
}

int64_t QELapiInternal::setConnectionSettings(uint32_t mode, const QELapi::TextRef* folder,
                                              const QELapi::TextRef* address, uint16_t port) {
  QELcls::ContentClient* client = getContentClient(true);
  return client ? client->setConnectionSettings(mode, folder, address, port) : 0;
}

int64_t QELapiInternal::registerContentFile(const QELapi::TextRef* path, void** a, void** b, void** c) {
  for (void** out : {a, b, c}) {
    if (out) *out = nullptr;
  }
  QELcls::ContentClient* client = getContentClient(true);
  if (!client) return 0;
  // The table's first use scans the content folders and replaces what it
  // held: it comes first, so that the file registered here stays.
  getContentTable();
  return client->registerContentFile(path, reinterpret_cast<QELapi::ID**>(a), b, c) ? 1 : 0;
}

int64_t QELapiInternal::contentTableValue(uint32_t* out) {
  if (out) *out = 0;
  ContentTable* table = getContentTable();
  return table ? table->value(out) : 0;
}

QELapi::TString* QELapiInternal::getContentPath(const QELapi::ID* id) {
  return QELbase::noThrow<QELapi::TString*>(nullptr, [&]() -> QELapi::TString* {
    ContentTable* table = getContentTable();
    const QELapi::TString* path = table ? table->path(id) : nullptr;
    if (!path || path->length() == 0) return nullptr;
    return QEL_NEW TLabel(*path);
  });
}

int64_t QELapiInternal::contentTableRequest(int64_t value) {
  ContentTable* table = getContentTable();
  return table ? table->request(value) : 0;
}

void QELapiInternal::getFirstContentPair(int64_t value, QELapi::BaseObject** first, QELapi::BaseObject** second) {
  if (first) *first = nullptr;
  if (second) *second = nullptr;
  ContentTable* table = getContentTable();
  if (!table) return;
  QELapi::BaseObject** firsts = nullptr;
  QELapi::BaseObject** seconds = nullptr;
  const int32_t count = table->pairs(value, &firsts, &seconds);
  bool handedOut = false;
  for (int32_t i = 0; i < count; ++i) {
    QELapi::BaseObject* a = firsts ? firsts[i] : nullptr;
    QELapi::BaseObject* b = seconds ? seconds[i] : nullptr;
    if (!handedOut && a && b && first && second) {
      *first = a;
      *second = b;
      handedOut = true;
      continue;
    }
    QELbase::destroy(a);
    QELbase::destroy(b);
  }
  QELbase::release(firsts);
  QELbase::release(seconds);
}
