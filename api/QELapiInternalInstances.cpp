// The API object's side of its instances: the services they ask for, the
// waiting set's reload and the report of contents that were not found.
#include "api/APIMessages.h"
#include "api/LibraryContentLocator.h"
#include "api/QELapiInternal.h"
#include "content/Instance.h"
#include "render/Texture.h"

QELapi::ParamList* QELapiInternal::readContent(TLabelArg path) {
  const QELapi::TextRef ref(path);
  return readContentFile(&ref);
}

bool QELapiInternal::contentTablePath(const QELapi::ID& id, TLabel* path) {
  ContentTable* table = getContentTable();
  if (!table) return false;
  const QELapi::TString* found = table->path(&id);
  *path = found ? TLabel(*found) : TLabel("");
  return true;
}

QELapi::ID* QELapiInternal::identifyByClient(TLabelArg path) {
  QELcls::ContentClient* client = getContentClient(true);
  if (!client) return nullptr;
  const QELapi::TextRef ref(path);
  QELapi::ID* id = nullptr;
  if (!client->registerContentFile(&ref, &id, nullptr, nullptr)) {
    QELbase::destroy(id);
    return nullptr;
  }
  return id;
}

void QELapiInternal::reloadInstances() {
  // A copy: setting the content takes each instance out of the set.
  for (Instance* instance : m_instances.locatedWaiting()) instance->setContent(instance->getID());
}

void QELapiInternal::dumpTrackedInstances() {
  QELbase::noThrow([&] {
    QELbase::Vector<TLabel> lines;
    if (!m_instances.closeTracking(&lines)) return;
    TLabel report(getAPIMessage(apiMessages::kLoadUnmapped));
    report.append(":\n");
    for (const TLabel& line : lines) report.appendFormat("\t%Ts\n", &line);
    const QELapi::TextRef title(QELapi::kWide, u"QELapi");
    const QELapi::TextRef format("%Ts");
    userMessage(2, 0, &title, &format, static_cast<const QELapi::TString*>(&report));
  });
}

Instance* QELapiInternal::newInstance() {
  Instance* instance = QEL_NEW Instance();
  instance->setAPI(this);
  return instance;
}

Texture* QELapiInternal::newTexture() {
  Texture* texture = QEL_NEW Texture();
  texture->setAPI(&LibraryContentLocator::instance());
  return texture;
}
