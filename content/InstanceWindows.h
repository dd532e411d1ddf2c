// The windows that the instance dialogs interface shows. The dialogs sit
// above this layer, so they register a maker here from their own start-up
// code; until one is registered no window is made and the interface shows
// nothing.
#pragma once

#include <cstdint>

#include "base/TLabel.h"

class Instance;
class Units;

namespace QELcontent {

class InstanceHost;

// One window of the interface, owned by it.
class InstanceWindow {
 public:
  enum Kind : int32_t { kSelection = 1, kParameters = 2 };

  // Hides and deletes the window.
  virtual void destroy() = 0;
  virtual Kind kind() const = 0;
  // Creates the window as a child of the parent window and shows it.
  virtual void createChild(void* parent) = 0;
  virtual void hide() = 0;
  // Null allowed.
  virtual void setInstance(Instance* instance) = 0;
  virtual void setApi(InstanceHost* api) = 0;
  virtual void setUnit(int32_t index, double factor, TLabelArg name) = 0;

 protected:
  InstanceWindow() = default;
  InstanceWindow(const InstanceWindow&) = default;
  InstanceWindow& operator=(const InstanceWindow&) = default;
  ~InstanceWindow() = default;
};

class InstanceWindows {
 public:
  // New windows made with the units; null when one cannot be made.
  virtual InstanceWindow* makeSelectionDialog(const Units& units, uint32_t style) = 0;
  virtual InstanceWindow* makeParametersWindow(const Units& units) = 0;

  // One maker at a time; null unregisters. Called while no interface exists.
  static void registerImplementation(InstanceWindows* windows);
  static InstanceWindows* implementation();

 protected:
  InstanceWindows() = default;
  InstanceWindows(const InstanceWindows&) = default;
  InstanceWindows& operator=(const InstanceWindows&) = default;
  ~InstanceWindows() = default;
};

}  // namespace QELcontent
