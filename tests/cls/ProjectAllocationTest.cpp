// The project table's and projects' slots with the first, second, ...
// allocation failing in turn: each gives its success value with the whole
// change, or its failure value with nothing changed, and nothing leaks.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/IdString.h"
#include "cls/ContentLibrary.h"
#include "cls/ContentSelection.h"
#include "cls/ProjectList.h"
#include "tests/TestSupport.h"

namespace {

// A table whose project 2 holds Seats/Chair (0x01), Seats/Stool (0x02) and
// an empty category Lights; project 3 is empty.
struct Tables {
  // Declared first because both tables are built on it. The tests work on projects alone, so it
  // gets no API object.
  ContentLibrary library{nullptr};
  ProjectList table{library};
  // The target for copying into an existing table. It is part of state(), so a copy that stops
  // halfway shows up.
  ProjectList other{library};
  QELbase::IdString chair{"\x01", 1};
  QELbase::IdString stool{"\x02", 1};
  QELbase::IdString lamp{"\x03", 1};

  // Runs before a failing allocation is set, so each round starts from the same complete contents.
  Tables() {
    QELcls::Project* mine = table.createProject(1, QELcls::kProjectNew, 0, nullptr);
    const QELapi::TextRef seats("Seats"), lights("Lights"), chairName("Chair"), stoolName("Stool");
    mine->add(&chair, &seats, &chairName);
    mine->add(&stool, &seats, &stoolName);
    mine->add(nullptr, &lights, nullptr);
    table.createProject(1, QELcls::kProjectNew, 0, nullptr);
  }
  // Looks the project up on each call. Index 1 is there from the start, so the first created
  // project is 2 and the second is 3.
  QELcls::Project& mine() { return *table.projectAt(2); }

