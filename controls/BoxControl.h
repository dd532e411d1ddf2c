// BoxControl: a control whose value is one text of an ordered list of item
// texts (duplicates allowed); once a value is accepted it is always one of
// the items. ComboBoxControl shows it as a drop-down list with an optional
// random button, ListBoxControl as a list box. The windows sort their
// entries, so each entry carries its item's position as item data and the
// controls map entries to items through that alone.
//
// Binary class part, after the control base part:
//   u32 count | count string records (the items) | default string | value string
#pragma once

#include <cstdint>

#include "controls/RandomButton.h"
#include "controls/ValueControl.h"
#include "qel/ParamControls.h"

// Hosts destroy controls through slot 0; a virtual destructor would add slots.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class BoxControl : public ValueControl<Control, TLabel> {
 public:
  bool readText(QELapi::Creator& creator) override;
  int32_t fromStream(std::istream& in, int32_t offset, uint32_t typeCode) override;
  void writeText(std::ostream& out, int32_t indent, QELapi::PrintOptions* options) const override;
  int32_t size() const override;
  int32_t toStream(std::ostream& out, int32_t offset) const override;
  void writeIdentity(std::ostream& out, int32_t* offset) const override;
  bool readParamList(QELapi::ParamList& list) override;
  // -1, and no change, for a text that is no item.
  int32_t setValue(const QELapi::Param* value, bool skipIfEqual) override;
  MultiEffect* createEffect() const override;

  // Seeds the generator and draws an item; the current value when there
  // are no items. Nothing changes.
  virtual const TLabel* randomItem(uint32_t seed);
  // Appended at the end, without a check or a notification.
  virtual void addItem(TLabelArg text);

  // A random item through the enabled-only setter, inside a random-pick
  // bracket; nothing without items.
  void randomize();
  // The first item equal to the value; -1 when it is no item.
  int32_t getSelectedIndex() const;
  // Sets item index and notifies, also on a disabled control.
  void setSelectedIndex(int32_t index);
  // The items, then the control part (whose value needs them in place).
  void assign(const BoxControl& other);
  const LabelList& items() const { return m_items; }

 protected:
  BoxControl() = default;
  BoxControl(const BoxControl& other) : ValueControl(other) {}
  ~BoxControl() = default;

  // The dialog messages of both windows; list selects the list-box codes.
  LResult handleBoxMessage(bool list, WindowHandle dialogWindow, uint32_t message, WParam wParam, LParam lParam);
  // A new array of new copies of the items, null without items.
  QELapi::TString** copyItems(int32_t* count) const;

 private:
  void fillWindow(bool list, WindowHandle window);
  int32_t positionOf(const TLabel& text, bool last) const;

  LabelList m_items;
};

// The host face both windows share, over the box control Base.
template <class Face, class Base = BoxControl>
class BoxHost : public HostControl<Face, Base> {
 public:
  TLabel* getValue() const override { return BoxControl::getValue(); }
  QELapi::TString** getItems(int32_t* count) override { return this->copyItems(count); }
  int32_t setValue(QELapi::TextRef text) override {
    return QELbase::noThrow(int32_t(-1), [&] {
      const TLabel view(text);
      return this->setValueIfEnabled(&view);
    });
  }
  int32_t getSelectedIndex() const override { return BoxControl::getSelectedIndex(); }
  void setSelectedIndex(int32_t index) override {
    QELbase::noThrow([&] { BoxControl::setSelectedIndex(index); });
  }
  using BoxControl::setValue;

 protected:
  BoxHost() = default;
  BoxHost(const BoxHost& other) : HostControl<Face, Base>(other) {}
  ~BoxHost() = default;
};

class ComboBoxControl final : public BoxHost<QELcon::ComboBox, WithRandomButton<BoxControl>> {
 public:
  static constexpr uint32_t kTypeCode = 35;
  static constexpr uint32_t kStyle = 0x50210143;  // WS_CHILD WS_VISIBLE WS_VSCROLL WS_TABSTOP CBS_SORT
                                                  // CBS_AUTOHSCROLL CBS_DROPDOWNLIST
  static constexpr uint16_t kHeight = 50;
  static constexpr uint16_t kClosedHeight = 17;

  ComboBoxControl() { setHeight(kHeight); }
  ComboBoxControl(const ComboBoxControl& other) : BoxHost(other) {
    setHeight(kHeight);
    assign(other);
  }
  ComboBoxControl& operator=(const ComboBoxControl&) = delete;
  ~ComboBoxControl() = default;

  void destroy(uint32_t flags) override { QELbase::destroyObject(this, flags); }
  const TLabel& typeName() const override;
  QELapi::Param* clone() const override { return QEL_COPY(*this); }
  uint32_t typeCode() const override { return kTypeCode; }
  uint16_t getOuterHeight() const override { return isShown() ? kClosedHeight : 0; }
  uint32_t getStyle() const override { return kStyle; }
  uint8_t* getClassData(int32_t* byteSize) const override;
  const char* getClassName() const override { return "ComboBoxControl"; }
  LResult handleMessage(WindowHandle dialogWindow, uint32_t message, WParam wParam, LParam lParam) override;

  uint32_t getType() const override { return kTypeCode; }
};

class ListBoxControl final : public BoxHost<QELcon::ListBox> {
 public:
  static constexpr uint32_t kTypeCode = 34;
  static constexpr uint32_t kStyle = 0x50A10003;  // WS_CHILD WS_VISIBLE WS_BORDER WS_VSCROLL WS_TABSTOP
                                                  // LBS_NOTIFY LBS_SORT
  static constexpr uint16_t kHeight = 50;

  ListBoxControl() { setHeight(kHeight); }
  ListBoxControl(const ListBoxControl& other) : BoxHost(other) {
    setHeight(kHeight);
    assign(other);
  }
  ListBoxControl& operator=(const ListBoxControl&) = delete;
  ~ListBoxControl() = default;

  void destroy(uint32_t flags) override { QELbase::destroyObject(this, flags); }
  const TLabel& typeName() const override;
  QELapi::Param* clone() const override { return QEL_COPY(*this); }
  uint32_t typeCode() const override { return kTypeCode; }
  uint32_t getStyle() const override { return kStyle; }
  uint8_t* getClassData(int32_t* byteSize) const override;
  const char* getClassName() const override { return "ListBoxControl"; }
  LResult handleMessage(WindowHandle dialogWindow, uint32_t message, WParam wParam, LParam lParam) override {
    return handleBoxMessage(true, dialogWindow, message, wParam, lParam);
  }

  uint32_t getType() const override { return kTypeCode; }
};

#pragma GCC diagnostic pop
