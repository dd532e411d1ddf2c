// TextEditControl: a string in an edit field, with a default, a read-only
// flag and an optional random button that opens the text randomize dialog.
// Text typed into an editable field is committed when the field loses the
// focus (and at Enter, which the field turns into the same notification).
//
// Binary class part, after the control base part:
//   u8 read-only (bit 0; absent in the older layout 38) | default string | value string
#pragma once

#include <cstdint>

#include "controls/EditControl.h"
#include "controls/RandomButton.h"
#include "controls/ValueControl.h"
#include "qel/ParamControls.h"

// Hosts destroy controls through slot 0; a virtual destructor would add slots.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class TextEditControl final
    : public HostControl<QELcon::EditText, WithRandomButton<ValueControl<EditControl, TLabel>>> {
 public:
  static constexpr uint32_t kTypeCode = 76;
  static constexpr uint32_t kOlderCode = 38;
  static constexpr uint32_t kHostType = 38;
  static constexpr uint32_t kStyle = 0x50810080;  // WS_CHILD WS_VISIBLE WS_BORDER WS_TABSTOP ES_AUTOHSCROLL
  static constexpr uint32_t kReadOnlyStyle = 0x0800;  // ES_READONLY
  // The longest text a field commits (the edit field's own default limit).
  static constexpr int32_t kMaxTyped = 30000;

  TextEditControl() = default;
  TextEditControl(const TextEditControl& other);
  TextEditControl& operator=(const TextEditControl&) = delete;
  ~TextEditControl() = default;

  void destroy(uint32_t flags) override { QELbase::destroyObject(this, flags); }
  const TLabel& typeName() const override;
  QELapi::Param* clone() const override { return QEL_COPY(*this); }
  bool readText(QELapi::Creator& creator) override;
  int32_t fromStream(std::istream& in, int32_t offset, uint32_t typeCode) override;
  void writeText(std::ostream& out, int32_t indent, QELapi::PrintOptions* options) const override;
  int32_t size() const override;
  int32_t toStream(std::ostream& out, int32_t offset) const override;
  uint32_t typeCode() const override { return kTypeCode; }
  void writeIdentity(std::ostream& out, int32_t* offset) const override;
  bool readParamList(QELapi::ParamList& list) override;
  TLabel* getValue() const override { return ValueControl::getValue(); }
  // A string that differs becomes the value; never clamped.
  int32_t setValue(const QELapi::Param* value, bool skipIfEqual) override { return storeChanged(value, skipIfEqual); }
  uint32_t getStyle() const override { return m_readOnly ? kStyle | kReadOnlyStyle : kStyle; }
  const char* getClassName() const override { return "TextEditControl"; }
  LResult handleMessage(WindowHandle dialogWindow, uint32_t message, WParam wParam, LParam lParam) override;
  MultiEffect* createEffect() const override;

  bool isReadOnly() const { return m_readOnly != 0; }
  void setReadOnly(bool readOnly) { m_readOnly = readOnly ? 1 : 0; }
  void assign(const TextEditControl& other);

  // QELcon::EditText.
  uint32_t getType() const override { return kHostType; }
  int32_t setValue(QELapi::TextRef text) override;

 private:
  uint8_t m_readOnly = 0;
};

#pragma GCC diagnostic pop
