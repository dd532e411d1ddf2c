// A dialog window whose template is generated at creation from a list of
// control objects. It numbers its controls from 1150, translates its title
// and control texts through a translator port, and routes every control
// message of the dialog to the control it concerns. Controls can be added
// to and removed from a live window. It reports events 35 and 36.
#pragma once

#include "win/BaseWindow.h"
#include "win/CallbackList.h"
#include "win/ControlBase.h"
#include "win/TranslatorPort.h"

namespace QELwin {

class ComposedWindow : public BaseWindow, public CallbackList {
 public:
  using BaseWindow::operator new;
  using BaseWindow::operator delete;

  ComposedWindow() = default;
  // Ends the window while the members still exist, then disposes of the
  // owned controls.
  ~ComposedWindow() override;

  int32_t getHeight() override { return m_height; }
  int32_t getWidth() override { return m_width; }
  void scrollTo(bool vertical, int32_t position) override;
  void setPosition(int32_t x, int32_t y, int32_t cx, int32_t cy, HWND insertAfter) override;
  INT_PTR create(HWND parent, HWND host, int32_t mode) override;
  void getTemplate(int32_t* resourceId, TemplateBytes* bytes) override;
  INT_PTR handleMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) override;
  virtual void onDestroy() {}
  virtual void onFirstInit() {}

  // Owned controls are disposed of with the window. With a live window the
  // control's windows are made at once, in newParent when given.
  void addControl(ControlBase* control, bool owned, HWND newParent = nullptr);
  void removeControl(ControlBase* control, bool dispose);
  int32_t controlCount() const { return int32_t(m_controls.size()); }
  // The controls in the order they were added.
  ControlBase* controlAt(int32_t index) const {
    return index >= 0 && index < controlCount() ? m_controls[size_t(index)] : nullptr;
  }
  ControlBase* controlById(uint32_t id) const;

  void setTitle(TLabelArg title) { m_title.assign(title); }
  const TLabel& getTitle() const { return m_title; }
  void setX(int32_t x);
  void setY(int32_t y);
  void setWidth(int32_t cx);
  void setHeight(int32_t cy);
  int32_t getX() const { return m_x; }
  int32_t getY() const { return m_y; }
  // Without a port of its own the window uses the installed one.
  void setTranslator(TranslatorPort* port, TLabelArg translationsId, TLabelArg dialogName);
  // Translates the title (withTitle) and the given controls, or the whole
  // table when none are given; keeps every text that has no translation.
  void translate(bool withTitle, ControlBase* const* controls = nullptr, int32_t count = 0);
  void fitToMonitor(bool nearest, int32_t x, int32_t y);
  void moveToCursor(bool fit);
  void numberControls();

 private:
  void freeTable();
  // The control an incoming message is for, or null.
  ControlBase* targetOf(HWND dialog, UINT* message, WPARAM* wParam, LPARAM* lParam);
  void initialise(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
  void destroyed(HWND dialog, WPARAM wParam, LPARAM lParam);

  QELbase::Vector<ControlBase*> m_controls;
  int32_t m_x = 0, m_y = 0, m_width = 10, m_height = 10;
  TLabel m_title;
  bool m_initialised = false;
  TranslatorPort* m_translator = nullptr;
  TLabel m_translationsId;
  TLabel m_dialogName;
  QELbase::Vector<ControlBase*> m_table;
};

}  // namespace QELwin
