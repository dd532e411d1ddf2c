// The embeddable selection interface: one selection window at a time, of
// the style the host asks for, in the host's window; the host's listeners
// hear of every change of the selection and read the selected identifier.
//
// The category tree, the thumbnail browser and the content configuration
// window are not part of this library yet: every style shows the classic
// window (with its own buttons for styles 2 and 5), and Configure Content
// opens nothing.
#pragma once

#include "api/SelectionInterfaceMaker.h"
#include "base/IdString.h"
#include "dialogs/SelectionWindow2.h"
#include "qel/SelectionInterface.h"

namespace QELdialogs {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class SelectionInterface final : public QELapiSI::SelectionInterface,
                                 public SelectionWindow2::SWcallback,
                                 public QELcls::Callback,
                                 public QELbase::Allocated {
 public:
  SelectionInterface() = default;
  SelectionInterface(const SelectionInterface&) = delete;
  SelectionInterface& operator=(const SelectionInterface&) = delete;
  ~SelectionInterface() override;

  // Slot 0 of both bases: the content client never destroys its listeners.
  void destroy(uint32_t flags) override;
  ContentTable* getSource() override { return m_source; }
  void setSource(ContentTable* table) override { m_source = table; }
  void reserved() override {}
  void closeWindow() override;
  void setSelectedId(const QELapi::ID* id) override;
  const QELapi::ID* getSelectedId() override { return &m_selected; }
  QELcls::ProjectTable* getClientValue() override { return m_clientValue; }
  void setClientValue(QELcls::ProjectTable* table) override { m_clientValue = table; }
  void setListener(QELapiSI::SelectionListener* listener, bool add) override;
  void* show(void* parent, uint32_t flags, int32_t mode, int32_t x, int32_t y, int32_t width, int32_t height,
             void* after) override;

  void setApi(QELapiInternal* api);
  int64_t onSelectionQuery(SelectionWindow2* window, int32_t code, va_list args) override;
  void notify(void* source, int32_t code, void* data) override;

  SelectionWindow2* getWindow() const { return m_window; }
  bool isConnected() const { return m_connected; }

  // The maker registered with the API object.
  static SelectionInterfaceMaker& maker();

 private:
  QELcls::ContentClient* clientOf(QELapiInternal* api) const;
  SelectionWindow2* makeWindow(uint32_t style);
  void applySelection(uint32_t flags);
  void* place(HWND parent, int32_t mode, int32_t x, int32_t y, int32_t width, int32_t height, HWND after);
  void selectionChanged();

  QELapiInternal* m_api = nullptr;
  SelectionWindow2* m_window = nullptr;
  QELbase::IdString m_selected;
  bool m_buttons = false;
  bool m_connected = false;
  QELcls::ProjectTable* m_clientValue = nullptr;
  ContentTable* m_source = nullptr;
  QELbase::Vector<QELapiSI::SelectionListener*> m_listeners;
};

#pragma GCC diagnostic pop

}  // namespace QELdialogs
