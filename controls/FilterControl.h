// FilterControl: a check box that switches an image filter on for the
// textures of a placed item, with two embedded controls that hosts see
// right after it: a read-only text showing the chosen filter's name and a
// "Change Filter" button, to which it listens. This library has no filter
// support: the control stays invisible, emits no dialog items (and so
// counts none), answers no dialog message, and skips stored filter data.
//
// Binary class part, after the check box's:
//   textureKey string | u32 L | L bytes of filter data (written empty)
#pragma once

#include <cstdint>

#include "controls/ButtonControl.h"
#include "controls/CheckBoxControl.h"
#include "controls/TextEditControl.h"

// Hosts destroy controls through slot 0; a virtual destructor would add slots.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class FilterControl final : public CheckBoxControl, public QELcon::Callback {
 public:
  static constexpr uint32_t kTypeCode = 55;

  FilterControl();
  FilterControl(const FilterControl& other);
  FilterControl& operator=(const FilterControl&) = delete;
  ~FilterControl() = default;

  void destroy(uint32_t flags) override { QELbase::destroyObject(this, flags); }
  const TLabel& typeName() const override;
  QELapi::Param* clone() const override { return QEL_COPY(*this); }
  bool readText(QELapi::Creator& creator) override;
  int32_t fromStream(std::istream& in, int32_t offset, uint32_t typeCode) override;
  void writeText(std::ostream& out, int32_t indent, QELapi::PrintOptions* options) const override;
  int32_t size() const override;
  int32_t toStream(std::ostream& out, int32_t offset) const override;
  uint32_t typeCode() const override { return kTypeCode; }
  bool readParamList(QELapi::ParamList& list) override;
  uint32_t attachWindow(WindowHandle window, uint32_t id) override;
  uint32_t setId(uint32_t id) override;
  void setEnabled(bool enabled) override;
  void setVisible(bool visible) override;
  void setKey(TLabelArg key) override;
  uint16_t getOuterHeight() const override;
  void setPosition(uint16_t x, uint16_t y) override;
  // None: the filter emits no templates.
  int32_t getItemCount() const override { return 0; }
  uint8_t* dialogItemTemplates(int32_t* byteSize) const override;
  void setRandomButton(bool) override {}
  const char* getClassName() const override { return "FilterControl"; }
  LResult handleMessage(WindowHandle, uint32_t, WParam, LParam) override { return 0; }

  virtual bool hasFilter() const { return false; }
  virtual const char* getFilterDescription() const { return "Filters supported in Windows 32 only"; }
  virtual void* getFilterData() const { return nullptr; }
  // One image of a content object's first texture: the middle shot of its
  // default RGB channel; a new object, or null.
  virtual QELapi::Param* sampleTextureImage(QELapi::ParamList& content) const;

  // QELcon::CheckBox: switching on needs a chosen filter; otherwise the
  // value stays and the listeners hear event 1.
  int32_t setValue(int32_t value) override;
  using CheckBoxControl::setValue;
  // QELcon::Callback: the button's notifications change nothing.
  void notify(QELcon::BaseControl*, int32_t) override {}

  // The check-box part and both embedded controls of the source, its
  // container pointer too; the embedded controls keep their own containers.
  void assign(const FilterControl& source);
  // No filter can be chosen in this library.
  bool chooseFilter(WindowHandle) { return false; }
  const char* getFilterName() const { return getFilterDescription(); }

  TextEditControl& textControl() { return m_text; }
  ButtonControl& buttonControl() { return m_button; }
  const TLabel& textureKey() const { return m_textureKey; }

 private:
  void embed();

  TextEditControl m_text;
  ButtonControl m_button;
  TLabel m_textureKey{"uninitialized"};
  ControlList m_embedded;
};

#pragma GCC diagnostic pop
