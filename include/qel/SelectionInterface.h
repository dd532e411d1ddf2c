// A content selection window that a host puts into its own window, without
// an instance: the API object makes it for interface code 80 of
// newInterface. The host shows it with a parent window, a style and a
// placement, registers listeners, and reads the selected content's
// identifier when a listener is told that the selection changed.
#pragma once

#include <cstdint>

#include "qel/Api.h"
#include "qel/Cls.h"
#include "qel/ID.h"
#include "qel/Object.h"

namespace QELapiSI {

class SelectionInterface;

// Implemented by the host; must stay valid until it is removed or the
// interface is deleted.
class SelectionListener {
 public:
  virtual void destroy(uint32_t flags) = 0;
  // Code 2: the selection changed. A listener may remove itself here.
  virtual void selectionChanged(SelectionInterface* from, int32_t code) = 0;

 protected:
  SelectionListener() = default;
  SelectionListener(const SelectionListener&) = default;
  SelectionListener& operator=(const SelectionListener&) = default;
  ~SelectionListener() = default;
};

class SelectionInterface : public QELapi::BaseObject {
 public:
  static constexpr int32_t kInterfaceCode = 80;
  // Low 16 bits of show's flags: 1 classic, 2 classic with its own buttons,
  // 3 category tree, 4 and 5 thumbnail browser (5 with its own buttons).
  static constexpr uint32_t kNoPreselection = 0x10000;
  static constexpr uint32_t kFromLastSelection = 0x20000;
  // show's modes: child of the parent, modeless popup, modal.
  static constexpr int32_t kModeChild = 1;
  static constexpr int32_t kModeModeless = 2;
  static constexpr int32_t kModeModal = 3;

  // The content table of the windows that show makes.
  virtual ContentTable* getSource() = 0;
  virtual void setSource(ContentTable* table) = 0;
  virtual void reserved() = 0;
  // Stores the window's selection as the last one and deletes the window.
  virtual void closeWindow() = 0;
  // Null is ignored.
  virtual void setSelectedId(const QELapi::ID* id) = 0;
  // Borrowed: owned by the interface.
  virtual const QELapi::ID* getSelectedId() = 0;
  // The project table of the windows that show makes.
  virtual QELcls::ProjectTable* getClientValue() = 0;
  virtual void setClientValue(QELcls::ProjectTable* table) = 0;
  virtual void setListener(SelectionListener* listener, bool add) = 0;
  // The window handle in modes 1 and 2, else null.
  virtual void* show(void* parent, uint32_t flags, int32_t mode, int32_t x, int32_t y, int32_t width, int32_t height,
                     void* after) = 0;

 protected:
  SelectionInterface() = default;
  SelectionInterface(const SelectionInterface&) = default;
  SelectionInterface& operator=(const SelectionInterface&) = default;
  ~SelectionInterface() = default;
};

}  // namespace QELapiSI
