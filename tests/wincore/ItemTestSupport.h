// A recording listener and a recording concrete container for the item tests.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/TestSupport.h"
#include "win/ControlItemContainer.h"

namespace itemtest {

using QELwin::CallbackList;
using QELwin::ControlItem;
using QELwin::ControlItemContainer;
using QELwin::ControlParam;

// The ASCII text of a label of either width.
inline std::string textOf(const TLabel& label) {
  // Each unit is narrowed to one char, so only ASCII text survives unchanged.
  std::u16string units = qeltest::unitsOf(label);
  return std::string(units.begin(), units.end());
}

// The text of column 0 serves as the name; a null item logs as "-".
inline std::string nameOf(const ControlItem* item) { return item ? textOf(item->getText(0)) : "-"; }

// Logs every event with its arguments and the answer it gave, e.g. "22 B 1" or "12 X - P".
struct Recorder : QELwin::Callback {
  // The arguments carry no types, so the event number alone decides what is read. The reads must
  // follow the order and types in which the sender passes them: the item first, if there is one,
  // then the extras of that event.
  int32_t onEvent(CallbackList*, int32_t event, va_list args) override {
    std::string line = std::to_string(event);
    ControlItem* item = nullptr;
    // These events have the item as their first argument. For the others nothing may be read here,
    // or the extras below would shift: event 27, for one, starts with its int.
    bool aboutItem = (event >= 12 && event <= 23 && event != 16 && event != 17) || event == 31 || event == 32;
    if (aboutItem) {
      item = va_arg(args, ControlItem*);
      line += " " + nameOf(item);
    }
    if (event == 12 || event == 15) {
      // Each argument is read in its own statement, because the operands of + have no fixed order
      // of evaluation and two reads in one expression could swap.
      ControlItem* a = va_arg(args, ControlItem*);
      ControlItem* b = va_arg(args, ControlItem*);
      line += " " + nameOf(a) + " " + nameOf(b);
    } else if (event == 18) {
      const TLabel* text = va_arg(args, const TLabel*);
      line += " " + textOf(*text) + " " + std::to_string(va_arg(args, int));
    } else if (event == 19 || event == 22 || event == 27 || event == 31) {
      line += " " + std::to_string(va_arg(args, int));
    } else if (event == 20 || event == 21) {
      // Read before the line is built, so that the int is taken ahead of the item pointer that
      // follows it.
      int steps = va_arg(args, int);
      line += " " + std::to_string(steps) + " " + nameOf(va_arg(args, ControlItem*));
    }
    // The hook lets a test choose the answer. It gets a null item for events that carry none, and
    // without a hook the answer is 0.
    int32_t answer = hook ? hook(event, item) : 0;
    if (answer) line += " ->" + std::to_string(answer);
    // Event 0 is left out of the log, yet its hook has run and its answer still goes back to the
    // sender.
    if (event != 0) log.push_back(line);
    return answer;
  }
  // Hands over the log and leaves it empty, so that each check sees just the events since the last
  // take.
  std::vector<std::string> take() { return std::exchange(log, {}); }

  std::vector<std::string> log;
  std::function<int32_t(int32_t, ControlItem*)> hook;
};

// Logs every window-update hook call.
struct RecordingContainer : ControlItemContainer {
  explicit RecordingContainer(bool numbered = false) {
    if (numbered) numberRows();
  }
#ifdef _WIN32
  ControlBase* clone() const override { return nullptr; }
  QELwin::ItemClass itemClass() const override { return QELwin::kStaticClass; }
  const wchar_t* className() const override { return L"STATIC"; }
#endif
  void onItemCheckChanged(ControlItem* item) override { hooks.push_back("check " + nameOf(item)); }
  void onItemHasChildrenChanged(ControlItem* item) override { hooks.push_back("children " + nameOf(item)); }
  // The unnamed flag is not recorded; the digit logged is the new expanded state.
  void onItemExpandedChanged(ControlItem* item, bool, bool expand) override {
    hooks.push_back("expand " + nameOf(item) + (expand ? " 1" : " 0"));
  }
  // Logged before the base class runs, so hooks that the base calls in turn would appear after
  // this line. onItemsReordered does the same, while the other recording hooks don't call the base
  // at all.
  void onItemInserted(ControlItem* item) override {
    hooks.push_back("inserted " + nameOf(item));
    ControlItemContainer::onItemInserted(item);
  }
  void onItemLookChanged(ControlItem* item) override { hooks.push_back("look " + nameOf(item)); }
  void onItemsReordered() override {
    hooks.push_back("reordered");
    ControlItemContainer::onItemsReordered();
  }
  void onItemRemoving(ControlItem* item) override { hooks.push_back("removing " + nameOf(item)); }
  void onItemTextChanged(ControlItem* item, int32_t column) override {
    hooks.push_back("text " + nameOf(item) + " " + std::to_string(column));
  }
  void onItemsClearing() override { hooks.push_back("clearing"); }
  void ensureVisible(ControlItem* item, int32_t) override { hooks.push_back("visible " + nameOf(item)); }
  void onItemSelectionChanged(ControlItem* item, bool reveal) override {
    hooks.push_back("selection " + nameOf(item) + (reveal ? " 1" : " 0"));
  }
  std::vector<std::string> take() { return std::exchange(hooks, {}); }

  // The texts of column 0 in display order, children in brackets.
  std::string order() {
    std::string out;
    // Steps through the items one at a time and writes one ">" for each ancestor. A root A with
    // child B, followed by a root C, gives "A,>B,C".
    for (ControlItem* at = getFirst(nullptr); at; at = at->next(nullptr, 1)) {
      if (!out.empty()) out += ",";
      for (ControlItem* p = at->getParent(nullptr); p; p = p->getParent(nullptr)) out += ">";
      out += nameOf(at);
    }
    return out;
  }
  std::string selected() {
    std::string out;
    // The names are joined without a separator, so A and C selected give "AC"; with nothing
    // selected the string is empty.
    for (ControlItem* at = findItem(ControlItem::kSelected, "", 0); at; at = at->nextMatchingFlags(ControlItem::kSelected, 1))
      out += nameOf(at);
    return out;
  }

  std::vector<std::string> hooks;
};

// User data ordered by a number; Other is of another class.
struct Number : ControlParam {
  explicit Number(int v) : value(v) {}
  ControlParam* clone() const override { return QEL_NEW Number(value); }
  // Answers 1 against null and 2 against another class, which keeps "not comparable" apart from
  // the ordering results -1, 0 and 1. A 3 against a 5 gives -1.
  int32_t compare(const ControlParam* other) const override {
    if (!other) return 1;
    auto* number = dynamic_cast<const Number*>(other);
    if (!number) return 2;
    return value < number->value ? -1 : value > number->value;
  }
  int value;
};

// Has no value to order by: two of them compare as 0, and one against a Number gives 2.
struct Other : ControlParam {
  ControlParam* clone() const override { return QEL_NEW Other; }
  int32_t compare(const ControlParam* other) const override {
    if (!other) return 1;
    return dynamic_cast<const Other*>(other) ? 0 : 2;
  }
};

}  // namespace itemtest
