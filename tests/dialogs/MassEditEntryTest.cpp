/*
 * Tests how a mass-edit entry wraps one placed instance: what it reads from the host and the
 * content metadata, how it renders table cells, and how edits travel back. Edits go to a working
 * copy or a pending content switch held by the entry, and the placed instance keeps its old state
 * until commitAll writes the entries out together. The tests build contents in a Scene, attach a
 * logging host client where host calls matter, and read results back through control values and
 * the client's log. The last test repeats a mixed commit under forced allocation failures to prove
 * it is all or nothing.
 */
#include "dialogs/MassEditEntry.h"

#include <gtest/gtest.h>

#include "controls/ControlContainer.h"
#include "tests/TestSupport.h"
#include "tests/dialogs/MassEditTestSupport.h"

namespace {

using QELdialogs::MassEditEntry;
using qeltest::ContentSpec;
using qeltest::MassEditClient;

using qeltest::Scene;

// The key must exist in the instance, since the result of findByKey is used unchecked. The value
// is a local passed by address, so it lives just for the call.
void setInt(Instance* instance, const char* key, int value) {
  const PrimParam<int> v(value);
  instance->getControlContainer().findByKey(key)->setValueIfEnabled(&v);
}

void setReal(Instance* instance, const char* key, double value) {
  const PrimParam<double> v(value);
  instance->getControlContainer().findByKey(key)->setValueIfEnabled(&v);
}

TEST(MassEditEntry, TheHostNamesAnInstanceUnlessItGivesNoText) {
  Scene scene;
  const auto id = scene.addContent({"Oak", "Trees", 4}, {});
  struct Case {
    const char* hostName;
    bool hasClient;
    const char* name;
  };
  // An empty host text still counts as a name, so the second case expects "" and not "Oak"; a null
  // text falls back to the content's name. In the last case the client is built but never
  // attached, so its "x" must not appear.
  const Case cases[] = {{"Chair 2", true, "Chair 2"}, {"", true, ""}, {nullptr, true, "Oak"}, {"x", false, "Oak"}};
  for (const Case& c : cases) {
    MassEditClient client(c.hostName);
    const MassEditEntry entry(scene.place(id, c.hasClient ? &client : nullptr));
    EXPECT_EQ(qeltest::text(entry.name()), c.name) << (c.hostName ? c.hostName : "null");
    // Even the empty name must point at a real, if empty, text.
    EXPECT_NE(entry.name().data(), nullptr);
    EXPECT_EQ(qeltest::text(entry.categoryName()), "Trees");
    EXPECT_EQ(entry.contentType(), 4u);
    EXPECT_EQ(entry.row, -1);
  }
}

TEST(MassEditEntry, ContentWithoutMetadataOrWithOtherTypesKeepsTheDefaults) {
  Scene scene;
  // This instance gets neither an API object nor a content, so the entry has no metadata at all to
  // read.
  Instance empty;
  const MassEditEntry none(&empty);
  EXPECT_EQ(qeltest::text(none.name()), "");
  EXPECT_NE(none.name().data(), nullptr);
  EXPECT_EQ(qeltest::text(none.categoryName()), "");
  EXPECT_EQ(none.contentType(), 0u);

  const auto id = scene.addContent({"Oak"}, {});
  Instance* odd = scene.place(id);
  // Changes the stored metadata after the instance was placed and before the entry is built. The
  // content type becomes a text and the category an integer, while the name stays a proper text,
  // so one badly typed value must not spoil its neighbours. The spec gives no category, so that
  // key can be added without a remove first.
  HashedParamList& metadata = qeltest::listAt(*scene.host.files["content1.qel"], "metadata");
  metadata.remove("content type");
  metadata.add("content type", qeltest::textValue("3D"), false);
  metadata.add("categoryName", qeltest::integer(7), false);
  odd->closeContentList(true);
  const MassEditEntry entry(odd);
  EXPECT_EQ(entry.contentType(), 0u);
  EXPECT_EQ(qeltest::text(entry.categoryName()), "");
  EXPECT_EQ(qeltest::text(entry.name()), "Oak");
}

TEST(MassEditEntry, SelectionStartsFromTheHost) {
  Scene scene;
  const auto id = scene.addContent({}, {});
  MassEditClient picked("a", true);
  MassEditClient other("b", false);
  EXPECT_EQ(MassEditEntry(scene.place(id, &picked)).selected, 1);
  EXPECT_EQ(MassEditEntry(scene.place(id, &other)).selected, 0);
  // With no client there is no host to ask, and the entry starts unselected.
  EXPECT_EQ(MassEditEntry(scene.place(id)).selected, 0);
}

TEST(MassEditEntry, EditsGoToTheWorkingCopyOnly) {
  Scene scene;
  const auto id = scene.addContent({}, {qeltest::checkBox("Jitter", 0)});
  MassEditClient client("a");
  Instance* instance = scene.place(id, &client);
  MassEditEntry entry(instance);
  // Until a working copy exists the edit target is the instance itself. The first getWorkingCopy
  // makes the copy, later calls return the same one, and from then on getEditTarget returns it
  // too.
  EXPECT_EQ(entry.getEditTarget(), instance);
  Instance* copy = entry.getWorkingCopy();
  ASSERT_NE(copy, instance);
  EXPECT_EQ(entry.getWorkingCopy(), copy);
  EXPECT_EQ(entry.getEditTarget(), copy);
  setInt(copy, "Jitter", 1);
  EXPECT_EQ(Scene::valueOf(instance, "Jitter"), "0");
  EXPECT_EQ(Scene::valueOf(copy, "Jitter"), "1");
  // Editing the copy tells the host nothing; notifications belong to the commit.
  EXPECT_TRUE(client.log.empty());
}

TEST(MassEditEntry, FlagCellsFollowTheKeyTable) {
  Scene scene;
  Units units;
  // Unit 1 multiplies by 1000, so the stored height of 2.0, which is tagged with unit 1, must read
  // 2000.00 in the cell below.
  units.set(1, 1000.0, "mm");
  const auto id = scene.addContent(
      {}, {qeltest::checkBox("Cast Reflections", 1), qeltest::checkBox("Jitter", 0), qeltest::checkBox("Billboard", 3),
           qeltest::realEdit("Cast Shadows", 1.0), qeltest::realEdit("Height", 2.0, 1),
           qeltest::realEdit("Self Illumination", 0.456), qeltest::integerEdit("Cycle Start Frame", 7),
           qeltest::filter()});
  const MassEditEntry entry(scene.place(id));
  // Indexed by column - 2. An existing flag that is 0 gives an empty text, while "--" stands for
  // no usable value: Cast Shadows is a real edit here and not a check box, so its cell shows "--"
  // although its value is 1. Billboard shows its letter for 3 as well, so any nonzero value would
  // do there, and Self Illumination is shown in percent, 0.456 as 45.6.
  const char* expected[] = {"R", "", "B", "--", "2000.00", "45.6", "7", "Filters supported in Windows 32 only"};
  for (int32_t column = 2; column <= 9; ++column)
    EXPECT_EQ(qeltest::text(entry.cellText(column, units)), expected[column - 2]) << column;
  // Column 1 lies outside the key table, whose columns run from 2 to 9.
  EXPECT_EQ(qeltest::text(entry.cellText(1, units)), "--");

  // Missing controls, and a height in another unit than unit 1.
  const auto other = scene.addContent({}, {qeltest::realEdit("Height", 2.0, 2)});
  const MassEditEntry bare(scene.place(other));
  for (int32_t column = 2; column <= 9; ++column) EXPECT_EQ(qeltest::text(bare.cellText(column, units)), "--") << column;
}

TEST(MassEditEntry, KeysMapToColumnsExactly) {
  struct Case {
    const char* key;
    int32_t column;
  };
  // The match is case-sensitive and covers the whole key: a lower-case key, a trailing space or an
  // empty key gives -1.
  const Case cases[] = {{"Cast Reflections", 2}, {"Jitter", 3},       {"Billboard", 4},
                        {"Cast Shadows", 5},     {"Height", 6},       {"Self Illumination", 7},
                        {"Cycle Start Frame", 8}, {"Apply Filter Effects", 9}, {"cast shadows", -1},
                        {"Height ", -1},         {"", -1}};
  for (const Case& c : cases) EXPECT_EQ(MassEditEntry::columnForKey(c.key), c.column) << c.key;
}

TEST(MassEditEntry, CopiedValuesRespectTheTargetsLimitsAndState) {
  Scene scene;
  auto* limited = static_cast<RealEditControl*>(qeltest::realEdit("Height", 1.0));
  const PrimParam<double> top(5.0);
  // The limit is set before addContent adopts the control, so the placed instances are made from a
  // content that already carries it.
  limited->setMax(&top);
  const auto id = scene.addContent({}, {limited, qeltest::checkBox("Jitter", 0), qeltest::filter()});
  Instance* target = scene.place(id);
  Instance* source = scene.place(id);
  ControlContainer& to = target->getControlContainer();
  ControlContainer& from = source->getControlContainer();
  setReal(source, "Height", 9.0);
  // The source was asked for 9.0, yet the target must end at its maximum of 5, so the copy has to
  // go through the target's limits.
  MassEditEntry::copyControlValue(to.findByKey("Height"), from.findByKey("Height"));
  EXPECT_EQ(Scene::valueOf(target, "Height"), "5");

  setInt(source, "Jitter", 1);
  // The target is disabled before the copy, so the source's 1 must not reach it and its value
  // stays 0.
  to.findByKey("Jitter")->setEnabled(false);
  MassEditEntry::copyControlValue(to.findByKey("Jitter"), from.findByKey("Jitter"));
  EXPECT_EQ(Scene::valueOf(target, "Jitter"), "0");

  // A filter takes the source's state but stays in its own container, and so
  // do its embedded controls.
  auto* filterTo = static_cast<FilterControl*>(to.findByKey("Apply Filter Effects"));
  auto* filterFrom = static_cast<FilterControl*>(from.findByKey("Apply Filter Effects"));
  filterFrom->setCaption("From the source");
  // The containers are noted before the copy to compare them afterwards. Had the copy taken the
  // source's container pointers along, the target's filter would be tied to another instance's
  // controls.
  ControlContainer* textContainer = filterTo->textControl().container();
  ControlContainer* buttonContainer = filterTo->buttonControl().container();
  MassEditEntry::copyControlValue(filterTo, filterFrom);
  EXPECT_EQ(qeltest::text(*filterTo->getCaption()), "From the source");
  EXPECT_EQ(filterTo->container(), &to);
  EXPECT_EQ(filterTo->textControl().container(), textContainer);
  EXPECT_EQ(filterTo->buttonControl().container(), buttonContainer);
}

TEST(MassEditEntry, CommitWritesChangedControlsOneByOneAndSetsEverySelection) {
  Scene scene;
  const auto id = scene.addContent({}, {qeltest::checkBox("Jitter", 0), qeltest::checkBox("Billboard", 0)});
  MassEditClient editedClient("edited", true);
  MassEditClient sameClient("same", true);
  MassEditClient untouchedClient("untouched", true);
  MassEditEntry edited(scene.place(id, &editedClient));
  MassEditEntry same(scene.place(id, &sameClient));
  MassEditEntry untouched(scene.place(id, &untouchedClient));
  setInt(edited.getWorkingCopy(), "Billboard", 1);
  // Making a working copy without changing it must not count as an edit: this client later logs
  // its selection and no changed key.
  same.getWorkingCopy();
  // This entry has no working copy at all, yet the commit must still pass its new selection to the
  // host.
  untouched.selected = 0;
  MassEditEntry* entries[] = {&edited, &same, &untouched};

  ASSERT_TRUE(MassEditEntry::commitAll(entries, 3));
  EXPECT_EQ(Scene::valueOf(edited.instance(), "Billboard"), "1");
  EXPECT_EQ(Scene::valueOf(edited.instance(), "Jitter"), "0");
  // Changed keys are reported before the selection. Jitter is in the same working copy but kept
  // its value, so it is not reported.
  EXPECT_EQ(editedClient.log, (std::vector<std::string>{"changed Billboard", "selected"}));
  EXPECT_EQ(sameClient.log, std::vector<std::string>{"selected"});
  EXPECT_EQ(untouchedClient.log, std::vector<std::string>{"deselected"});
}

TEST(MassEditEntry, ASwitchedEntryTakesTheNewContentAndItsName) {
  Scene scene;
  const auto first = scene.addContent({"Oak"}, {qeltest::checkBox("Jitter", 0)});
  const auto second = scene.addContent({"Pine", "Conifers", 2}, {qeltest::checkBox("Billboard", 1)});
  MassEditClient client("Tree 1", true);
  Instance* instance = scene.place(first, &client);
  MassEditEntry entry(instance);
  EXPECT_EQ(qeltest::text(entry.name()), "Tree 1");
  entry.switchContent(second);
  EXPECT_TRUE(entry.isContentSwitched());
  // After a switch the name comes from the new content, even though the host still calls the
  // instance "Tree 1". The instance itself keeps its first content until the commit.
  EXPECT_EQ(qeltest::text(entry.name()), "Pine");
  EXPECT_EQ(qeltest::text(entry.categoryName()), "Conifers");
  EXPECT_EQ(entry.contentType(), 2u);
  EXPECT_TRUE(instance->getID()->compare(first) == 0);
  EXPECT_TRUE(client.log.empty());

  MassEditEntry* entries[] = {&entry};
  ASSERT_TRUE(MassEditEntry::commitAll(entries, 1));
  EXPECT_TRUE(instance->getID()->compare(second) == 0);
  EXPECT_EQ(Scene::valueOf(instance, "Billboard"), "1");
  EXPECT_EQ(instance->getClientInstance(), &client);
  // A switch is reported as "all" parameters and not key by key, because the whole set of controls
  // has been replaced; the selection follows as in other commits.
  EXPECT_EQ(client.log, (std::vector<std::string>{"all", "selected"}));
}

// Every allocation of a commit fails in turn: each failed commit leaves
// every instance as it was and the hosts' selections untouched, and the
// first commit that gets through writes all of them.
TEST(MassEditEntry, ACommitThatFailsMidwayChangesNoInstance) {
  qeltest::AllocationHooks hooks;
  Scene scene;
  const auto first = scene.addContent({"Oak"}, {qeltest::checkBox("Jitter", 0), qeltest::realEdit("Height", 1.0)});
  const auto second = scene.addContent({"Pine"}, {qeltest::checkBox("Jitter", 1)});
  MassEditClient clients[3] = {MassEditClient("a", true), MassEditClient("b", true), MassEditClient("c", true)};
  Instance* instances[3] = {scene.place(first, &clients[0]), scene.place(first, &clients[1]),
                            scene.place(first, &clients[2])};
  bool committed = false;
  // Each pass lets a later allocation fail. The bound ends the loop if no commit ever gets
  // through, and the assertion after it then reports that.
  for (int64_t nth = 1; !committed && nth < 2000; ++nth) {
    // The entries are built anew in each pass, so no half-used working copy from a failed commit
    // carries over. Together they mix the cases: a has two edited values, b a content switch, c an
    // edit and a deselection.
    MassEditEntry a(instances[0]);
    MassEditEntry b(instances[1]);
    MassEditEntry c(instances[2]);
    setInt(a.getWorkingCopy(), "Jitter", 1);
    setReal(a.getWorkingCopy(), "Height", 3.5);
    b.switchContent(second);
    setReal(c.getWorkingCopy(), "Height", 2.0);
    c.selected = 0;
    MassEditEntry* entries[] = {&a, &b, &c};
    for (MassEditClient& client : clients) client.log.clear();
    // Armed after the entries are prepared and disarmed right after the commit, so the failure
    // hits the commit alone and not the setup or the strings made by the checks below.
    hooks.failAt(nth);
    committed = MassEditEntry::commitAll(entries, 3);
    hooks.failAt(0);
    if (committed) break;
    for (Instance* instance : instances) {
      EXPECT_TRUE(instance->getID()->compare(first) == 0) << nth;
      EXPECT_EQ(Scene::valueOf(instance, "Jitter"), "0") << nth;
      EXPECT_EQ(Scene::valueOf(instance, "Height"), "1") << nth;
    }
    // All clients began selected and c asked to be deselected, so a selection written too early
    // would show on the third client.
    for (MassEditClient& client : clients) EXPECT_TRUE(client.selected()) << nth;
  }
  ASSERT_TRUE(committed);
  EXPECT_EQ(Scene::valueOf(instances[0], "Jitter"), "1");
  EXPECT_EQ(Scene::valueOf(instances[0], "Height"), "3.5");
  EXPECT_TRUE(instances[1]->getID()->compare(second) == 0);
  // Jitter is 1 here because Pine defines it so; entry b never edited it.
  EXPECT_EQ(Scene::valueOf(instances[1], "Jitter"), "1");
  EXPECT_EQ(Scene::valueOf(instances[2], "Height"), "2");
  EXPECT_FALSE(clients[2].selected());
}

}  // namespace
