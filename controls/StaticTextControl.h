// StaticTextControl: a text that only shows (a static item whose text is
// the caption). Its value is its caption; its default is the caption as the
// text or description reader left it. The numeric controls embed one as
// their caption label. Stored forms: the control base part alone.
#pragma once

#include <cstdint>

#include "controls/Control.h"
#include "qel/ParamControls.h"

// Hosts destroy controls through slot 0; a virtual destructor would add slots.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class StaticTextControl final : public HostControl<QELcon::StaticText> {
 public:
  static constexpr uint32_t kTypeCode = 33;
  static constexpr uint16_t kHeight = 9;
  static constexpr uint32_t kStyle = 0x50000000;  // WS_CHILD WS_VISIBLE SS_LEFT
  static constexpr int32_t kRightEdge = 100;

  StaticTextControl() { setHeight(kHeight); }
  StaticTextControl(const StaticTextControl& other);
  StaticTextControl& operator=(const StaticTextControl&) = delete;
  ~StaticTextControl() = default;

  void destroy(uint32_t flags) override { QELbase::destroyObject(this, flags); }
  const TLabel& typeName() const override;
  QELapi::Param* clone() const override { return QEL_COPY(*this); }
  bool readText(QELapi::Creator& creator) override;
  uint32_t typeCode() const override { return kTypeCode; }

  bool readParamList(QELapi::ParamList& list) override;
  // The caption.
  QELapi::Param* getValue() const override { return const_cast<TLabel*>(Control::getCaption()); }
  // A string becomes the caption.
  int32_t setValue(const QELapi::Param* value, bool skipIfEqual) override;
  QELapi::Param* getDefault() const override { return const_cast<TLabel*>(&m_default); }
  void setDefault(const QELapi::Param* value) override;
  // The text reaches to x = 100 units.
  uint16_t getWidth() const override;
  uint32_t getStyle() const override { return kStyle; }
  uint8_t* getClassData(int32_t* byteSize) const override;
  const char* getClassName() const override { return "StaticTextControl"; }
  LResult handleMessage(WindowHandle dialogWindow, uint32_t message, WParam wParam, LParam lParam) override;

  uint32_t getType() const override { return kTypeCode; }

 private:
  TLabel m_default;
};

#pragma GCC diagnostic pop
