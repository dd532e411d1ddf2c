// Instance: its controls, values, transform-name bindings, queries and
// listeners.
#include <algorithm>
#include <optional>
#include <sstream>
#include <string_view>

#include "base/PrimParam.h"
#include "base/Types.h"
#include "content/Component.h"
#include "content/Instance.h"
#include "controls/Control.h"
#include "controls/FilterControl.h"
#include "paramtree/HashedParamList.h"
#include "paramtree/ParamList.h"
#include "paramtree/Vector.h"

namespace {

constexpr const char* kTransformPrefixes[] = {
    "transformMatrix", "rotate axis",         "rotate angle",        "scale mask",
    "scale magnitude", "translate direction", "translate magnitude", "speed",
    "pivot distance",  "pivot direction",     "number to render",    "enabled",
    "mesh specifier"};

// A new hook-allocated array of the items, null for none.
template <class T>
T* newArray(const QELbase::Vector<T>& items, int32_t* count) {
  *count = int32_t(items.size());
  if (items.empty()) return nullptr;
  auto* out = static_cast<T*>(QELbase::allocate(items.size() * sizeof(T), __FILE_NAME__, __LINE__));
  std::copy(items.begin(), items.end(), out);
  return out;
}

// The control as a filter control, whose text and button hosts see
// beside it; null for any other control.
FilterControl* filterOf(Control* control) {
  return control && control->typeCode() == FilterControl::kTypeCode ? static_cast<FilterControl*>(control)
                                                                     : nullptr;
}

struct ControlArray {
  Control** controls = nullptr;
  int32_t count = 0;
  ControlArray() = default;
  ~ControlArray() { QELbase::release(controls); }
  ControlArray(const ControlArray&) = delete;
  ControlArray& operator=(const ControlArray&) = delete;
};

// The text's characters as stored, with their width.
void addText(QELbase::SharedCache::Key& key, const TLabel& text) {
  const auto* bytes = static_cast<const char*>(text.data());
  const size_t width = text.encoding() == QELapi::kWide ? 2 : 1;
  key.add(int64_t(width)).add(std::string_view(bytes ? bytes : "", bytes ? size_t(text.length()) * width : 0));
}

}  // namespace

bool Instance::addControlValues(QELbase::SharedCache::Key& key) const {
  ControlArray all;
  all.controls = m_controls.allControls(&all.count);
  // Made only for a value that is neither a number nor a text.
  std::optional<std::basic_stringstream<char, std::char_traits<char>, QELbase::HookAllocator<char>>> stored;
  int32_t at = 0;
  for (int32_t i = 0; i < all.count; ++i) {
    addText(key, *all.controls[i]->getKey());
    const QELapi::Param* value = all.controls[i]->getValue();
    const uint32_t code = value ? value->typeCode() : 0;
    key.add(int64_t(code));
    if (code == QELbase::kTypeInt) {
      key.add(int64_t(static_cast<const QELapi::PrimP<int>*>(value)->get()));
    } else if (code == QELbase::kTypeDouble) {
      key.add(static_cast<const QELapi::PrimP<double>*>(value)->get());
    } else if (code == QELbase::kTypeString) {
      addText(key, *static_cast<const TLabel*>(value));
    } else if (code == Vector::kTypeCode) {
      // Pivots and colours: common enough that a stream for them shows in every request.
      double x = 0.0, y = 0.0, z = 0.0;
      static_cast<const QELapi::Vector*>(value)->get(&x, &y, &z);
      key.add(x).add(y).add(z);
    } else if (value) {
      if (!stored) stored.emplace(std::ios::in | std::ios::out | std::ios::binary);
      const int32_t written = value->toStream(*stored, at);
      if (written < 0) return false;
      at += written;
      key.add(int64_t(at));
    }
  }
  if (stored) key.add(std::string_view(stored->view()));
  return true;
}

Control* Instance::controlByKey(const QELapi::TextRef* key) const {
  if (!key || !key->text) return nullptr;
  return m_controls.findByKey(TLabelArg(*key));
}

QELapi::Param* Instance::getValue(const QELapi::TextRef* key) {
  return QELbase::noThrow<QELapi::Param*>(nullptr, [&]() -> QELapi::Param* {
    Control* control = controlByKey(key);
    return control ? control->getValue() : nullptr;
  });
}

