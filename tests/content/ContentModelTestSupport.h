// Helpers of the content-model tests: an API object stand-in that serves
// in-memory content lists by path and records the waiting set and the name
// tracking, and a builder of content lists whose controls are test probes.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/IdString.h"
#include "base/PrimParam.h"
#include "base/Types.h"
#include "content/Component.h"
#include "content/Instance.h"
#include "content/InstanceHost.h"
#include "paramtree/HashedParamList.h"
#include "paramtree/Vector.h"
#include "tests/TestSupport.h"
#include "tests/controls/ControlTestSupport.h"

namespace qeltest {

inline std::string idKey(const QELapi::ID& id) {
  return std::string(reinterpret_cast<const char*>(id.bytes()), size_t(id.length()));
}

class FakeHost final : public QELcontent::InstanceHost {
 public:
  // Files by path; the table maps identifiers to paths.
  std::map<std::string, std::unique_ptr<HashedParamList>> files;
  std::map<std::string, std::string> table;
  bool hasTable = true;
  int32_t reads = 0;
  std::set<Instance*> waiting;
  std::map<Instance*, std::string> tracked;
  std::set<Instance*> bound;

  ~FakeHost() {
    for (Instance* instance : bound) instance->dropHost();
  }

  void addFile(const std::string& path, const QELapi::ID& id, HashedParamList* root) {
    files[path].reset(root);
    table[idKey(id)] = path;
  }

  // Only compared with null by the code under test.
  QELapi::Api* hostFace() override { return reinterpret_cast<QELapi::Api*>(this); }
  QELapi::ParamList* readContent(TLabelArg path) override {
    ++reads;
    const auto at = files.find(text(path));
    return at == files.end() ? nullptr : QEL_NEW HashedParamList(*at->second);
  }
  bool contentTablePath(const QELapi::ID& id, TLabel* path) override {
    if (!hasTable) return false;
    const auto at = table.find(idKey(id));
    *path = at == table.end() ? "" : at->second.c_str();
    return true;
  }
  bool hasContentClient() override { return false; }
  QELapi::ID* identifyByClient(TLabelArg) override { return nullptr; }
  void registerInstance(Instance* instance) override { waiting.insert(instance); }
  void unregisterInstance(Instance* instance) override { waiting.erase(instance); }
  bool isInstanceRegistered(Instance* instance) override { return waiting.count(instance) != 0; }
  void trackInstanceName(Instance* instance, TLabelArg name) override {
    tracked.emplace(instance, text(name));
  }
  void untrackInstanceName(Instance* instance) override { tracked.erase(instance); }
  void bindInstance(Instance* instance, bool add) override {
    if (add)
      bound.insert(instance);
    else
      bound.erase(instance);
  }
};

// One control of a content: key, value and the transform names it drives
// (the key itself when none are given).
struct ProbeSpec {
  std::string key;
  QELapi::Param* value;  // adopted
  std::vector<std::string> transforms = {};
};

inline QELapi::Param* real(double v) { return QEL_NEW PrimParam<double>(v); }
inline QELapi::Param* integer(int v) { return QEL_NEW PrimParam<int>(v); }
inline QELapi::Param* textValue(const char* v) { return QEL_NEW TLabel(v); }
inline QELapi::Param* vec(double x, double y, double z) { return QEL_NEW Vector(x, y, z); }

// The entry of the list under the name, still owned by the list.
inline QELapi::Param* entryNamed(HashedParamList& list, const std::string& name) {
  const TLabel key(name.c_str());
  return list.getParamRef("", static_cast<const QELapi::TString*>(&key));
}

// The list at the slash-separated path below the root, made where missing.
inline HashedParamList& listAt(HashedParamList& root, const std::string& path) {
  HashedParamList* at = &root;
  for (size_t start = 0; start < path.size();) {
    const size_t end = std::min(path.find('/', start), path.size());
    const std::string name = path.substr(start, end - start);
    if (!entryNamed(*at, name)) at->add(name.c_str(), QEL_NEW HashedParamList(), false);
    at = static_cast<HashedParamList*>(entryNamed(*at, name));
    start = end + 1;
  }
  return *at;
}

// A content root: metadata, the probes under "/object properties" and,
// when given, the component lists under "/object data/meshes" (each a path
// below it, e.g. "body/wheel").
inline HashedParamList* makeContent(const QELapi::ID& id, std::vector<ProbeSpec> probes,
                                    const std::vector<std::string>& components = {"body"},
                                    int contentType = 5) {
  auto* root = QEL_NEW HashedParamList();
  auto* metadata = QEL_NEW HashedParamList();
  metadata->add("id", id.clone(), false);
  metadata->add("version", integer(9), false);
  metadata->add("content type", integer(contentType), false);
  metadata->add("contentName", textValue("Test content"), false);
  root->add("metadata", metadata, false);
  auto* properties = QEL_NEW HashedParamList();
  for (ProbeSpec& spec : probes) {
    auto* probe = QEL_NEW ProbeControl(spec.value->typeCode());
    probe->setKey(spec.key.c_str());
    probe->setCaption(spec.key.c_str());
    probe->setValue(spec.value, false);
    QELbase::destroy(spec.value);
    if (spec.transforms.empty()) spec.transforms.push_back(spec.key);
    for (const std::string& name : spec.transforms) probe->addTransform(name.c_str());
    properties->add(spec.key.c_str(), probe, false);
  }
  root->add("object properties", properties, false);
  auto* data = QEL_NEW HashedParamList();
  auto* meshes = QEL_NEW HashedParamList();
  meshes->add("meshes", QEL_NEW HashedParamList(), false);
  for (const std::string& path : components) {
    HashedParamList* at = meshes;
    size_t start = 0;
    while (start <= path.size()) {
      const size_t end = std::min(path.find('/', start), path.size());
      const std::string name = path.substr(start, end - start);
      QELapi::Param* existing = entryNamed(*at, name);
      if (!existing) {
        auto* list = QEL_NEW HashedParamList();
        list->add("meshes", QEL_NEW HashedParamList(), false);
        at->add(name.c_str(), list, false);
        existing = entryNamed(*at, name);
      }
      at = static_cast<HashedParamList*>(existing);
      start = end + 1;
    }
  }
  data->add("meshes", meshes, false);
  root->add("object data", data, false);
  return root;
}

// An instance bound to the host, switched to a content made of the probes.
struct ContentInstance {
  FakeHost host;
  QELbase::IdString id{0x1234u, 0x5678u};
  Instance instance;

