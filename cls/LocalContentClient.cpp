#include "cls/LocalContentClient.h"

#include <algorithm>
#include <utility>

#include "cls/ContentLibrary.h"

namespace {

TLabel textOf(const QELapi::TextRef* text) { return TLabel(text && text->text ? *text : QELapi::TextRef("")); }

}  // namespace

void LocalContentClient::destroy(uint32_t flags) { QELbase::destroyObject(this, flags); }

bool LocalContentClient::registerContentFile(const QELapi::TextRef* path, QELapi::ID** id, void** b, void** c) {
  if (id) *id = nullptr;
  if (b) *b = nullptr;
  if (c) *c = nullptr;
  return QELbase::noThrow(false, [&] {
    ContentIndex::Entry entry;
    if (!path || !path->text || !m_library.index().read(TLabelArg(*path), &entry)) return false;
    QELbase::Owned<QELbase::IdString> copy(QEL_NEW QELbase::IdString(entry.id));
    m_library.index().add(std::move(entry));
    if (id) *id = copy.release();
    return true;
  });
}

void LocalContentClient::getConnectionSettings(uint32_t* mode, QELapi::TString* folder, QELapi::TString* address,
                                               uint16_t* port) {
  if (mode) *mode = m_mode;
  if (port) *port = m_port;
  QELbase::noThrow(0, [&] {
    if (folder) folder->assignTyped(QELapi::TextRef(m_folder));
    if (address) address->assignTyped(QELapi::TextRef(m_address));
    return 0;
  });
}

int64_t LocalContentClient::setConnectionSettings(uint32_t mode, const QELapi::TextRef* folder,
                                                  const QELapi::TextRef* address, uint16_t port) {
  return QELbase::noThrow<int64_t>(0, [&]() -> int64_t {
    // The connection window changes one setting at a time and passes 0 and
    // empty texts for the others: those keep what they were.
    TLabel folderText = textOf(folder);
    TLabel addressText = textOf(address);
    const uint32_t nextMode = mode != 0 ? mode : m_mode;
    if (nextMode == QELcls::kModeLocal && folderText.length() > 0) m_library.addFolder(folderText);
    m_mode = nextMode;
    if (folderText.length() > 0) m_folder = std::move(folderText);
    if (addressText.length() > 0) m_address = std::move(addressText);
    if (port != 0) m_port = port;
    return 1;
  });
}

void LocalContentClient::setDataFolder(const QELapi::TextRef* folder) {
  QELbase::noThrow(0, [&] {
    m_library.setDataFolder(textOf(folder));
    return 0;
  });
}

void LocalContentClient::start() {
  QELbase::noThrow(0, [&] {
    m_library.rescan();
    m_started = true;
    return 0;
  });
  for (QELcls::Callback* listener : m_listeners) listener->notify(this, QELcls::kEventConnectionChanged, nullptr);
}

void LocalContentClient::setListener(QELcls::Callback* listener, bool add) {
  QELbase::noThrow(0, [&] {
    std::erase(m_listeners, listener);
    if (add && listener) m_listeners.push_back(listener);
    return 0;
  });
}