int32_t Instance::getControlKeys(const QELapi::TString*** keys) {
  *keys = nullptr;
  return QELbase::noThrow(0, [&] {
    ControlArray all;
    all.controls = m_controls.allControls(&all.count);
    QELbase::Vector<const QELapi::TString*> list;
    for (int32_t i = 0; i < all.count; ++i) list.push_back(all.controls[i]->getKey());
    int32_t count = 0;
    *keys = newArray(list, &count);
    return count;
  });
}

uint32_t Instance::getUnits(const QELapi::TextRef* key) {
  return QELbase::noThrow(0u, [&] {
    Control* control = controlByKey(key);
    return control ? control->getUnits() : 0u;
  });
}

bool Instance::setValue(const QELapi::TextRef* key, const QELapi::Param* value) {
  return QELbase::noThrow(false, [&] {
    Control* control = controlByKey(key);
    if (!control) return false;
    control->setValueIfEnabled(value);
    return true;
  });
}

double Instance::getSpeed() {
  return QELbase::noThrow(0.0, [&] {
    if (!isMeshTimeDependent()) return 0.0;
    const QELapi::Param* speed = getParamValue("speed", false);
    if (!speed || speed->typeCode() != uint32_t(QELbase::kTypeDouble)) return 0.0;
    return static_cast<const QELapi::PrimP<double>*>(speed)->get();
  });
}

int32_t Instance::getControls(QELcon::BaseControl*** controls) {
  *controls = nullptr;
  return QELbase::noThrow(0, [&] {
    ControlArray shared;
    shared.controls = m_controls.sharedControls(&shared.count);
    QELbase::Vector<QELcon::BaseControl*> list;
    for (int32_t i = 0; i < shared.count; ++i) {
      list.push_back(shared.controls[i]->hostControl());
      if (FilterControl* filter = filterOf(shared.controls[i])) {
        list.push_back(filter->textControl().hostControl());
        list.push_back(filter->buttonControl().hostControl());
      }
    }
    int32_t count = 0;
    *controls = newArray(list, &count);
    return count;
  });
}

QELcon::BaseControl* Instance::getControl(const QELapi::TextRef* key) {
  return QELbase::noThrow<QELcon::BaseControl*>(nullptr, [&]() -> QELcon::BaseControl* {
    if (!key || !key->text) return nullptr;
    if (Control* control = controlByKey(key)) return control->hostControl();
    TLabel rest(*key);
    if (!rest.endsWith("-FC")) return nullptr;
    rest.removeLastSegments("-", 1, false);
    const TLabel part(rest.tailSegments("-", 0, false));
    rest.removeLastSegments("-", 1, false);
    FilterControl* filter = filterOf(m_controls.findByKey(rest));
    if (!filter) return nullptr;
    if (part == "Text") return filter->textControl().hostControl();
    if (part == "Button") return filter->buttonControl().hostControl();
    return nullptr;
  });
}

void Instance::setCallback(QELcon::Callback* listener, bool add) {
  QELbase::noThrow([&] {
    const auto at = std::find(m_listeners.begin(), m_listeners.end(), listener);
    if (add && listener && at == m_listeners.end()) m_listeners.push_back(listener);
    if (!add && at != m_listeners.end()) m_listeners.erase(at);
  });
}

void Instance::notifyListeners(int32_t event) {
  // A listener may remove itself while it is told.
  const QELbase::Vector<QELcon::Callback*> listeners(m_listeners);
  for (QELcon::Callback* listener : listeners) listener->notify(nullptr, event);
}

void Instance::buildControls() {
  restructured();
  notifyListeners(QELcon::kCopyStarting);
  m_controls.clear();
  QELapi::ParamList* content = openContentList();
  if (!content) {
    notifyListeners(QELcon::kCopyDone);
    return;
  }
  QELbase::Owned<QELapi::Param> properties(content->getParam("/object properties"));
  QELbase::Owned<QELapi::Param> controls(content->getParam("/object properties/controls"));
  closeContentList(false);
  if (QELapi::ParamList* list = ParamList::asList(controls.get()))
    m_controls.addFromDescriptions(*list, true);
  else if (QELapi::ParamList* old = ParamList::asList(properties.get()))
    m_controls.addFromParamList(*old, true);
  notifyListeners(QELcon::kCopyDone);
}

void Instance::setParamKey(TLabelArg name, TLabelArg key) {
  restructured();
  TLabel first, rest;
  if (ParamList::splitPath(name, &first, &rest)) {
    if (m_root && first == m_root->getPath().suffix(1)) m_root->setParamLink(rest, key);
    return;
  }
  bindName(name, key);
}

