/*
 * Registers logging listeners on a list, sends numbered events through notify, then compares the
 * shared log or the returned answer with what is expected. A Recorder writes its line first and
 * runs its hook afterwards, so the log shows the delivery order even when a hook edits or destroys
 * the list in the middle of a walk. Event numbers passed to the list end with -1, and a -1 with
 * nothing before it stands for all events.
 */
#include "win/CallbackList.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using QELwin::Callback;
using QELwin::CallbackList;

// A listener that logs "name:event[:int argument]" and answers through a hook.
struct Recorder : Callback {
  Recorder(std::string n, std::vector<std::string>* l) : name(std::move(n)), log(l) {}
  // The line is pushed before the hook runs, because a hook may delete this listener or the list.
  int32_t onEvent(CallbackList* list, int32_t event, va_list args) override {
    std::string line = name + ":" + std::to_string(event);
    // Reading an argument that was not passed is undefined, so withInt stays false unless the
    // sender supplies an int after the event number.
    if (withInt) line += ":" + std::to_string(va_arg(args, int));
    log->push_back(line);
    return hook ? hook(list, event) : answer;
  }
  std::string name;
  std::vector<std::string>* log;
  bool withInt = false;
  int32_t answer = 0;
  // While set, it decides the answer and the answer field is ignored; reset it to nullptr to use
  // the field again.
  std::function<int32_t(CallbackList*, int32_t)> hook;
};

TEST(CallbackListTest, ListenerWithoutEventsHearsEverythingIncludingTheDestruction) {
  std::vector<std::string> log;
  Recorder a("a", &log);
  auto* list = new CallbackList;
  list->setListener(&a, true, -1);
  list->notify(0, 39);
  list->notify(0, 7);
  // Destroying the list sends event 0 to a, which is why the log ends with a:0 and why a has to
  // outlive the list.
  delete list;
  EXPECT_EQ(log, (std::vector<std::string>{"a:39", "a:7", "a:0"}));
}

TEST(CallbackListTest, MasksGrowAndShrinkAndTheLastEventRemovesTheListener) {
  std::vector<std::string> log;
  Recorder a("a", &log);
  CallbackList list;
  list.setListener(&a, true, 5, -1);
  list.setListener(&a, true, 6, -1);
  EXPECT_TRUE(list.wantsEvent(5));
  EXPECT_TRUE(list.wantsEvent(6));
  // The mask goes from {5, 6} to {6}, so a stays registered; taking 6 away as well empties the
  // mask and drops a.
  list.setListener(&a, false, 5, -1);
  EXPECT_TRUE(list.isListener(&a));
  EXPECT_FALSE(list.wantsEvent(5));
  list.setListener(&a, false, 6, -1);
  EXPECT_FALSE(list.isListener(&a));
  EXPECT_EQ(list.listenerCount(), 0);
}

// Hands the events on as an argument list, as a forwarding sender does.
void listenVia(CallbackList& list, Callback* listener, int add, ...) {
  // add is an int and not a bool because va_start needs a last named parameter whose type default
  // promotion leaves unchanged.
  va_list events;
  va_start(events, add);
  list.setListenerV(listener, add != 0, events);
  va_end(events);
}

TEST(CallbackListTest, ArgumentListFormTakesTheSameEvents) {
  std::vector<std::string> log;
  Recorder a("a", &log);
  CallbackList list;
  listenVia(list, &a, 1, 5, 7, -1);
  EXPECT_TRUE(list.wantsEvent(5));
  EXPECT_TRUE(list.wantsEvent(7));
  EXPECT_FALSE(list.wantsEvent(6));
  listenVia(list, &a, 0, 5, 7, -1);
  EXPECT_FALSE(list.isListener(&a));
  // Once a is gone, adding it with no event numbers subscribes it to everything, so 39 is wanted
  // although it was not named.
  listenVia(list, &a, 1, -1);
  EXPECT_TRUE(list.wantsEvent(39));
}

TEST(CallbackListTest, NullListenerRemovesTheEventsFromEveryone) {
  std::vector<std::string> log;
  Recorder a("a", &log), b("b", &log);
  CallbackList list;
  list.setListener(&a, true, 5, 6, -1);
  list.setListener(&b, true, 5, -1);
  list.setListener(nullptr, true, 9, -1);  // does nothing
  // Without a listener the removal applies to all of them: a keeps 6 from {5, 6}, while b had just
  // 5 and drops out.
  list.setListener(nullptr, false, 5, -1);
  EXPECT_TRUE(list.isListener(&a));
  EXPECT_FALSE(list.isListener(&b));
  list.setListener(nullptr, false, -1);
  EXPECT_EQ(list.listenerCount(), 0);
}

TEST(CallbackListTest, StopMasksDecideWhatAnAnswerDoes) {
  struct Case {
    // Answer bits count where the mask has them too: with mask 1 an answer of 1 ends the walk and
    // is returned, while an answer of 2 is dropped and the result is 0.
    uint32_t stopMask;
    int32_t secondAnswer;
    int32_t result;
    size_t heard;
  };
  const Case cases[] = {
      {1, 1, 1, 2},  // refused by the second: the third hears nothing
      {0, 1, 0, 3},  // notifications ignore answers
      {3, 3, 0, 3},  // 3 neither stops nor restarts
      {1, 2, 0, 3},  // a restart bit outside the mask
  };
  for (const Case& c : cases) {
    std::vector<std::string> log;
    Recorder a("a", &log), b("b", &log), d("c", &log);
    b.answer = c.secondAnswer;
    CallbackList list;
    for (Recorder* r : {&a, &b, &d}) list.setListener(r, true, 5, -1);
    EXPECT_EQ(list.notify(c.stopMask, 5), c.result) << c.stopMask << " " << c.secondAnswer;
    EXPECT_EQ(log.size(), c.heard) << c.stopMask << " " << c.secondAnswer;
  }
}

