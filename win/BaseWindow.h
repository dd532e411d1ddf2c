// The base of every window of the toolkit: one object owns at most one
// dialog window, made from a template that the subclass supplies (a dialog
// resource of the library module or bytes built in memory) in one of four
// modes. Every message of the window reaches the object through the one
// shared dialog procedure. All window work runs on the window's own thread;
// other threads reach it only through sendAsync and close.
#pragma once

#include <windows.h>

#include <cstdint>

#include "base/TLabel.h"
#include "win/DialogTemplate.h"
#include "win/OutstandingMessages.h"
#include "win/WindowGeometry.h"

namespace QELwin {

class BaseWindow : public QELbase::Allocated {
 public:
  class ScrollData : public QELbase::Allocated {
   public:
    virtual ~ScrollData() = default;
    bool horizontal = false;
    bool vertical = false;
    int32_t contentWidth = 0;
    int32_t contentHeight = 0;
    int32_t wheelRemainder = 0;
  };

  // An object sent to a window from another thread; the receiver gets a clone.
  class CallbackObj : public QELbase::Allocated {
   public:
    virtual ~CallbackObj() = default;
    virtual CallbackObj* clone() const = 0;
  };

  // What the lParam of a cross-thread message points to.
  enum PayloadType : uint32_t {
    kPayloadValue = 1,
    kPayloadText = 2,
    kPayloadListItem = 3,    // LVITEMW
    kPayloadListColumn = 4,  // LVCOLUMNW
    kPayloadTreeInsert = 5,  // TVINSERTSTRUCTW
    kPayloadTreeItem = 6,    // TVITEMW
    kPayloadTabItem = 7,     // TCITEMW
    kPayloadObject = 8,      // CallbackObj
  };

  // A message on its way to another thread's window, with its own copy of
  // the payload; the copy is freed with the message.
  class AsyncMsg : public PendingMessage {
   public:
    // postTarget is the dialog whose queue carries the message.
    AsyncMsg(HWND postTarget, HWND window, uint32_t controlId, UINT message, WPARAM wParam, LPARAM lParam,
             uint32_t payloadType);
    ~AsyncMsg() override;
    static bool knownPayload(uint32_t payloadType) { return payloadType >= 1 && payloadType <= 8; }
    // Replaces lParam by a private copy of what it points to.
    void copyPayload();
    // A close request releases its waiter when it is deleted, carried out or not.
    void setWaiter(HANDLE semaphore) { m_waiter = semaphore; }
    bool isCloseRequest() const { return m_waiter != nullptr; }

    HWND window;
    uint32_t controlId;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    uint32_t payloadType;

   private:
    bool m_copied = false;
    HANDLE m_waiter = nullptr;
  };

  BaseWindow();
  BaseWindow(const BaseWindow&) = delete;
  BaseWindow& operator=(const BaseWindow&) = delete;
  // Unbinds and ends a window that still exists: EndDialog for a modal one,
  // DestroyWindow otherwise.
  virtual ~BaseWindow();

  virtual int32_t getHeight();
  virtual void hide();
  virtual void placeBetween(int32_t areaId, int32_t aboveId, int32_t topMargin, int32_t belowId, int32_t bottomMargin,
                            int32_t leftId, int32_t leftMargin, int32_t rightId, int32_t rightMargin);
  virtual void scrollTo(bool vertical, int32_t position);
  // The text is formatted; id 0 is the window itself.
  virtual void setItemText(int32_t id, TLabelArg format, ...);
  virtual void setClientSize(int32_t cx, int32_t cy);
  // kKeepCoordinate for x or y and 0 for cx or cy keep the window's own.
  virtual void setPosition(int32_t x, int32_t y, int32_t cx, int32_t cy, HWND insertAfter);
  virtual void show(int32_t command);
  virtual int32_t getWidth();
  // 0 when the window exists already, -1 without a template; the modal
  // result in mode 3.
  virtual INT_PTR create(HWND parent, HWND host, int32_t mode);
  // From any thread; another thread waits until the window's thread closed it.
  virtual void close(INT_PTR result);
  // Either a resource id of the library module (bytes left empty) or the
  // template bytes, which create releases after creation.
  virtual void getTemplate(int32_t* resourceId, TemplateBytes* bytes) = 0;
  virtual void adjustStyle(int32_t mode, uint32_t* style);
  virtual void adjustExStyle(int32_t mode, uint32_t* exStyle);
  virtual INT_PTR handleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) = 0;

