/*
 * Delivers numbered events to registered listeners and keeps the registration on both sides: the
 * list holds an entry with an event mask, the listener holds the lists it is in. Whichever is
 * destroyed first removes itself from the other, so neither keeps a dangling pointer. notifyV
 * walks the entries by index while listeners may change them: removals during a walk leave holes
 * that compact clears, and a flag on the walk's stack reports the destruction of the list.
 */
#include "win/CallbackList.h"

#include <algorithm>

namespace QELwin {
namespace {

// One bit per event number, so 40 events fill the low 40 bits.
constexpr uint64_t kAllEvents = (uint64_t(1) << kEventCount) - 1;

// The mask of a -1-terminated list that starts with first; 0 when the list
// is empty. Numbers outside 0 to 39 are ignored.
uint64_t maskOf(int32_t first, va_list rest) {
  uint64_t mask = 0;
  for (int32_t e = first; e != kEndOfEvents; e = va_arg(rest, int32_t)) {
    // Events 1 and 5 give the mask 0x22, that is bits 1 and 5.
    if (e >= 0 && e < kEventCount) mask |= uint64_t(1) << e;
  }
  return mask;
}

}  // namespace

Callback::~Callback() {
  // Each list takes itself out of m_lists as it forgets this listener.
  while (!m_lists.empty()) m_lists.back()->forget(this);
}

CallbackList::~CallbackList() {
  notify(kStopNever, kEventListDestroyed);
  // Tells a delivery still running on this list that its members are gone.
  if (m_destroyed) *m_destroyed = true;
  for (Entry& entry : m_entries) {
    if (!entry.listener) continue;
    auto& lists = entry.listener->m_lists;
    lists.erase(std::find(lists.begin(), lists.end(), this));
  }
}

int32_t CallbackList::notify(uint32_t stopMask, int32_t event, ...) {
  va_list args;
  va_start(args, event);
  const int32_t result = notifyV(stopMask, event, args);
  va_end(args);
  return result;
}

int32_t CallbackList::notifyV(uint32_t stopMask, int32_t event, va_list args) {
  if (m_suspended > 0 || !wantsEvent(event)) return 0;
  const uint64_t bit = uint64_t(1) << event;
  bool destroyed = false;
  // Deliveries nest, each with its own flag. The inner one passes destruction outwards, as the
  // destructor sets only the innermost flag.
  bool* const outer = m_destroyed;
  m_destroyed = &destroyed;
  ++m_delivering;
  int32_t result = 0;
  int32_t restarts = 0;
  // Size and entry are read afresh on each turn, because a listener may add entries and make the
  // vector move. One added during the walk is reached too.
  for (size_t i = 0; i < m_entries.size(); ++i) {
    Callback* listener = m_entries[i].listener;
    if (!listener || !(m_entries[i].mask & bit)) continue;
    va_list own;
    // Reading arguments uses up a va_list, so each listener needs a fresh copy.
    va_copy(own, args);
    // Bits outside the stop mask are discarded: with kStopNever no answer can stop or restart the
    // walk.
    const int32_t r = listener->onEvent(this, event, own) & int32_t(stopMask);
    va_end(own);
    // Only locals may be used from here on; even restoring m_destroyed would write to freed
    // memory.
    if (destroyed) {
      if (outer) *outer = true;
      return result;
    }
    if (r == kResultRefused) {
      result |= kResultRefused;
      break;
    }
    if (r == kResultRestarted && restarts < kMaxRestarts) {
      ++restarts;
      result |= kResultRestarted;
      // The loop's increment wraps this to 0, so the walk starts over with the first entry.
      i = size_t(-1);
    }
  }
  m_destroyed = outer;
  if (--m_delivering == 0) compact();
  return result;
}

bool CallbackList::isListener(const Callback* listener) const {
  return listener && std::any_of(m_entries.begin(), m_entries.end(),
                                 [&](const Entry& e) { return e.listener == listener; });
}

bool CallbackList::wantsEvent(int32_t event) const {
  if (event < 0 || event >= kEventCount) return false;
  const uint64_t bit = uint64_t(1) << event;
  return std::any_of(m_entries.begin(), m_entries.end(),
                     [&](const Entry& e) { return e.listener && (e.mask & bit); });
}

int32_t CallbackList::listenerCount() const {
  return int32_t(std::count_if(m_entries.begin(), m_entries.end(), [](const Entry& e) { return e.listener; }));
}

void CallbackList::setListener(Callback* listener, bool add, int32_t firstEvent, ...) {
  va_list rest;
  va_start(rest, firstEvent);
  const uint64_t mask = maskOf(firstEvent, rest);
  va_end(rest);
  changeListener(listener, add, mask);
  listenersChanged();
}

void CallbackList::setListenerV(Callback* listener, bool add, va_list events) {
  va_list rest;
  // The caller's list stays unread, since the events are taken from a copy.
  va_copy(rest, events);
  const int32_t first = va_arg(rest, int32_t);
  const uint64_t mask = maskOf(first, rest);
  va_end(rest);
  changeListener(listener, add, mask);
  listenersChanged();
}

void CallbackList::changeListener(Callback* listener, bool add, uint64_t events) {
  if (!listener) {
    if (add) return;
    for (size_t i = 0; i < m_entries.size(); ++i) {
      if (m_entries[i].listener) changeListener(m_entries[i].listener, false, events);
    }
    return;
  }
  auto it = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.listener == listener; });
  if (it == m_entries.end()) {
    if (!add) return;
    // Both sides grow before either is changed, so a failed allocation leaves them consistent.
    listener->m_lists.reserve(listener->m_lists.size() + 1);
    m_entries.push_back(Entry{listener, 0});
    listener->m_lists.push_back(this);
    it = m_entries.end() - 1;
  }
  if (add) {
    it->mask |= events ? events : kAllEvents;
    return;
  }
  // A listener for events 1 and 5 (0x22) that drops 5 keeps 0x02; dropping 1 as well leaves 0 and
  // removes its entry.
  it->mask &= ~events;
  if (!events || !it->mask) removeEntry(size_t(it - m_entries.begin()));
}

void CallbackList::removeEntry(size_t index) {
  Callback* listener = m_entries[index].listener;
  auto& lists = listener->m_lists;
  lists.erase(std::find(lists.begin(), lists.end(), this));
  // A running walk indexes the entries: leave a hole until it ends.
  if (m_delivering > 0) {
    m_entries[index].listener = nullptr;
  } else {
    m_entries.erase(m_entries.begin() + std::ptrdiff_t(index));
  }
}

void CallbackList::compact() {
  std::erase_if(m_entries, [](const Entry& e) { return !e.listener; });
}

// Unlike setListener, this does not call listenersChanged.
void CallbackList::forget(Callback* listener) {
  auto it = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.listener == listener; });
  if (it != m_entries.end()) removeEntry(size_t(it - m_entries.begin()));
}

}  // namespace QELwin
