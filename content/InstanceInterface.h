// InstanceInterface (interface code 14): shows the library's windows for
// one instance. At most one window at a time: a show of the other kind
// replaces it, hide only hides it. The instance, the API object and the
// units reach the current window and every window made later.
#pragma once

#include <cstdint>

#include "base/Allocation.h"
#include "content/InstanceWindows.h"
#include "controls/Units.h"
#include "qel/InstanceInterface.h"

class Instance;

// Hosts destroy the interface through slot 0; a virtual destructor would add slots.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class InstanceInterface final : public QELapi::InstanceInterface, public QELbase::Allocated {
 public:
  static constexpr int32_t kInterfaceCode = 14;
  static constexpr int32_t kOptionCount = 4;

  InstanceInterface() = default;
  InstanceInterface(const InstanceInterface&) = delete;
  InstanceInterface& operator=(const InstanceInterface&) = delete;
  ~InstanceInterface();

  void destroy(uint32_t flags) override;
  // Always 0; a mode that names no window and no window yet shows nothing.
  int32_t show(void* parent, uint32_t mode) override;
  int32_t hide() override;
  void setInstance(QELapi::Instance* instance) override;
  int32_t setUnit(int32_t index, double factor, const QELapi::TextRef* name) override;
  int32_t setOption1(uint32_t value) override { return setOption(0, value); }
  int32_t setOption2(uint32_t value) override { return setOption(1, value); }
  int32_t setOption3(uint32_t value) override { return setOption(2, value); }
  int32_t setOption4(uint32_t value) override { return setOption(3, value); }

  // For windows made later; the API object hands itself over right after
  // making the interface, and an instance set later brings its own.
  void setAPI(QELcontent::InstanceHost* api) { m_api = api; }

  QELcontent::InstanceWindow* window() const { return m_window; }
  Instance* instance() const { return m_instance; }
  QELcontent::InstanceHost* api() const { return m_api; }
  const Units& units() const { return m_units; }
  uint32_t option(int32_t index) const { return m_options[index]; }

 private:
  // Makes the window that the mode's low 16 bits name, unless the current
  // one is of that kind; any other mode keeps the current window.
  void prepareWindow(uint32_t mode);
  void closeWindow();
  int32_t setOption(int32_t index, uint32_t value) {
    m_options[index] = value;
    return 0;
  }

  QELcontent::InstanceWindow* m_window = nullptr;
  Instance* m_instance = nullptr;
  Units m_units;
  uint32_t m_options[kOptionCount] = {};
  QELcontent::InstanceHost* m_api = nullptr;
};

#pragma GCC diagnostic pop
