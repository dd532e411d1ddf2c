// Control: the abstract base of every parameter control that a content file
// declares for a placed item. A control is a parameter (its text,
// description-list and binary forms carry the key, caption, flags, transform
// names and effects), sits in a ControlContainer, runs its effects when its
// value changes, builds its own dialog item templates and handles the
// messages of the dialog that shows it. Hosts see it through its typed
// QELcon interface (HostControl below).
//
// Slots 9 to 57 follow the nine Param slots in the order declared here;
// class slots follow from 58. Controls are used on the user-interface thread
// only and lock nothing.
//
// Value change, always in this order: the container's kind-1 bracket opens,
// the effects run (possibly changing other controls inside the bracket), the
// bracket closes (the container tells its owner and, when the outermost one
// closes, its client), the listeners hear event 1, then "QELapi Update
// Control Display" and "QELapi Notify Parameter Change" go to the parent of
// the control's window.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "base/Allocation.h"
#include "base/TLabel.h"
#include "controls/ControlServices.h"
#include "controls/WindowPort.h"
#include "qel/Control.h"
#include "qel/ParamList.h"

class ControlContainer;
class MultiEffect;

namespace QELbase {
class Creator;
class Span;
}

// Kinds of the change brackets a control reports to its container, with the
// extra arguments that follow the kind.
enum ChangeKind : uint32_t {
  kChangeValue = 1,        // none
  kChangeRandomPick = 2,   // none
  kChangeRandomRange = 3,  // double minimum, double maximum
  kChangeScale = 4,        // double factor
  kChangeRandomText = 5,   // const TLabel* texts, int32_t count
};

namespace QELcontrols {

// Room for one more element, so that the push_back after it cannot throw.
// Grows by doubling: reserving one more each time would copy the whole list
// on every addition.
template <class List>
void reserveOneMore(List& list) {
  if (list.size() == list.capacity()) list.reserve(list.empty() ? 4 : 2 * list.size());
}

}  // namespace QELcontrols

