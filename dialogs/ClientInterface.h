// The host interface that shows the content-manager connection window as a
// child of one of the host's windows. The host gives it a source object
// that names the API object, then shows and closes the window; each show
// replaces the window shown before.
#pragma once

#include <cstdint>

#include "base/Allocation.h"
#include "qel/ClientInterface.h"

class ClientInterfaceMaker;

namespace QELdialogs {

class UpdateContentWindow;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class ClientInterface final : public QELapiEx::ClientInterface, public QELbase::Allocated {
 public:
  // What the API object's newInterface makes them with.
  static ClientInterfaceMaker& maker();

  ClientInterface() = default;
  ClientInterface(const ClientInterface&) = delete;
  ClientInterface& operator=(const ClientInterface&) = delete;
  ~ClientInterface();

  void destroy(uint32_t flags) override;
  int32_t show(void* parent, uint32_t mode) override;
  int32_t close() override;
  void setSource(QELapi::BaseObject* source) override { m_source = source; }
  int32_t setOption1(uint32_t value) override { return store(0, value); }
  int32_t setOption2(uint32_t value) override { return store(1, value); }
  int32_t setOption3(uint32_t value) override { return store(2, value); }
  int32_t setOption4(uint32_t value) override { return store(3, value); }

  UpdateContentWindow* window() const { return m_window; }
  uint32_t option(int32_t index) const { return m_settings[index]; }

 private:
  int32_t store(int32_t index, uint32_t value) {
    m_settings[index] = value;
    return 0;
  }
  void deleteWindow();

  uint32_t m_settings[4] = {};
  QELapi::BaseObject* m_source = nullptr;
  UpdateContentWindow* m_window = nullptr;
};

#pragma GCC diagnostic pop

}  // namespace QELdialogs