Control* Instance::findControl(TLabelArg name, bool searchUp) {
  if (!m_root) return nullptr;
  TLabel first, rest;
  if (ParamList::splitPath(name, &first, &rest))
    return first == m_root->getPath().suffix(1) ? m_root->findControl(rest, searchUp) : nullptr;
  if (name.length() == 0) return nullptr;
  const TLabel* key = keyForName(name);
  return key ? m_controls.findByKey(*key) : nullptr;
}

bool Instance::mayFindNamesStarting(TLabelArg prefix, bool searchUp) {
  if (!m_root) return false;
  TLabel first, rest;
  if (ParamList::splitPath(prefix, &first, &rest))
    return first == m_root->getPath().suffix(1) && m_root->mayFindNamesStarting(rest, searchUp);
  return mayBindNamesStarting(prefix);
}

QELapi::Param* Instance::getControlValue(TLabelArg key) {
  Control* control = m_controls.findByKey(key);
  return control ? control->getValue() : nullptr;
}

void Instance::controlChanged(Control* control) {
  QELbase::noThrow([&] {
    Control::LabelList keys, names;
    control->collectTransforms(&keys, &names);
    for (const TLabel& name : names) {
      TLabel first, rest;
      if (!ParamList::splitPath(name, &first, &rest)) {
        paramChanged(name);
        continue;
      }
      if (m_root && first == m_root->getPath().suffix(1)) m_root->parameterChanged(rest);
      paramChanged(rest);
    }
  });
}

bool Instance::isTransformParamName(TLabelArg name) {
  for (const char* prefix : kTransformPrefixes)
    if (name.startsWith(prefix)) return true;
  return false;
}

void Instance::paramChanged(TLabelArg name) {
  if (isTransformParamName(name)) setChangedFlag(true);
}

bool Instance::readMetadataFlag(const char* path, bool* value) {
  QELapi::ParamList* list = openContentList();
  if (!list) return false;
  QELbase::Owned<QELapi::Param> entry(list->getParam(path));
  closeContentList(false);
  if (!entry || entry->typeCode() != uint32_t(QELbase::kTypeBool)) return false;
  *value = static_cast<const QELapi::PrimP<bool>*>(entry.get())->get();
  return true;
}

// The entry, else the fallback entry (negated on request), else the answer
// for an absent entry.
bool Instance::metadataQuery(const char* entry, const char* fallback, bool negateFallback, bool absent) {
  bool value = false;
  if (readMetadataFlag(entry, &value)) return value;
  if (fallback && readMetadataFlag(fallback, &value)) return negateFallback ? !value : value;
  return absent;
}

bool Instance::computeQuery(int32_t kind) {
  constexpr const char* kMaster = "/metadata/isMasterTextured";
  const int32_t type = getContentType();
  const bool oneFrame = type == 1 || type == 3;
  const bool oneView = type == 1 || type == 2;
  const bool known = type >= 1 && type <= 4;
  switch (kind) {
    case 1:
    case 4: {
      if (type != 5) return false;
      bool value = false;
      if (readMetadataFlag("/metadata/viewIndMesh", &value)) return value;
      return m_root && m_root->queryContent(kind);
    }
    case 2: {
      const QELapi::Param* has = getParamValue("has speed", false);
      return has && has->typeCode() == uint32_t(QELbase::kTypeInt) &&
             static_cast<const QELapi::PrimP<int>*>(has)->get() != 0;
    }
    case 3:
      return type != 5 || metadataQuery("/metadata/viewDepMesh", kMaster, true, true);
    case 5:
      return known ? !oneView : metadataQuery("/metadata/viewDepTexture", kMaster, true, true);
    case 6:
      return known ? oneView : metadataQuery("/metadata/viewIndTexture", kMaster, false, false);
    case 7:
      return false;
    case 8:
      return true;
    case 9:
      return known ? !oneFrame : metadataQuery("/metadata/timeDepTexture", kMaster, true, true);
    default:
      return known ? oneFrame : metadataQuery("/metadata/timeIndTexture", nullptr, false, false);
  }
}

bool Instance::query(int32_t kind) {
  if (kind < 1 || kind > kQueryKinds) return false;
  const uint32_t knownBit = 1u << (2 * kind - 1), answerBit = 1u << (2 * kind - 2);
  if (m_queries & knownBit) return (m_queries & answerBit) != 0;
  const bool answer = QELbase::noThrow(false, [&] { return computeQuery(kind); });
  m_queries |= knownBit | (answer ? answerBit : 0u);
  return answer;
}
