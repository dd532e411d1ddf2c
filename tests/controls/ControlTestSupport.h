// Test controls, a recording window port and recording listeners shared by
// the control tests. Inline, so the fuzz harnesses may use ProbeControl.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "base/PrimParam.h"
#include "base/Types.h"
#include "controls/Control.h"
#include "controls/ControlContainer.h"
#include "controls/MultiEffect.h"
#include "controls/WindowPort.h"
#include "paramtree/HashedParamList.h"

namespace qeltest {

// A control holding one value of any type, with the effect kind of its
// value type: integer and real values make range effects, text and other
// values condition effects (rangeEffects false forces condition effects).
class ProbeControl final : public HostControl<QELcon::BaseControl> {
 public:
  static constexpr uint32_t kTypeCode = 37;

  explicit ProbeControl(uint32_t valueType = QELbase::kTypeInt, bool rangeEffects = false,
                        bool makesEffects = true)
      : m_valueType(valueType), m_range(rangeEffects), m_makesEffects(makesEffects) {}
  ProbeControl(const ProbeControl& other)
      : HostControl(other),
        m_valueType(other.m_valueType),
        m_range(other.m_range),
        m_makesEffects(other.m_makesEffects) {
    // The destructor does not run for a constructor that throws.
    try {
      assign(other);
    } catch (...) {
      QELbase::destroy(m_value);
      QELbase::destroy(m_default);
      throw;
    }
  }
  ~ProbeControl() {
    QELbase::destroy(m_value);
    QELbase::destroy(m_default);
  }

  void destroy(uint32_t flags) override { QELbase::destroyObject(this, flags); }
  const TLabel& typeName() const override {
    static const TLabel name("ProbeControl");
    return name;
  }
  QELapi::Param* clone() const override { return QEL_COPY(*this); }
  uint32_t typeCode() const override { return kTypeCode; }
  uint32_t getType() const override { return 1037; }

  QELapi::Param* getValue() const override { return m_value; }
  int32_t setValue(const QELapi::Param* value, bool skipIfEqual) override {
    if (!value) return 0;
    if (skipIfEqual && m_value && QELbase::Types::compare(m_value, value) == 0) return 0;
    QELapi::Param* copy = value->clone();
    if (!copy) return 0;
    QELbase::destroy(m_value);
    m_value = copy;
    ++m_sets;
    valueChanged(m_value);
    return 0;
  }
  QELapi::Param* getDefault() const override { return m_default; }
  void setDefault(const QELapi::Param* value) override {
    QELbase::destroy(m_default);
    m_default = value ? value->clone() : nullptr;
  }
  uint32_t getStyle() const override { return 0x50010000; }  // WS_CHILD | WS_VISIBLE | WS_TABSTOP
  uint8_t* getClassData(int32_t* byteSize) const override {
    auto* data = static_cast<uint8_t*>(QELbase::allocate(4));
    data[0] = 0xFF;
    data[1] = 0xFF;
    data[2] = 0x80;
    data[3] = 0x00;
    *byteSize = 4;
    return data;
  }
  const char* getClassName() const override { return "ProbeControl"; }
  MultiEffect* createEffect() const override {
    if (!m_makesEffects) return nullptr;
    MultiEffect* effect = m_range ? static_cast<MultiEffect*>(QEL_NEW RangeMultiEffect())
                                  : static_cast<MultiEffect*>(QEL_NEW ConditionalMultiEffect());
    effect->setValueType(m_valueType);
    return effect;
  }

  // Records each message with whether a serving dialog was set; returns
  // the message number so routing shows in the result.
  LResult handleMessage(WindowHandle window, uint32_t message, WParam wParam, LParam lParam) override {
    messages.push_back(message);
    servedBy.push_back(currentDialog());
    if (message == QELcontrols::kWmInitDialog) {
      TLabel text;
      if (translate(keyLabel(), &text)) setCaption(TLabelArg(text));
    }
    const LResult base = HostControl::handleMessage(window, message, wParam, lParam);
    return base ? base : LResult(message);
  }
  int32_t getItemCount() const override { return itemCount >= 0 ? itemCount : HostControl::getItemCount(); }

  std::vector<uint32_t> messages;
  std::vector<QELcontrols::ServingDialog*> servedBy;
  int32_t itemCount = -1;

