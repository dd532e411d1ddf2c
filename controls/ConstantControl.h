// ConstantControl: an invisible control that carries one constant value of
// any parameter type under a key, for other parts to read through the
// container like any control's value. It is never shown, has no host face
// and makes no effects of its own. A constant without a value stores the
// null value, so that its form still reads back.
//
// Binary class part, after the control base part:
//   u32 type code of the value | the value's own body
#pragma once

#include <cstdint>

#include "controls/Control.h"

// Hosts destroy controls through slot 0; a virtual destructor would add slots.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class ConstantControl final : public Control {
 public:
  static constexpr uint32_t kTypeCode = 46;

  ConstantControl();
  ConstantControl(const ConstantControl& other);
  ConstantControl& operator=(const ConstantControl&) = delete;
  ~ConstantControl() { QELbase::destroy(m_value); }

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
  // Stays invisible.
  void setVisible(bool) override {}
  QELapi::Param* getValue() const override { return m_value; }
  // A copy of any parameter replaces the value; always a change.
  int32_t setValue(const QELapi::Param* value, bool skipIfEqual) override;
  QELapi::Param* getDefault() const override { return nullptr; }
  void setDefault(const QELapi::Param*) override {}
  uint16_t getHeight() const override { return 0; }
  uint16_t getOuterHeight() const override { return 0; }
  uint16_t getWidth() const override { return 0; }
  int32_t getItemCount() const override { return 0; }
  uint32_t getStyle() const override { return 0; }
  uint8_t* getClassData(int32_t* byteSize) const override;
  uint8_t* dialogItemTemplates(int32_t* byteSize) const override {
    *byteSize = 0;
    return nullptr;
  }
  const char* getClassName() const override { return "ConstantControl"; }

 private:
  void replaceValue(QELapi::Param* value);

  QELapi::Param* m_value = nullptr;
};

#pragma GCC diagnostic pop