  explicit ContentInstance(std::vector<ProbeSpec> probes,
                           const std::vector<std::string>& components = {"body"}, int contentType = 5)
      : ContentInstance(WithControls{}, std::move(probes), {}, components, contentType) {}
  // With further controls (adopted) after the probes, under their keys.
  struct WithControls {};
  ContentInstance(WithControls, std::vector<ProbeSpec> probes, const std::vector<Control*>& controls,
                  const std::vector<std::string>& components = {"body"}, int contentType = 5) {
    HashedParamList* root = makeContent(id, std::move(probes), components, contentType);
    auto* properties = static_cast<HashedParamList*>(entryNamed(*root, "object properties"));
    for (Control* control : controls) properties->add(QELapi::TextRef(TLabelArg(*control->getKey())), control, false);
    host.addFile("content.qel", id, root);
    instance.setAPI(&host);
    EXPECT_TRUE(instance.setContent(&id));
  }
  ~ContentInstance() { instance.setAPI(nullptr); }
  ContentInstance(const ContentInstance&) = delete;
  ContentInstance& operator=(const ContentInstance&) = delete;

  double realOf(const char* name, double preset = -12345.0) {
    double v = preset;
    instance.getReal(name, false, &v);
    return v;
  }
  ProbeControl* probe(const char* key) {
    return static_cast<ProbeControl*>(instance.getControlContainer().findByKey(key));
  }
};

// The types that stored instances and components hold, registered while
// the object lives.
inline QELapi::Param* contentFactory(int32_t code) {
  switch (code) {
    case int32_t(ProbeControl::kTypeCode):
      return QEL_NEW ProbeControl();
    case int32_t(Component::kTypeCode):
      return QEL_NEW Component();
    case int32_t(Vector::kTypeCode):
      return QEL_NEW Vector();
    default:
      return QELparam::createParamList(code);
  }
}

struct ContentFactory {
  ContentFactory() { QELbase::Types::registerFactory(&contentFactory, true); }
  ~ContentFactory() { QELbase::Types::registerFactory(&contentFactory, false); }
  ContentFactory(const ContentFactory&) = delete;
  ContentFactory& operator=(const ContentFactory&) = delete;
};

// The host's client object of one instance: a name, a settable time step,
// a count of the "anything may have changed" notices it is told, and a
// pivot answer (written only when answersPivot) with the point last asked.
class HostClientInstance final : public QELapi::ClientInstance {
 public:
  explicit HostClientInstance(const char* name = "client") : m_name(name) {}
  int32_t time = 0;
  int32_t allChanges = 0;
  bool answersPivot = false;
  double pivotDistance = 0.0;
  double pivotDirection[3] = {0.0, 0.0, 0.0};
  double asked[3] = {0.0, 0.0, 0.0};
  void destroy(uint32_t) override {}
  int32_t reserved1() override { return 0; }
  QELapi::TextRef* getName(QELapi::TextRef* out) override {
    *out = QELapi::TextRef(m_name);
    return out;
  }
  void queryPivot(double x, double y, double z, double* distance, double* direction) override {
    asked[0] = x;
    asked[1] = y;
    asked[2] = z;
    if (!answersPivot) return;
    *distance = pivotDistance;
    for (int i = 0; i < 3; ++i) direction[i] = pivotDirection[i];
  }
  int32_t getTime() override { return time; }
  bool isSelected() override { return false; }
  void parametersChanged(bool all, const QELapi::TString* const* keys, int32_t count) override {
    if (all && !keys && count == 0) ++allChanges;
  }
  void setSelected(bool) override {}

 private:
  const char* m_name;
};

}  // namespace qeltest