  int32_t sets() const { return m_sets; }
  int32_t intValue() const {
    return m_value && m_value->typeCode() == 6 ? static_cast<PrimParam<int>*>(m_value)->get() : -999;
  }
  std::string textValue() const {
    if (!m_value || m_value->typeCode() != 11) return "<none>";
    const auto& t = *static_cast<const TLabel*>(m_value);
    std::string out;
    for (int32_t i = 0; i < t.length(); ++i) out += char(t.charAt(i));
    return out;
  }
  using Control::reportChange;
  void acceptAspect(QELcontrols::AspectReceiver* receiver) { setAspectReceiver(receiver); }

 private:
  uint32_t m_valueType;
  bool m_range;
  bool m_makesEffects;
  QELapi::Param* m_value = nullptr;
  QELapi::Param* m_default = nullptr;
  int32_t m_sets = 0;
};

// Installed for its lifetime: the file dialog answers "chosen.txt" and the
// randomize dialogs open nothing.
class ChosenFile final : public QELcontrols::ControlDialogs {
 public:
  ChosenFile() { QELcontrols::setControlDialogs(this); }
  ~ChosenFile() { QELcontrols::setControlDialogs(nullptr); }
  ChosenFile(const ChosenFile&) = delete;
  ChosenFile& operator=(const ChosenFile&) = delete;
  void runRandomizeNumber(Control*) override {}
  void runRandomizeText(Control*) override {}
  void runFileDialog(bool, QELcontrols::WindowHandle, TLabelArg, const TLabel*, int32_t, TLabel* chosen) override {
    *chosen = "chosen.txt";
  }
};

// A new probe with a key, caption and integer value; owned by the caller.
inline ProbeControl* newProbe(const char* key, const char* caption = "Caption", int value = 0,
                              uint32_t valueType = QELbase::kTypeInt) {
  auto* probe = QEL_NEW ProbeControl(valueType);
  probe->setKey(key);
  probe->setCaption(caption);
  if (valueType == QELbase::kTypeInt) {
    const PrimParam<int> v(value);
    probe->setValue(&v, false);
  }
  return probe;
}

// A container holding copies of the controls as one source, as an instance
// holds them; the controls given are deleted.
struct LoadedContainer {
  ControlContainer container;
  explicit LoadedContainer(std::initializer_list<ProbeControl*> controls) {
    HashedParamList list;
    for (ProbeControl* c : controls) list.add(QELapi::TextRef(*c->getKey()), c, false);
    container.addFromParamList(list, true);
  }
  ProbeControl* get(const char* key) { return static_cast<ProbeControl*>(container.findByKey(key)); }
};

// Runs attempt(arm) with the first, second, ... allocation after arm()
// failing (under the library's hooks) until it succeeds; false when it never
// does within the limit. The attempt arms after its own set-up, so only the
// slots it calls see failures; leaks show under the address sanitizer.
template <class Attempt>
bool sweepAllocations(Attempt attempt, int64_t limit = 4000) {
  static std::atomic<int64_t> left{-1};
  struct Hook {
    static void* allocate(uint64_t size, const char* file, int32_t line) {
      if (left.load() == 0) return nullptr;
      if (left.load() > 0) --left;
      return QELbase::defaultAllocate(size, file, line);
    }
  };
  QELbase::setAllocationHooks(&Hook::allocate, nullptr);
  bool done = false;
  for (int64_t n = 0; n < limit && !done; ++n) {
    done = attempt([n] { left = n; });
    left = -1;
  }
  QELbase::setAllocationHooks(nullptr, nullptr);
  return done;
}

// Every window call in order, one line each. The key that "QELapi Notify
// Parameter Change" points at is copied during the call.
class RecordingPort final : public QELcontrols::WindowPort {
 public:
  // Calls go to the log when one is given, else to the port's own list.
  explicit RecordingPort(std::vector<std::string>* log = nullptr) : calls(log ? *log : m_own) {
    QELcontrols::setWindowPort(this);
  }
  ~RecordingPort() { QELcontrols::setWindowPort(nullptr); }
  RecordingPort(const RecordingPort&) = delete;
  RecordingPort& operator=(const RecordingPort&) = delete;

  static constexpr uint32_t kFirstMessage = 0xC000;

 private:
  std::vector<std::string> m_own;

 public:
  std::vector<std::string>& calls;
  std::vector<std::string> names;
  std::vector<std::pair<QELcontrols::WindowHandle, int32_t>> children;