TEST(CallbackListTest, RestartWalksAgainFromTheFirstAndIsBounded) {
  std::vector<std::string> log;
  Recorder a("a", &log), b("b", &log);
  int asked = 0;
  // The first 2 lies inside the mask and sends the walk back to a; on the second pass b answers 0
  // and the walk ends, yet notify still returns 2.
  b.hook = [&](CallbackList*, int32_t) { return asked++ == 0 ? 2 : 0; };
  CallbackList list;
  list.setListener(&a, true, 19, -1);
  list.setListener(&b, true, 19, -1);
  EXPECT_EQ(list.notify(2, 19), 2);
  EXPECT_EQ(log, (std::vector<std::string>{"a:19", "b:19", "a:19", "b:19"}));

  // One that always asks again ends after the bound.
  log.clear();
  b.hook = nullptr;
  b.answer = 2;
  EXPECT_EQ(list.notify(2, 19), 2);
  // One ordinary walk plus kMaxRestarts repeated ones, with two log lines per walk.
  EXPECT_EQ(log.size(), size_t(2 * (QELwin::kMaxRestarts + 1)));
}

TEST(CallbackListTest, EveryListenerReadsTheArgumentsFromTheStart) {
  std::vector<std::string> log;
  Recorder a("a", &log), b("b", &log);
  a.withInt = b.withInt = true;
  CallbackList list;
  list.setListener(&a, true, 5, -1);
  list.setListener(&b, true, 5, -1);
  // Reading the 42 in a must not use it up for b, so both need an argument list that starts at the
  // beginning.
  list.notify(1, 5, 42);
  EXPECT_EQ(log, (std::vector<std::string>{"a:5:42", "b:5:42"}));
}

TEST(CallbackListTest, ListenersChangedDuringADeliveryKeepTheWalkSound) {
  std::vector<std::string> log;
  Recorder a("a", &log), b("b", &log), c("c", &log), late("late", &log);
  CallbackList list;
  a.hook = [&](CallbackList* l, int32_t e) {
    // The test for 5 keeps the hook from editing the list during event 0, which a still hears when
    // the list is destroyed at the end of the test.
    if (e == 5) {
      l->setListener(&b, false, -1);   // removes the next one
      l->setListener(&late, true, -1);  // appended: hears this event too
    }
    return 0;
  };
  for (Recorder* r : {&a, &b, &c}) list.setListener(r, true, -1);
  list.notify(0, 5);
  EXPECT_EQ(log, (std::vector<std::string>{"a:5", "c:5", "late:5"}));
  // Three were registered, b left and late joined, so the count is three again.
  EXPECT_EQ(list.listenerCount(), 3);
}

TEST(CallbackListTest, AListenerDestroyedInItsCallLeavesTheList) {
  std::vector<std::string> log;
  auto* a = new Recorder("a", &log);
  Recorder b("b", &log);
  a->hook = [&](CallbackList*, int32_t) {
    delete a;
    return 0;
  };
  CallbackList list;
  list.setListener(a, true, -1);
  list.setListener(&b, true, -1);
  // The walk has to find its next listener without touching a, which no longer exists when its
  // call returns.
  list.notify(0, 3);
  EXPECT_EQ(log, (std::vector<std::string>{"a:3", "b:3"}));
  EXPECT_FALSE(list.isListener(a));
  EXPECT_EQ(list.listenerCount(), 1);
}

TEST(CallbackListTest, ListDestroyedDuringADeliveryStopsEveryRunningWalk) {
  std::vector<std::string> log;
  Recorder a("a", &log), b("b", &log), c("c", &log);
  auto* list = new CallbackList;
  // a sends event 6 from inside event 5; b destroys the list inside event 6.
  a.hook = [&](CallbackList* l, int32_t e) {
    // Two walks are running when b deletes the list: the one for 6 ends before c, and the outer
    // one for 5 ends before it reaches b.
    if (e == 5) l->notify(0, 6);
    return 0;
  };
  b.hook = [&](CallbackList*, int32_t e) {
    if (e == 6) delete list;
    return 0;
  };
  for (Recorder* r : {&a, &b, &c}) list->setListener(r, true, 5, 6, -1);
  list->notify(0, 5);
  // Event 0 is not in the masks; c hears nothing after the destruction.
  EXPECT_EQ(log, (std::vector<std::string>{"a:5", "a:6", "b:6"}));
}

TEST(CallbackListTest, ListenerLeavingRemovesItFromEveryList) {
  std::vector<std::string> log;
  CallbackList one, two;
  {
    Recorder a("a", &log);
    one.setListener(&a, true, -1);
    two.setListener(&a, true, 4, -1);
  }
  // Leaving the block destroyed a, which took itself off both lists, whether it heard all events
  // or just event 4.
  EXPECT_EQ(one.listenerCount(), 0);
  EXPECT_EQ(two.listenerCount(), 0);
  EXPECT_FALSE(two.wantsEvent(4));
}

TEST(CallbackListTest, SuspendedListDeliversNothing) {
  std::vector<std::string> log;
  Recorder a("a", &log);
  CallbackList list;
  list.setListener(&a, true, -1);
  list.suspend(true);
  list.notify(0, 1);
  list.suspend(false);
  // Event 1 was dropped and not queued, so resuming delivers nothing late and the log holds 2
  // alone.
  list.notify(0, 2);
  EXPECT_EQ(log, (std::vector<std::string>{"a:2"}));
}

}  // namespace
