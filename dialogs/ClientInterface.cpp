/*
 * Creates the content-manager connection window as a child of a host window and keeps at most one
 * of them. The host sets a source first; show asks it for the API object, takes that object's
 * content client and replaces the previous window. Closing and destruction both go through
 * deleteWindow, which may run repeatedly.
 */
#include "dialogs/ClientInterface.h"

#include "api/ClientInterfaceMaker.h"
#include "api/QELapiInternal.h"
#include "dialogs/UpdateContentWindow.h"

namespace QELdialogs {
namespace {

class Maker final : public ClientInterfaceMaker {
 public:
  QELapi::BaseObject* makeClientInterface() override {
    // A failed allocation or constructor gives the host null instead of an exception.
    return QELbase::noThrow<QELapi::BaseObject*>(nullptr, [] { return QEL_NEW ClientInterface(); });
  }
};

}  // namespace

ClientInterfaceMaker& ClientInterface::maker() {
  static Maker made;
  return made;
}

ClientInterface::~ClientInterface() {
  // The source belongs to the host: it is forgotten here, not released.
  m_source = nullptr;
  deleteWindow();
}

void ClientInterface::destroy(uint32_t flags) { QELbase::destroyObject(this, flags); }

void ClientInterface::deleteWindow() {
  delete m_window;
  m_window = nullptr;
}

int32_t ClientInterface::show(void* parent, uint32_t mode) {
  if (mode != 1 || !m_source) return 0;
  // A source promises the source interface; its answer is taken only when
  // it is one of this library's live API objects.
  auto* source = static_cast<QELapiEx::ClientSource*>(m_source);
  QELapiInternal* api = QELapiInternal::fromHost(source->getApi(parent, mode));
  // Refusals return before deleteWindow, so the window of an earlier show stays. The result is 0
  // either way and tells the host nothing.
  if (!api) return 0;
  deleteWindow();
  QELbase::noThrow([&] {
    if (QELcls::ContentClient* client = api->getContentClient(true)) {
      m_window = QEL_NEW UpdateContentWindow(api, client);
      m_window->createChild(HWND(parent), true, nullptr);
    }
  });
  if (m_window) m_window->show(0);
  return 0;
}

int32_t ClientInterface::close() {
  deleteWindow();
  return 0;
}

}  // namespace QELdialogs