  // Everything the tables hold, as bytes and indices.
  std::string state() const {
    // Joins the stored form of both tables with a mark for each index from 0 to 7, "+" where there
    // is an entry and "-" where there is none. Two states can then be compared as plain strings.
    std::string out;
    for (const ProjectList* list : {&table, &other}) {
      const QELbase::Vector<uint8_t> bytes = ProjectFile::write(list->stored());
      out.append(bytes.begin(), bytes.end());
      // The cast is needed because entryAt isn't const; the lookup is used only to see whether it
      // gives null.
      for (int32_t i = 0; i < 8; ++i) out += const_cast<ProjectList*>(list)->entryAt(i) ? "+" : "-";
    }
    return out;
  }
};

// Gives true for success; the result's own objects are freed here.
using Call = std::function<bool(Tables&)>;

struct Slot {
  const char* name;
  Call call;
};

const QELapi::TextRef kSeats("Seats"), kLights("Lights"), kChairName("Chair"), kNew("Renamed");

// The key that a selection table narrowed by project 2 gives for Seats/Chair.
bool withChairKey(Tables& t, const std::function<bool(const QELcls::ContentKey*)>& use,
                  qeltest::AllocationHooks& hooks, int64_t nth) {
  // The selection table is built and narrowed before the failure is set, so only allocations made
  // inside the edit itself are counted.
  ContentSelection selection(t.library);
  t.mine().filter(&selection);
  QELcls::ContentKey** keys = nullptr;
  QELapi::TString** names = nullptr;
  // The narrowed table holds the chair and the stool under Seats, so two keys come back and the
  // first is the chair's.
  const int32_t count = selection.getContents(&kSeats, false, &keys, &names);
  if (count != 2) ADD_FAILURE() << "the narrowed table";
  hooks.failAt(nth);
  const bool result = use(keys[0]);
  // Zero switches the failure off again, before the keys and names are freed and the caller reads
  // the state.
  hooks.failAt(0);
  for (int32_t i = 0; i < count; ++i) {
    QELbase::destroy(keys[i]);
    QELbase::destroy(names[i]);
  }
  QELbase::release(keys);
  QELbase::release(names);
  return result;
}

// Each slot first runs undisturbed to record the state it should lead to. It then runs on fresh
// tables with allocation 1 failing, then 2, and so on until it succeeds. For a call that makes
// three allocations and needs them all, rounds 1 to 3 must leave the old state and round 4 must
// reach the recorded one.
TEST(ProjectAllocation, EverySlotChangesAllOrNothing) {
  qeltest::AllocationHooks hooks;
  const Slot slots[] = {
      {"createProject new", [](Tables& t) { return t.table.createProject(1, 0, 0, nullptr) != nullptr; }},
      {"createProject copy", [](Tables& t) { return t.table.createProject(1, 1, 2, nullptr) != nullptr; }},
      {"copyInto a target", [](Tables& t) { return t.table.copyInto(&t.other) != nullptr; }},
      {"copyInto a new table",
       [](Tables& t) {
         // The new table belongs to the caller, so it is destroyed here and only the success is
         // passed on.
         QELcls::ProjectTable* made = t.table.copyInto(nullptr);
         QELbase::destroy(made);
         return made != nullptr;
       }},
      {"getEntries",
       [](Tables& t) {
         int32_t* indices = nullptr;
         QELapi::TString** names = nullptr;
         const int32_t count = t.table.getEntries(&indices, &names);
         for (int32_t i = 0; i < count; ++i) QELbase::destroy(names[i]);
         QELbase::release(names);
         QELbase::release(indices);
         // Project 1, which is there from the start, and the two created ones.
         return count == 3;
       }},
      {"renameProject", [](Tables& t) { return t.table.renameProject(3, &kNew, 1); }},
      {"deleteProject", [](Tables& t) { return t.table.deleteProject(3); }},
      {"add content",
       [](Tables& t) { return t.mine().add(&t.lamp, &kLights, &kNew); }},
      {"add a category", [](Tables& t) { return t.mine().add(nullptr, &kNew, nullptr); }},
      {"add into a new category", [](Tables& t) { return t.mine().add(&t.chair, &kNew, &kChairName); }},
      {"removeCategory", [](Tables& t) { return t.mine().removeCategory(&kSeats); }},
      {"renameCategory", [](Tables& t) { return t.mine().renameCategory(&kSeats, &kNew); }},
      {"renameCategory merging", [](Tables& t) { return t.mine().renameCategory(&kSeats, &kLights); }},
      {"contains", [](Tables& t) { return t.mine().contains(&kSeats, &kChairName, &t.chair); }},
  };
  for (const Slot& slot : slots) {
    std::string expected;
    {
      // Scoped so that these tables are gone before the rounds begin.
      Tables t;
      ASSERT_TRUE(slot.call(t)) << slot.name;
      expected = t.state();
    }
    bool succeeded = false;
    // The limit of 200 ends the loop if a slot never succeeds; the check after the loop then
    // fails.
    for (int64_t nth = 1; !succeeded && nth < 200; ++nth) {
      Tables t;
      const std::string before = t.state();
      // Counted after the state text is made, so that text's own memory is part of the number.
      const int64_t live = hooks.live();
      hooks.failAt(nth);
      succeeded = slot.call(t);
      // Read before the failure is switched off and before state() makes allocations of its own.
      const bool failedOne = hooks.failed() > 0;
      hooks.failAt(0);
      // A slot may also succeed in spite of a failed allocation, but then the whole change must be
      // there.
      EXPECT_EQ(t.state(), succeeded ? expected : before) << slot.name << " failing allocation " << nth;
      if (!succeeded) {
        // Checked for failures only, since a successful edit may rightly keep new memory.
        EXPECT_EQ(hooks.live(), live) << slot.name << " failing allocation " << nth;
      }
      hooks.reset();
      // A slot may fail only because an allocation did. Without this check, a slot that refuses
      // for another reason would look like a correct failure.
      if (!failedOne && !succeeded) ADD_FAILURE() << slot.name << " failed without a failing allocation";
    }
    EXPECT_TRUE(succeeded) << slot.name;
  }

  // The edits through a selection table's key.
  using KeyCall = std::function<bool(Tables&, const QELcls::ContentKey*)>;
  const std::pair<const char*, KeyCall> keyed[] = {
      {"removeContent", [](Tables& t, const QELcls::ContentKey* key) { return t.mine().removeContent(key, 1); }},
      {"renameContent", [](Tables& t, const QELcls::ContentKey* key) { return t.mine().renameContent(key, &kNew); }},
  };
  for (const auto& [name, call] : keyed) {
    std::string expected;
    {
      Tables t;
      // With 0 no allocation fails, so this run gives the expected state.
      ASSERT_TRUE(withChairKey(t, [&](const QELcls::ContentKey* key) { return call(t, key); }, hooks, 0)) << name;
      expected = t.state();
    }
    bool succeeded = false;
    for (int64_t nth = 1; !succeeded && nth < 200; ++nth) {
      Tables t;
      const std::string before = t.state();
      // The key comes from the round's own tables and lives only inside the helper, so each round
      // makes a new one.
      succeeded = withChairKey(t, [&](const QELcls::ContentKey* key) { return call(t, key); }, hooks, nth);
      EXPECT_EQ(t.state(), succeeded ? expected : before) << name << " failing allocation " << nth;
    }
    EXPECT_TRUE(succeeded) << name;
  }
}

}  // namespace