  INT_PTR runModal(HWND parent, HWND host) { return create(parent, host, kModeModal); }
  void createChild(HWND parent, bool show, HWND host);
  void createModeless(HWND parent, bool show, HWND host);
  void createModelessDisablingOwner(HWND parent, bool show, HWND host);

  HWND getHwnd() const { return m_window; }
  HWND getHost() const { return m_host; }
  int32_t getMode() const { return m_mode; }
  DWORD getThreadId() const { return m_threadId; }
  void setDeleteOnDestroy(bool on) { setFlag(kDeleteOnDestroy, on); }
  void setResizable(bool on) { setFlag(kResizable, on); }
  bool isResizable() const { return m_flags & kResizable; }

  void setScrollBars(bool horizontal, bool vertical);
  bool hasScrollBar(bool vertical) const;
  int32_t getContentSize(bool vertical) const;
  void setContentSize(bool vertical, int32_t size);
  int32_t getScrollPos(bool vertical) const;
  void updateScrollBars();
  void setContentFromWindow(HWND window, bool fitWidth, bool fitHeight);
  int32_t getClientWidth() const;
  int32_t getClientHeight() const;

  static void attach(HWND hwnd, BaseWindow* object);
  static INT_PTR CALLBACK dialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

  static UINT registerModelessMessage();
  static UINT beginKeyboardControlMessage();
  static UINT endKeyboardControlMessage();
  static UINT asyncMessage();

  // On the window's own thread a plain SendMessageW and its result. From any
  // other thread the message and a copy of its payload are posted to
  // postTarget (a dialog of this toolkit; null: the window itself) and the
  // result is whether the post succeeded; the caller may free its payload
  // at once. An unknown payload type is refused (0) and logged.
  static LRESULT sendAsync(HWND window, UINT message, WPARAM wParam, LPARAM lParam, uint32_t payloadType,
                           HWND postTarget, uint32_t controlId);
  // Deletes every cross-thread message still outstanding for the window.
  static void drainAsyncMessages(HWND window);

 protected:
  // For a subclass's destructor: ends the window while the subclass's
  // members still exist (a modeless window hears its WM_DESTROY), without
  // deleting the object again.
  void endWindow();

 private:
  static constexpr uint32_t kDeleteOnDestroy = 1;
  static constexpr uint32_t kResizable = 2;

  void setFlag(uint32_t bit, bool on) { m_flags = on ? m_flags | bit : m_flags & ~bit; }
  void closeOnOwnThread(INT_PTR result);
  void closeFromOtherThread(INT_PTR result);
  void handleScroll(UINT message, WPARAM wParam);
  bool handleWheel(WPARAM wParam);
  static INT_PTR dispatch(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  static void carryOut(HWND hwnd, BaseWindow* object, LPARAM ticket);
  static void destroyed(HWND hwnd, BaseWindow* object);
  // Posts the message; on failure it is deleted. Returns the post's result.
  static BOOL post(HWND target, AsyncMsg* message, uint64_t* ticket);

  HWND m_window = nullptr;
  HWND m_host = nullptr;
  int32_t m_mode = kModeNone;
  uint32_t m_flags = kResizable;
  DWORD m_threadId = 0;
  ScrollData* m_scroll = nullptr;
};

// Free helpers of the toolkit.
bool fitWindowToMonitor(HWND window, RECT* rect, bool nearest, int32_t x, int32_t y);
void getWindowRectInParent(HWND window, RECT* rect);
HWND findPopupAncestor(HWND window, bool includeSelf);
void showKeyboardCues(HWND window);
inline Rect toRect(const RECT& r) { return Rect{r.left, r.top, r.right, r.bottom}; }
inline RECT toRECT(const Rect& r) { return RECT{r.left, r.top, r.right, r.bottom}; }

}  // namespace QELwin
