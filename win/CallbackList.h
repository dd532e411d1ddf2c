// Numbered events with refusable queries: every observable object of the
// window toolkit is a CallbackList, every observer a Callback. A list and its
// listeners live on one thread (the thread of the window they belong to) and
// take no lock. Delivery is re-entrant: a listener may send further events,
// add or remove listeners, or destroy the list during its call.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "base/Allocation.h"

namespace QELwin {

// The one table of event numbers of the toolkit. Queries go out with stop
// mask kStopOnRefusal; a listener refuses by returning a value with bit 0.
enum Event : int32_t {
  kEventListDestroyed = 0,
  kEventClicked = 1,
  kEventRightClicked = 2,
  kEventArrowStep = 3,          // double step in the owner's units
  kEventUnitsChanged = 4,
  kEventIntegerQuery = 5,       // int new value
  kEventIntegerChanged = 6,
  kEventRealQuery = 7,          // double new value
  kEventRealChanged = 8,
  kEventTextQuery = 9,          // TLabel* new value
  kEventTyping = 10,            // TLabel* what the field shows
  kEventTextChanged = 11,
  kEventItemInsertQuery = 12,
  kEventItemInserted = 13,
  kEventItemRemoveQuery = 14,
  kEventItemRemoved = 15,
  kEventClearQuery = 16,
  kEventCleared = 17,
  kEventItemTextQuery = 18,
  kEventItemTextChanged = 19,   // sent with kStopOnRestart
  kEventItemMoveQuery = 20,
  kEventItemMoved = 21,
  kEventItemSelectQuery = 22,
  kEventItemSelected = 23,
  kEventEditBeginQuery = 24,
  kEventEditEnded = 25,
  kEventFocusGained = 26,
  kEventFocusLost = 27,         // int: 1 Enter, -1 Escape, 0 otherwise
  kEventListClosed = 28,
  kEventRowClicked = 29,
  kEventRightClick = 30,
  kEventItemCheckQuery = 31,
  kEventItemChecked = 32,
  kEventItemDropped = 33,
  kEventListChosen = 34,
  kEventWindowDestroyed = 35,
  kEventWindowScrolled = 36,
};

inline constexpr int32_t kEventCount = 40;
inline constexpr int32_t kEndOfEvents = -1;
inline constexpr uint32_t kStopNever = 0;
inline constexpr uint32_t kStopOnRefusal = 1;
inline constexpr uint32_t kStopOnRestart = 2;
inline constexpr int32_t kResultRefused = 1;
inline constexpr int32_t kResultRestarted = 2;
// A listener that keeps asking for a restart cannot hold the sender forever.
inline constexpr int32_t kMaxRestarts = 16;

class CallbackList;

// Any object may listen; it is allocated by whoever owns it.
class Callback {
 public:
  Callback() = default;
  // A copy listens to nothing: registrations belong to the object.
  Callback(const Callback&) {}
  Callback& operator=(const Callback&) { return *this; }
  // Leaves every list this listener is registered with.
  virtual ~Callback();
  // args is this listener's own copy of the event's arguments.
  virtual int32_t onEvent(CallbackList* list, int32_t event, va_list args) = 0;

 private:
  friend class CallbackList;
  QELbase::Vector<CallbackList*> m_lists;
};

class CallbackList : public QELbase::Allocated {
 public:
  CallbackList() = default;
  // A copy has no listeners.
  CallbackList(const CallbackList&) {}
  CallbackList& operator=(const CallbackList&) { return *this; }
  // Sends event 0 while the listeners are still registered, then removes them.
  virtual ~CallbackList();

  // Bit 0 of the result: a listener stopped the delivery; bit 1: a restart happened.
  virtual int32_t notifyV(uint32_t stopMask, int32_t event, va_list args);
  virtual int32_t notify(uint32_t stopMask, int32_t event, ...);
  virtual bool isListener(const Callback* listener) const;
  virtual bool wantsEvent(int32_t event) const;
  // Events end with kEndOfEvents; none listed means all of them. Adding
  // widens the listener's mask; removing narrows it and drops the listener
  // once nothing is left (or at once when none are listed). A null listener
  // with add false applies the removal to every listener.
  virtual void setListener(Callback* listener, bool add, int32_t firstEvent, ...);
  virtual void setListenerV(Callback* listener, bool add, va_list events);

  // After every change of the listeners by either form of setListener.
  virtual void listenersChanged() {}

  // While suspended (nested), nothing is delivered.
  void suspend(bool on) { m_suspended += on ? 1 : (m_suspended > 0 ? -1 : 0); }
  int32_t listenerCount() const;

 private:
  friend class Callback;
  struct Entry {
    Callback* listener;
    uint64_t mask;
  };

  void changeListener(Callback* listener, bool add, uint64_t events);
  void removeEntry(size_t index);
  void compact();
  // Called by a listener's destructor.
  void forget(Callback* listener);

  QELbase::Vector<Entry> m_entries;
  int32_t m_suspended = 0;
  // Deliveries now running on this list; removals leave holes until the last ends.
  int32_t m_delivering = 0;
  bool* m_destroyed = nullptr;
};

}  // namespace QELwin