// Hosts destroy controls through slot 0; a virtual destructor would add slots.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class Control : public QELapi::Param, public QELbase::Allocated {
 public:
  using ControlList = QELbase::Vector<Control*>;
  using LabelList = QELbase::Vector<TLabel>;
  using WindowHandle = QELcontrols::WindowHandle;
  using WParam = QELcontrols::WParam;
  using LParam = QELcontrols::LParam;
  using LResult = QELcontrols::LResult;

  static constexpr uint16_t kDefaultHeight = 12;
  static constexpr uint32_t kWsDisabled = 0x08000000;

  // Slots 3 to 7: the base part of each form (ControlForms.cpp).
  bool readText(QELapi::Creator& creator) override;
  int32_t fromStream(std::istream& in, int32_t offset, uint32_t typeCode) override;
  void writeText(std::ostream& out, int32_t indent, QELapi::PrintOptions* options) const override;
  int32_t size() const override;
  int32_t toStream(std::ostream& out, int32_t offset) const override;

  // Slot 9: clone as a control; null when the copy fails.
  virtual Control* cloneControl() const;
  // Slot 10: the identity bytes at *offset, which advances; a negative write
  // result is stored in *offset and ends the write.
  virtual void writeIdentity(std::ostream& out, int32_t* offset) const;
  // Slot 11: visible and, in a container, shared by every source there.
  virtual bool isShown() const;
  // Slot 12: registers this control (ControlContainer::registerControl);
  // when it was adopted but the container kept another, it is deleted.
  // Returns the control the container holds.
  virtual Control* registerIn(ControlContainer* container, Control* parent, bool add, bool adopt,
                              bool* shared);
  // Slot 13: the base part of the description-list form.
  virtual bool readParamList(QELapi::ParamList& list);
  virtual WindowHandle getWindow() const { return m_window; }       // 14
  virtual uint32_t attachWindow(WindowHandle window, uint32_t id);  // 15
  // Slot 16: appends this control unless its key names another (or no
  // single) control of its container.
  virtual void collectControls(ControlList& list);
  virtual void collectControlsSecond(ControlList& list) { collectControls(list); }  // 17
  virtual uint32_t getId() const { return m_id; }                                   // 18
  // Slot 19: stores and indexes the id; returns the next free id.
  virtual uint32_t setId(uint32_t id);
  virtual const TLabel* getCaption() const { return &m_caption; }  // 20
  // Slot 21: takes the text over, then notifies event 3.
  virtual void setCaption(TLabelArg caption);
  virtual bool isEnabled() const { return m_enabled != 0; }  // 22
  // Slot 23: notifies event 2 even when unchanged.
  virtual void setEnabled(bool enabled);
  virtual bool isEnabledSecond() const { return isEnabled(); }            // 24
  virtual bool isVisible() const { return m_visible != 0; }               // 25
  virtual void setVisible(bool visible) { m_visible = visible ? 1 : 0; }  // 26
  virtual const TLabel* getKey() const { return &m_key; }                 // 27
  virtual void setKey(TLabelArg key);                                     // 28
  virtual uint32_t getUnits() const { return 0; }                         // 29
  // Slot 30: the stored value, borrowed; null when the class has none.
  virtual QELapi::Param* getValue() const = 0;
  // Slot 31: 0 stored or equal, 1 clamped. Null changes nothing and gives 0.
  virtual int32_t setValue(const QELapi::Param* value, bool skipIfEqual) = 0;
  virtual void setUnits(uint32_t) {}  // 32
  // Slot 33: -1 and no change when disabled.
  virtual int32_t setValueIfEnabled(const QELapi::Param* value);
  virtual QELapi::Param* getDefault() const = 0;                           // 34
  virtual void setDefault(const QELapi::Param* value) = 0;                 // 35
  virtual uint16_t getHeight() const { return isShown() ? m_height : 0; }  // 36
  virtual void setHeight(uint16_t height) { m_height = height; }           // 37
  virtual uint16_t getOuterHeight() const;                                 // 38
  virtual uint16_t getWidth() const { return isShown() ? 84 : 0; }         // 39
  virtual uint16_t getOuterWidth() const;                                  // 40
  virtual void setPosition(uint16_t x, uint16_t y);                        // 41
  virtual void getPosition(uint16_t* x, uint16_t* y) const;                // 42
  virtual int32_t getItemCount() const { return isShown() ? 1 : 0; }       // 43
  virtual uint32_t getStyle() const = 0;                                   // 44
  // Slot 45: a new buffer (QELbase::release) with the window class in
  // dialog-template form, e.g. 0xFFFF 0x0080 for a button.
  virtual uint8_t* getClassData(int32_t* byteSize) const = 0;
  virtual const TLabel* getName() const { return getKey(); }  // 46
  // Slot 47: a new buffer with the item templates; null and 0 when hidden.
  virtual uint8_t* dialogItemTemplates(int32_t* byteSize) const;
  virtual void setContainer(ControlContainer* container) { m_container = container; }  // 48
  virtual void setRandomButton(bool) {}                                                // 49
  virtual const char* getClassName() const = 0;                                        // 50
  virtual void addTransform(TLabelArg name);                                           // 51
  // Slot 52: per transform name, this control's key and the name.
  virtual void collectTransforms(LabelList* keys, LabelList* names) const;
  // Slot 53: dispatchInDialog when shown, else 0.
  virtual LResult dispatch(WindowHandle dialogWindow, uint32_t message, WParam wParam, LParam lParam,
                           QELcontrols::ServingDialog* dialog);
  // Slot 54: handleMessage with the dialog recorded as the current one.
  virtual LResult dispatchInDialog(WindowHandle dialogWindow, uint32_t message, WParam wParam, LParam lParam,
                                   QELcontrols::ServingDialog* dialog);
  // Slot 55: 1 for WM_INITDIALOG, else 0.
  virtual LResult handleMessage(WindowHandle dialogWindow, uint32_t message, WParam wParam, LParam lParam);
  // Slot 56: the change notification; the argument is not read here.
  virtual void valueChanged(const QELapi::Param* newValue);
  // Slot 57: a new empty effect of this class's kind; null in the base.
  virtual MultiEffect* createEffect() const { return nullptr; }

  // This control's own item (class, style, place and id) carrying text; a
  // new buffer, null and 0 when hidden or short of memory.
  uint8_t* ownItemTemplate(int32_t* byteSize, const TLabel& text) const;
  // The copy of the copy constructors: key, caption, flags, value, default,
  // transform names, container, identity number and clones of the effects.
  void assign(const Control& other);
  // Passes the bracket to the container; nothing without one.
  void reportChange(bool begin, uint32_t kind, ...);
  void notifyCallbacks(int32_t event);
  // The identity number, computed once from the identity bytes with the
  // parent's number in front; stays 0 when the bytes cannot be written.
  void computeIdentity(const Control* parent);
  uint32_t identity() const { return m_identity; }
  // The dialog whose message is being handled, null outside dispatch.
  QELcontrols::ServingDialog* currentDialog() const { return m_currentDialog; }
  // The serving dialog's translation of the key, else false.
  bool translate(TLabelArg key, TLabel* text) const;
  ControlContainer* container() const { return m_container; }
  const TLabel& keyLabel() const { return m_key; }
  // The key, the caption (notifying as setCaption does) and a transform
  // name as views of texts that outlive the control, literals: no copy.
  // Not for classes that make more of their key (FilterControl).
  void viewKey(const char* text) { m_key.viewNarrow(text); }
  void viewCaption(const char* text);
  void viewTransform(const char* text);
  // Appends a clone of the effect; false when the copy fails.
  bool addEffect(const MultiEffect& effect);
  // Appends the effect itself: a new one needs no copy.
  void adoptEffect(QELbase::Owned<MultiEffect> effect);
  const QELbase::Vector<MultiEffect*>& effects() const { return m_effects; }
  const LabelList& transformNames() const { return m_transforms; }
  uint32_t userData() const { return m_userData; }
  void setUserData(uint32_t data) { m_userData = data; }
  void setListener(QELcon::Callback* listener, bool add);
  // The host interface of this control (its typed QELcon face).
  QELcon::BaseControl* hostControl() const { return m_host; }
  // The image size receiver of an image control, null for other classes.
  QELcontrols::AspectReceiver* aspectReceiver() const { return m_aspect; }
  // The controls embedded in this one that hosts see right after it (a
  // filter's text field and button), borrowed; null for most classes.
  const ControlList* embeddedControls() const { return m_embedded; }

  // The control behind a parameter: the library's live controls only, never
  // a host's object.
  static Control* fromParam(const QELapi::Param* param);
  static bool isControl(const QELapi::Param* param) { return fromParam(param) != nullptr; }

 protected:
  Control();
  // A new control with the initial fields; the copy constructor of each
  // class calls assign once its own members exist.
  Control(const Control& other);
  Control& operator=(const Control&) = delete;
  ~Control();

  // Concrete classes name their host face once, in their constructors.
  void setHostControl(QELcon::BaseControl* host) { m_host = host; }
  void setAspectReceiver(QELcontrols::AspectReceiver* receiver) { m_aspect = receiver; }
  void setEmbeddedControls(const ControlList* embedded) { m_embedded = embedded; }
  // The base template of one item at the buffer, which has room for
  // itemTemplateSize; returns the bytes it takes.
  int32_t writeItemTemplate(uint8_t* at, uint32_t style, uint16_t x, uint16_t y, uint16_t cx, uint16_t cy,
                            uint16_t id, const uint8_t* classData, int32_t classSize,
                            const TLabel& caption) const;
  static int32_t itemTemplateSize(int32_t classSize, const TLabel& caption);
  void clearEffects();
  // Binary form pieces: the base part read from offset; span then covers
  // the class part, from the end of the base part to the stream's end.
  int32_t readBasePart(std::istream& in, int32_t offset, uint32_t storedCode, QELbase::Span* span);
  // Text form pieces; writeBaseText writes the base part and begins the
  // class part's first line at level.
  void writeBaseText(std::ostream& out, int32_t level, QELapi::PrintOptions* options) const;
  bool readFlags(QELbase::Creator& creator);
  bool readTransformNames(QELbase::Creator& creator);
  bool readEffectList(QELbase::Creator& creator);

 private:
  void sendDisplayMessages();

  TLabel m_key;
  WindowHandle m_window = nullptr;
  uint32_t m_id = 0;
  uint32_t m_identity = 0;
  TLabel m_caption;
  uint8_t m_enabled = 1;
  uint8_t m_visible = 1;
  LabelList m_transforms;
  ControlContainer* m_container = nullptr;
  QELbase::Vector<MultiEffect*> m_effects;
  QELcontrols::ServingDialog* m_currentDialog = nullptr;
  uint16_t m_x = 0;
  uint16_t m_y = 0;
  uint16_t m_height = kDefaultHeight;
  uint32_t m_userData = 0;
  QELbase::Vector<QELcon::Callback*> m_listeners;
  QELcon::BaseControl* m_host = nullptr;
  QELcontrols::AspectReceiver* m_aspect = nullptr;
  const ControlList* m_embedded = nullptr;
};

// A concrete control's two faces: the control (Base, Control or one of its
// descendants), and its typed host interface Face (a QELcon::BaseControl
// descendant), whose nine common slots answer from the control. Concrete
// classes derive from HostControl<Face> or HostControl<Face, Base>.
template <class Face, class Base = Control>
class HostControl : public Base, public Face {
 public:
  void destroy(uint32_t flags) override = 0;
  const TLabel* getCaption() const override { return Base::getCaption(); }
  bool isEnabled() const override { return Base::isEnabled(); }
  uint32_t getUserData() const override { return this->userData(); }
  void setUserData(uint32_t data) override { Control::setUserData(data); }
  const TLabel* getKey() const override { return Base::getKey(); }
  bool isVisible() const override { return Base::isVisible(); }
  // A listener that cannot be stored for want of memory is not added.
  void setCallback(QELcon::Callback* listener, bool add) override {
    QELbase::noThrow(false, [&] {
      this->setListener(listener, add);
      return true;
    });
  }

 protected:
  HostControl() { this->setHostControl(this); }
  HostControl(const HostControl& other) : Base(other), Face(other) { this->setHostControl(this); }
  HostControl& operator=(const HostControl&) = delete;
  ~HostControl() = default;
};

#pragma GCC diagnostic pop
