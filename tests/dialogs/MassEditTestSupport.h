// Placed instances for the mass-edit tests: contents made in memory with
// real parameter controls, served by one stand-in API object, and a host
// client per instance that records what the library tells it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/IdString.h"
#include "base/PrimParam.h"
#include "content/Instance.h"
#include "controls/CheckBoxControl.h"
#include "controls/FilterControl.h"
#include "controls/IntegerEditControl.h"
#include "controls/RealEditControl.h"
#include "controls/Units.h"
#include "tests/content/ContentModelTestSupport.h"

namespace qeltest {

// The host's client of one instance: its name (none for a null text), its
// selection, and a log of every call the library makes.
class MassEditClient final : public QELapi::ClientInstance {
 public:
  explicit MassEditClient(const char* name, bool selected = false) : m_name(name), m_selected(selected) {}
  void destroy(uint32_t) override {}
  int32_t reserved1() override { return 0; }
  QELapi::TextRef* getName(QELapi::TextRef* out) override {
    *out = QELapi::TextRef(m_name);
    return out;
  }
  void queryPivot(double, double, double, double*, double*) override {}
  int32_t getTime() override { return 0; }
  bool isSelected() override { return m_selected; }
  void parametersChanged(bool all, const QELapi::TString* const* keys, int32_t count) override {
    if (all) {
      log.push_back("all");
      return;
    }
    for (int32_t i = 0; i < count; ++i) log.push_back("changed " + text(*keys[i]));
  }
  void setSelected(bool selected) override {
    m_selected = selected;
    log.push_back(selected ? "selected" : "deselected");
  }
  bool selected() const { return m_selected; }

  std::vector<std::string> log;

 private:
  const char* m_name;
  bool m_selected;
};

inline Control* keyed(Control* control, const char* key) {
  control->setKey(key);
  control->setCaption(key);
  return control;
}

inline Control* checkBox(const char* key, int value) {
  auto* box = QEL_NEW CheckBoxControl();
  const PrimParam<int> v(value);
  box->setValue(&v, false);
  return keyed(box, key);
}

inline Control* integerEdit(const char* key, int value) {
  auto* edit = QEL_NEW IntegerEditControl();
  const PrimParam<int> v(value);
  edit->setValue(&v, false);
  return keyed(edit, key);
}

inline Control* realEdit(const char* key, double value, uint32_t units = 0) {
  auto* edit = QEL_NEW RealEditControl();
  edit->setUnits(units);
  const PrimParam<double> v(value);
  edit->setValue(&v, false);
  return keyed(edit, key);
}

inline Control* filter() { return keyed(QEL_NEW FilterControl(), "Apply Filter Effects"); }

// What one content holds besides its controls.
struct ContentSpec {
  const char* name = "Content";
  const char* category = nullptr;
  int contentType = 3;
  bool moving = false;
};

// Contents and instances bound to one stand-in API object; each instance
// may have a host client.
class Scene {
 public:
  ~Scene() {
    for (auto& instance : m_instances) instance->setAPI(nullptr);
  }

  // A new content of the controls (adopted); its identifier.
  QELbase::IdString addContent(const ContentSpec& spec, const std::vector<Control*>& controls) {
    QELbase::IdString id(0x5151u, uint32_t(++m_contents));
    HashedParamList* root = makeContent(id, {}, {"body"}, spec.contentType);
    HashedParamList& metadata = listAt(*root, "metadata");
    metadata.remove("contentName");
    metadata.add("contentName", textValue(spec.name), false);
    if (spec.category) metadata.add("categoryName", textValue(spec.category), false);
    HashedParamList& properties = listAt(*root, "object properties");
    for (Control* control : controls) properties.add(QELapi::TextRef(TLabelArg(*control->getKey())), control, false);
    if (spec.moving) {
      // The instance reads its speed switch through the transform name.
      Control* speed = checkBox("has speed", 1);
      speed->addTransform("has speed");
      properties.add("has speed", speed, false);
    }
    host.addFile("content" + std::to_string(m_contents) + ".qel", id, root);
    return id;
  }

  // An instance of the content, with a client when one is given.
  Instance* place(const QELbase::IdString& id, QELapi::ClientInstance* client = nullptr) {
    m_instances.push_back(std::make_unique<Instance>());
    Instance* instance = m_instances.back().get();
    instance->setAPI(&host);
    EXPECT_TRUE(instance->setContent(&id));
    if (client) instance->setClientInstance(client);
    return instance;
  }

  // The value of the instance's control with the key as text ("" when the
  // control is missing).
  static std::string valueOf(Instance* instance, const char* key) {
    const Control* control = instance->getControlContainer().findByKey(key);
    if (!control || !control->getValue()) return "";
    const QELapi::Param* value = control->getValue();
    if (value->typeCode() == PrimParam<int>::kTypeCode)
      return std::to_string(static_cast<const PrimParam<int>*>(value)->get());
    if (value->typeCode() == PrimParam<double>::kTypeCode) {
      TLabel text;
      text.format("%g", static_cast<const PrimParam<double>*>(value)->get());
      return qeltest::text(text);
    }
    return "?";
  }

  FakeHost host;

 private:
  int m_contents = 0;
  std::vector<std::unique_ptr<Instance>> m_instances;
};

}  // namespace qeltest
