// RolloutControl: the group box that holds an ordered list of child
// controls of any class, rollouts included, and lays them out inside
// itself one below the other. A click collapses or expands it. It has no
// value and no effects; it passes numbering, layout, item templates,
// dialog messages, registration and collection on to its children, and
// its three stored forms carry them.
//
// Ownership: without a container the rollout owns its children; once it is
// registered, the container's entries own them and the list only refers to
// them.
//
// Binary class part, after the control base part:
//   i32 count N | N x (u32 type code | the child's own form)
#pragma once

#include <cstdint>

#include "controls/Control.h"
#include "qel/Rollout.h"

namespace QELbase {
class Span;
}

// Hosts destroy controls through slot 0; a virtual destructor would add slots.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class RolloutControl final : public HostControl<QELcon::Rollout> {
 public:
  static constexpr uint32_t kTypeCode = 42;
  // The keyword "rollout" gives this code; the rollout reports 42.
  static constexpr uint32_t kKeywordCode = 63;
  static constexpr uint16_t kHeaderHeight = 15;
  static constexpr uint16_t kMinWidth = 97;
  static constexpr uint32_t kStyle = 0x50020007;  // WS_CHILD WS_VISIBLE WS_GROUP BS_GROUPBOX

  RolloutControl() = default;
  // The control part and copies of the children.
  RolloutControl(const RolloutControl& other);
  RolloutControl& operator=(const RolloutControl&) = delete;
  ~RolloutControl() { clearChildren(); }

  void destroy(uint32_t flags) override { QELbase::destroyObject(this, flags); }
  const TLabel& typeName() const override;
  QELapi::Param* clone() const override { return QEL_COPY(*this); }
  bool readText(QELapi::Creator& creator) override;
  int32_t fromStream(std::istream& in, int32_t offset, uint32_t typeCode) override;
  void writeText(std::ostream& out, int32_t indent, QELapi::PrintOptions* options) const override;
  int32_t size() const override;
  int32_t toStream(std::ostream& out, int32_t offset) const override;
  uint32_t typeCode() const override { return kTypeCode; }

  // Without children: the container's registration walk adds them.
  Control* cloneControl() const override;
  Control* registerIn(ControlContainer* container, Control* parent, bool add, bool adopt,
                      bool* shared) override;
  bool readParamList(QELapi::ParamList& list) override;
  void collectControls(ControlList& list) override;
  uint32_t setId(uint32_t id) override;
  QELapi::Param* getValue() const override { return nullptr; }
  int32_t setValue(const QELapi::Param*, bool) override { return -1; }
  QELapi::Param* getDefault() const override { return nullptr; }
  void setDefault(const QELapi::Param*) override {}
  uint16_t getHeight() const override;
  uint16_t getWidth() const override;
  void setPosition(uint16_t x, uint16_t y) override;
  int32_t getItemCount() const override;
  uint32_t getStyle() const override { return kStyle; }
  uint8_t* getClassData(int32_t* byteSize) const override;
  uint8_t* dialogItemTemplates(int32_t* byteSize) const override;
  const char* getClassName() const override { return "RolloutControl"; }
  void collectTransforms(LabelList* keys, LabelList* names) const override;
  LResult dispatch(WindowHandle dialogWindow, uint32_t message, WParam wParam, LParam lParam,
                   QELcontrols::ServingDialog* dialog) override;
  LResult handleMessage(WindowHandle dialogWindow, uint32_t message, WParam wParam, LParam lParam) override;

  // In a container: registered there under this rollout and the control
  // the container holds appended (the given one may be gone). Without one:
  // appended and owned.
  virtual void addChild(Control* control);
  // The same with a copy: the given control stays the caller's.
  virtual void addChildCopy(const Control* control);

  // QELcon::Rollout.
  uint32_t getType() const override { return kTypeCode; }
  QELcon::BaseControl** getChildren(int32_t* count) override;

  // Deletes the children unless a container owns them, then empties the list.
  void clearChildren();
  // Deletes the children that drop answers true for, keeping the order of
  // the others; nothing in a container, which owns them.
  void dropChildren(bool (*drop)(const Control& child));
  void assign(const RolloutControl& other);
  const ControlList& children() const { return m_children; }
  bool isExpanded() const { return m_expanded != 0; }

 private:
  bool readChildren(QELbase::Creator& creator);
  bool readChild(QELbase::Creator& creator);
  // False when the described child fails to read; others are skipped.
  bool readDescribedChild(QELapi::ParamList& children, const TLabel& name);
  int32_t readChildRecord(std::istream& in, QELbase::Span& span, bool renameOlder);

  uint8_t m_expanded = 1;
  ControlList m_children;
};

#pragma GCC diagnostic pop
