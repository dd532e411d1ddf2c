// The common base of the toolkit's control objects. A control lives apart
// from its window: it keeps its rectangle, texts, styles and flags, writes
// itself into the template of the composed window that holds it, or makes
// its own child window when added to a live window. Once the window exists
// the control finds it by its dialog item id and receives the messages the
// composed window routes to it. Its deletion waits while it handles one.
#pragma once

#include <windows.h>

#include <cstdint>

#include "base/TLabel.h"
#include "win/CallbackList.h"
#include "win/DialogTemplate.h"

namespace QELwin {

class ComposedWindow;
class Units;

class ControlBase : public CallbackList, public Callback {
 public:
  // Dialog item ids of composed windows start here.
  static constexpr uint32_t kFirstId = 1150;

  ControlBase();
  // Copies user data, flags, rectangle, texts and styles; not the owner,
  // the window, the id or the listeners.
  ControlBase(const ControlBase& other);
  ControlBase& operator=(const ControlBase& other);
  // Leaves the owner's table and list first.
  ~ControlBase() override;

  virtual const TLabel& getText() const { return m_text; }
  virtual void setText(TLabelArg text);
  virtual void setTextFormatted(TLabelArg format, ...);
  virtual void setTextFormattedV(TLabelArg format, va_list args);
  virtual void adoptText(TLabel& text);
  virtual ControlBase* clone() const = 0;
  virtual void setRect(int32_t x, int32_t y, int32_t cx, int32_t cy);
  virtual void setEnabled(bool enabled);
  virtual bool isEnabled() const { return m_enabled; }
  virtual void setUnits(Units*) {}
  virtual Units* getUnits() const { return nullptr; }
  virtual void setVisible(bool visible);
  virtual bool isVisible() const { return m_visible; }
  virtual void textChanged() {}
  // Moves and sizes a live window to the stored rectangle, in pixels.
  virtual void moveWindow(bool move, bool size);
  // One id (and table entry) per window the control owns; past the capacity only counts.
  virtual void assignId(uint32_t* nextId, ControlBase** table, int32_t capacity, int32_t* index);
  virtual uint32_t getId() const { return m_id; }
  virtual void collectIds(QELbase::Vector<uint32_t>* ids) const { ids->push_back(m_id); }
  virtual ItemClass itemClass() const = 0;
  virtual const wchar_t* className() const = 0;
  virtual void destroyWindow();
  virtual uint32_t getStyle() const;
  virtual void setStyle(uint32_t style);
  virtual uint32_t getExStyle() const { return m_exStyle; }
  virtual void setExStyle(uint32_t exStyle);
  // Appends the control's template items; a null buffer measures.
  virtual void writeTemplate(uint8_t* buffer, uint64_t size, uint64_t* position);
  virtual INT_PTR handleMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
  int32_t onEvent(CallbackList*, int32_t, va_list) override { return 0; }

  int32_t getX() const { return m_x; }
  int32_t getY() const { return m_y; }
  int32_t getWidth() const { return m_cx; }
  int32_t getHeight() const { return m_cy; }
  void setX(int32_t x) { setRect(x, m_y, m_cx, m_cy); }
  void setY(int32_t y) { setRect(m_x, y, m_cx, m_cy); }
  void setWidth(int32_t cx) { setRect(m_x, m_y, cx, m_cy); }
  void setHeight(int32_t cy) { setRect(m_x, m_y, m_cx, cy); }
  void getRect(int32_t* x, int32_t* y, int32_t* cx, int32_t* cy) const;
  void setName(TLabelArg name) { m_name.assign(name); }
  const TLabel& getName() const { return m_name; }
  int32_t getUserData() const { return m_userData; }
  void setUserData(int32_t value) { m_userData = value; }
  ComposedWindow* getOwner() const { return m_owner; }
  void setOwner(ComposedWindow* owner) { m_owner = owner; }
  bool isOwned() const { return m_owned; }
  void setOwned(bool owned) { m_owned = owned; }
  HWND getHwnd() const { return m_window; }
  HWND getDialog() const { return m_dialog; }
  void setFocus();
  void attach(HWND dialog);
  // Flags: 1 create the window, 2 move it to newParent, 4 show it.
  void createWindow(HWND dialog, HWND newParent, uint32_t flags);
  // Any thread: through BaseWindow::sendAsync with the dialog as post target.
  LRESULT sendMessage(UINT message, WPARAM wParam, LPARAM lParam, uint32_t payloadType);
  static UINT controlMessage();
  LRESULT postToParent(uint16_t code, LPARAM lParam, uint32_t payloadType);
  void beginUse() { ++m_inUse; }
  void endUse();
  // Deleted at once, or when the message it is handling has been handled.
  void dispose();
  bool windowMadeByControl() const { return m_created & 1; }

 protected:
  ItemFields itemFields() const;

  uint32_t m_style = style::kChild | style::kTabStop;

 private:
  ComposedWindow* m_owner = nullptr;
  bool m_owned = false;
  bool m_enabled = true;
  bool m_visible = true;
  int32_t m_x = 0, m_y = 0, m_cx = 10, m_cy = 10;
  TLabel m_name;
  TLabel m_text;
  int32_t m_disposeState = 0;
  int32_t m_inUse = 0;
  int32_t m_userData = 0;
  HWND m_dialog = nullptr;
  HWND m_window = nullptr;
  uint32_t m_id = 0;
  uint32_t m_exStyle = 0;
  uint8_t m_created = 0;
};

// The change of a shown value: an equal value only redisplays (when read from
// the window and forced); otherwise the query, which a listener may refuse
// (a value read from the window is then shown as stored again), then store,
// show unless read from the window (or forced), and the notice.
template <class T, class Show>
void changeShownValue(CallbackList& list, T* stored, T v, bool fromWindow, bool force, int32_t query, int32_t notice,
                      Show show) {
  if (v == *stored) {
    if (fromWindow && force) show();
    return;
  }
  if (list.notify(kStopOnRefusal, query, v) & kResultRefused) {
    if (fromWindow) show();
    return;
  }
  *stored = v;
  if (!fromWindow || force) show();
  list.notify(kStopNever, notice);
}

// Puts v into [minimum, maximum]; a value moved forces its redisplay.
template <class T>
void clampForcing(T* v, T minimum, T maximum, bool* force) {
  if (*v < minimum) {
    *v = minimum;
    *force = true;
  } else if (*v > maximum) {
    *v = maximum;
    *force = true;
  }
}

// Sets a control's window text from its text, from any thread.
void showControlText(ControlBase& control);

// The nearest ancestor from the parent up that has a dialog procedure.
HWND findDialogAncestor(HWND window);

}  // namespace QELwin