  uint32_t registerMessage(const char* name) override {
    calls.push_back(std::string("register ") + name);
    for (size_t i = 0; i < names.size(); ++i) {
      if (names[i] == name) return kFirstMessage + uint32_t(i);
    }
    names.push_back(name);
    return kFirstMessage + uint32_t(names.size() - 1);
  }
  QELcontrols::LResult sendMessage(QELcontrols::WindowHandle window, uint32_t message, QELcontrols::WParam w,
                                   QELcontrols::LParam l) override {
    std::string line = "send " + std::to_string(reinterpret_cast<uintptr_t>(window)) + " " +
                       messageName(message) + " " + std::to_string(int64_t(w)) + " ";
    if (message >= kFirstMessage && names[message - kFirstMessage] == "QELapi Notify Parameter Change") {
      for (auto* p = reinterpret_cast<const char16_t*>(l); *p; ++p) line += char(*p);
    } else {
      line += std::to_string(l);
    }
    calls.push_back(line);
    return 0;
  }
  QELcontrols::WindowHandle parent(QELcontrols::WindowHandle window) override {
    return reinterpret_cast<QELcontrols::WindowHandle>(reinterpret_cast<uintptr_t>(window) + 1000);
  }
  QELcontrols::WindowHandle dialogItem(QELcontrols::WindowHandle, int32_t) override { return nullptr; }
  int32_t windowId(QELcontrols::WindowHandle window) override {
    for (auto& [w, id] : children) {
      if (w == window) return id;
    }
    return 0;
  }
  bool setText(QELcontrols::WindowHandle, const char16_t*) override { return false; }
  int32_t getText(QELcontrols::WindowHandle, char16_t*, int32_t) override { return 0; }
  void* subclassEdit(QELcontrols::WindowHandle, void*) override { return nullptr; }
  void* loadBitmap(int32_t) override { return nullptr; }
  void freeBitmap(void*) override {}
  bool mapDialogRect(QELcontrols::WindowHandle, int32_t[4]) override { return false; }
  void forEachChild(QELcontrols::WindowHandle, void (*visit)(void*, QELcontrols::WindowHandle),
                    void* context) override {
    for (auto& child : children) visit(context, child.first);
  }

 private:
  std::string messageName(uint32_t message) const {
    if (message >= kFirstMessage && message - kFirstMessage < names.size())
      return names[message - kFirstMessage];
    return std::to_string(message);
  }
};

// Records "<key> <event>" per notification into a shared log.
class RecordingListener final : public QELcon::Callback {
 public:
  explicit RecordingListener(std::vector<std::string>* log) : m_log(log) {}
  void destroy(uint32_t) override {}
  void notify(QELcon::BaseControl* control, int32_t event) override {
    std::string key;
    const auto* k = static_cast<const TLabel*>(control->getKey());
    for (int32_t i = 0; i < k->length(); ++i) key += char(k->charAt(i));
    m_log->push_back("listener " + key + " " + std::to_string(event));
  }

 private:
  std::vector<std::string>* m_log;
};

// Records each parametersChanged call as "changed k1,k2,...".
class RecordingClient final : public QELapi::ClientInstance {
 public:
  explicit RecordingClient(std::vector<std::string>* log) : m_log(log) {}
  void destroy(uint32_t) override {}
  int32_t reserved1() override { return 0; }
  QELapi::TextRef* getName(QELapi::TextRef* out) override { return out; }
  void queryPivot(double, double, double, double*, double*) override {}
  int32_t getTime() override { return 0; }
  bool isSelected() override { return false; }
  void parametersChanged(bool all, const QELapi::TString* const* keys, int32_t count) override {
    std::string line = all ? "all" : "changed ";
    for (int32_t i = 0; i < count; ++i) {
      const auto* k = static_cast<const TLabel*>(keys[i]);
      if (i) line += ",";
      for (int32_t c = 0; c < k->length(); ++c) line += char(k->charAt(c));
    }
    m_log->push_back(line);
  }
  void setSelected(bool) override {}

 private:
  std::vector<std::string>* m_log;
};

class RecordingOwner final : public QELcontrols::ControlOwner {
 public:
  explicit RecordingOwner(std::vector<std::string>* log) : m_log(log) {}
  void controlChanged(Control* control) override {
    std::string key;
    for (int32_t i = 0; i < control->keyLabel().length(); ++i) key += char(control->keyLabel().charAt(i));
    m_log->push_back("owner " + key);
  }

 private:
  std::vector<std::string>* m_log;
};

}  // namespace qeltest
