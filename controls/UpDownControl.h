// UpDownControl: the spin button a numeric edit control puts right after
// its field (it attaches itself to the field before it and sits at the
// field's right edge). It holds no value; kind 2 makes it write its
// position into the field as a whole number. Its binary body is empty, not
// even the control base part, and it has no text reader.
#pragma once

#include <cstdint>

#include "controls/Control.h"

// Hosts destroy controls through slot 0; a virtual destructor would add slots.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class UpDownControl final : public Control {
 public:
  static constexpr uint32_t kTypeCode = 48;
  static constexpr int32_t kIntegerBuddy = 2;
  static constexpr uint32_t kStyle = 0x50000094;  // WS_CHILD WS_VISIBLE UDS_NOTHOUSANDS UDS_AUTOBUDDY
                                                  // UDS_ALIGNRIGHT
  static constexpr uint32_t kSetBuddyInt = 0x02;  // UDS_SETBUDDYINT
  static constexpr uint16_t kWidth = 7;

  UpDownControl() = default;
  // A copy is a new spin button: nothing is carried over.
  UpDownControl(const UpDownControl&) : Control() {}
  UpDownControl& operator=(const UpDownControl&) = delete;
  ~UpDownControl() = default;

  void destroy(uint32_t flags) override { QELbase::destroyObject(this, flags); }
  const TLabel& typeName() const override;
  QELapi::Param* clone() const override { return QEL_NEW_NOTHROW UpDownControl(); }
  bool readText(QELapi::Creator&) override { return false; }
  int32_t fromStream(std::istream&, int32_t, uint32_t) override { return 0; }
  int32_t size() const override { return 0; }
  int32_t toStream(std::ostream&, int32_t) const override { return 0; }
  uint32_t typeCode() const override { return kTypeCode; }

  QELapi::Param* getValue() const override { return nullptr; }
  int32_t setValue(const QELapi::Param*, bool) override { return 0; }
  QELapi::Param* getDefault() const override { return nullptr; }
  void setDefault(const QELapi::Param*) override {}
  uint16_t getWidth() const override { return isShown() ? kWidth : 0; }
  uint32_t getStyle() const override { return m_kind == kIntegerBuddy ? kStyle | kSetBuddyInt : kStyle; }
  uint8_t* getClassData(int32_t* byteSize) const override;
  const char* getClassName() const override { return "UpDownControl"; }

  // Only kind 2 is taken; any other number leaves the kind as it is.
  virtual void setKind(int32_t kind) {
    if (kind == kIntegerBuddy) m_kind = kind;
  }
  int32_t kind() const { return m_kind; }

 private:
  int32_t m_kind = 0;
};

#pragma GCC diagnostic pop
