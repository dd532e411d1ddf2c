/*
 * Clicks through the project panel and compares three things: which buttons are enabled, the
 * working copy being edited, and the client's own project table. The name and file prompts are
 * overridden to take answers from a list, so commands run without a modal dialog. The arrow copies
 * the source tree's selection into the project chosen in the current tree, and the working copy
 * reaches the client when the panel closes. Confirmations go to the host callback, which agrees
 * unless a test swaps in the one that declines.
 */
#include "dialogs/ProjectWindow.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "dialogs/SelectionWindow2Tree.h"
#include "tests/dialogs/DialogTestSupport.h"
#include "tests/dialogs/SelectionTestSupport.h"

namespace {

using namespace seltest;
using QELdialogs::ProjectWindow;
using QELdialogs::SelectionWindow2Tree;

// The panel with its name prompt and file dialogs answered from lists; an
// empty answer cancels. What it was asked is kept.
class ScriptedPanel final : public ProjectWindow {
 public:
  using ProjectWindow::ProjectWindow;

  // One queue serves both kinds of prompt, so answers must stand in the order in which the clicks
  // will ask for them.
  std::vector<std::string> answers;
  std::vector<std::string> asked;

 protected:
  bool askName(TLabel& name) override {
    // Noted before the answer is taken, so asked holds the name the panel offered, even for a
    // cancelled prompt.
    asked.push_back("name " + narrow(name));
    const std::string answer = next();
    if (answer.empty()) return false;
    name = answer.c_str();
    return true;
  }
  TLabelPtrRet askPath(bool open, TLabelArg title) override {
    asked.push_back((open ? "open " : "save ") + narrow(TLabel(title)));
    return TLabelPtrRet(TLabel(next().c_str()));
  }

 private:
  std::string next() {
    // Running out of answers counts as a cancel, so an unexpected prompt changes nothing and still
    // shows up in asked.
    if (answers.empty()) return "";
    std::string answer = answers.front();
    answers.erase(answers.begin());
    return answer;
  }
};

// The project names of a table in index order.
std::vector<std::string> namesOf(QELcls::ProjectTable* table) {
  int32_t* indices = nullptr;
  QELapi::TString** names = nullptr;
  const int32_t count = table->getEntries(&indices, &names);
  std::vector<std::string> out;
  for (int32_t i = 0; i < count; ++i) {
    out.push_back(narrow(TLabel(*names[i])));
    // Each name is a copy that belongs to the caller. It is destroyed after its text is taken, and
    // the arrays that held the pointers are released last.
    QELbase::destroy(names[i]);
  }
  QELbase::release(indices);
  QELbase::release(names);
  return out;
}

class ProjectPanel : public SelectionContent {
 protected:
  void SetUp() override {
    SelectionContent::SetUp();
    client = api->getContentClient(true);
    ASSERT_NE(client, nullptr);
    ASSERT_NE(client->getProjectTable(), nullptr);
    api->setHostCallback(&yes);
  }
  void TearDown() override {
    // Detached before the fixture goes, because yes and no are its members and the host must not
    // keep a pointer to either.
    api->setHostCallback(nullptr);
    SelectionContent::TearDown();
  }

  ScriptedPanel* open() {
    // The caller owns the panel. Tests put it in a unique_ptr, which closes it at the end of the
    // test body and thus before TearDown.
    auto* panel = new ScriptedPanel(api->getClientRoot(), client->getContentTable(), client);
    panel->createChild(host.window, true, nullptr);
    return panel;
  }
  static bool enabled(ProjectWindow& panel, int32_t id) { return ::IsWindowEnabled(::GetDlgItem(panel.getHwnd(), id)); }
  // The buttons of the table that are enabled.
  static std::vector<int32_t> enabledButtons(ProjectWindow& panel) {
    std::vector<int32_t> on;
    // This order is also the order of the result, so expected lists have to follow it.
    for (int32_t id : {ProjectWindow::kUndoAllId, ProjectWindow::kNewId, ProjectWindow::kCopyId, ProjectWindow::kLoadId,
                       ProjectWindow::kSaveId, ProjectWindow::kRenameId, ProjectWindow::kDeleteId,
                       ProjectWindow::kArrowId, ProjectWindow::kNewCategoryId, ProjectWindow::kDeleteSelectionId}) {
      if (enabled(panel, id)) on.push_back(id);
    }
    return on;
  }
  static void click(ProjectWindow& panel, int32_t id) { qeltest::clickButton(panel.getHwnd(), id); }
  static void select(SelectionWindow2Tree& tree, const char* text) {
    QELwin::ControlItem* item = rowWithText(tree.tree(), text);
    // Ends only this helper when the row is not found; the test goes on with the old selection.
    ASSERT_NE(item, nullptr) << text;
    tree.tree().setSelected(item, false, true);
  }
  static std::string currentName(ProjectWindow& panel) {
    QELcls::Project* project = panel.currentTree().getCurrentProject();
    return project ? narrow(TLabel(*project->getName())) : "-";
  }
  // Category, name and id must match together. A null project gives false, so callers can pass a
  // failed lookup straight in.
  static bool holds(QELcls::Project* project, const char* category, const char* name, const char* id) {
    const QELapi::TextRef c(category), n(name);
    const QELbase::IdString content = idOf(id);
    return project && project->contains(&c, &n, &content);
  }

  QELcls::ContentClient* client = nullptr;
  // Each one records the questions it answered, so a test that swaps them can tell declined
  // questions from accepted ones.
  apitest::HostClient yes{1};
  apitest::HostClient no{0};
};

TEST_F(ProjectPanel, OnlyNewLoadAndUndoAllWorkOnAReadOnlyProject) {
  std::unique_ptr<ScriptedPanel> panel(open());
  const std::vector<int32_t> always{ProjectWindow::kUndoAllId, ProjectWindow::kNewId, ProjectWindow::kLoadId};
  // A new panel starts on the project of all content, which is read-only.
  EXPECT_EQ(panel->currentTree().getProjectIndex(), QELcls::kAllContentIndex);
  EXPECT_FALSE(panel->isEditable());
  EXPECT_EQ(enabledButtons(*panel), always);
  select(panel->sourceTree(), "Chair");
  EXPECT_EQ(enabledButtons(*panel), always) << "nothing to copy into a read-only project";

  click(*panel, ProjectWindow::kNewId);
  EXPECT_NE(panel->currentTree().getProjectIndex(), QELcls::kAllContentIndex);
  EXPECT_TRUE(panel->isEditable());
  // Ten is every button that enabledButtons() looks at. The arrow is among them only because Chair
  // is still selected in the source tree.
  EXPECT_EQ(enabledButtons(*panel).size(), 10u) << "the source selection lets the arrow work";
  EXPECT_TRUE(panel->currentTree().tree().isEditable());

  // Goes back to the read-only project, to show that the buttons follow the current project and do
  // not stay enabled.
  panel->currentTree().selectSource(1, QELcls::kAllContentIndex, true);
  EXPECT_EQ(enabledButtons(*panel), always);
  EXPECT_FALSE(panel->currentTree().tree().isEditable());
}

TEST_F(ProjectPanel, TheArrowFollowsTheSourceSelectionAndTheProjectsContents) {
  std::unique_ptr<ScriptedPanel> panel(open());
  click(*panel, ProjectWindow::kNewId);
  SelectionWindow2Tree& source = panel->sourceTree();
  EXPECT_FALSE(enabled(*panel, ProjectWindow::kArrowId)) << "nothing selected";
  select(source, "Chair");
  EXPECT_TRUE(enabled(*panel, ProjectWindow::kArrowId));

  click(*panel, ProjectWindow::kArrowId);
  EXPECT_TRUE(holds(panel->currentTree().getCurrentProject(), "Seats", "Chair", kChair));
  // Copying one content brings its category along: Seats was not in the new project before.
  EXPECT_EQ(rows(panel->currentTree().tree()), (std::vector<std::string>{"Seats", "Chair"}));
  EXPECT_FALSE(enabled(*panel, ProjectWindow::kArrowId)) << "the project holds the selected content now";

  select(source, "Seats");
  // The project already has Seats, yet a category selected without a content keeps the arrow
  // enabled; only a content it holds disables it.
  EXPECT_TRUE(enabled(*panel, ProjectWindow::kArrowId)) << "a category alone";
  select(source, "Stool");
  EXPECT_TRUE(enabled(*panel, ProjectWindow::kArrowId));
  select(source, "Chair");
  EXPECT_FALSE(enabled(*panel, ProjectWindow::kArrowId));

  select(panel->currentTree(), "Chair");
  // The source selection stays on Chair throughout, so the arrow must also be updated when the
  // project changes, not just when the source selection does.
  click(*panel, ProjectWindow::kDeleteSelectionId);
  EXPECT_FALSE(holds(panel->currentTree().getCurrentProject(), "Seats", "Chair", kChair));
  EXPECT_TRUE(enabled(*panel, ProjectWindow::kArrowId)) << "the project lacks the selected content again";
}

TEST_F(ProjectPanel, ProjectCommandsChangeOnlyTheWorkingCopy) {
  const std::vector<std::string> before = namesOf(client->getProjectTable());
  std::unique_ptr<ScriptedPanel> panel(open());
  click(*panel, ProjectWindow::kNewId);
  const std::string made = currentName(*panel);
  click(*panel, ProjectWindow::kCopyId);
  // The working copy starts with the client's projects; the new project and its copy make two
  // more.
  EXPECT_EQ(namesOf(panel->workingCopy()).size(), before.size() + 2);
  EXPECT_NE(currentName(*panel), made) << "the copy is selected, under a name of its own";

  // The first rename takes Kitchen and the second is cancelled by the empty answer.
  panel->answers = {"Kitchen", ""};
  click(*panel, ProjectWindow::kRenameId);
  EXPECT_EQ(currentName(*panel), "Kitchen");
  EXPECT_EQ(selectedText(panel->currentTree().sourceList()), "Kitchen");
  click(*panel, ProjectWindow::kRenameId);
  EXPECT_EQ(currentName(*panel), "Kitchen") << "a cancelled prompt renames nothing";
  ASSERT_EQ(panel->asked.size(), 2u);
  // The first prompt offered the name the copy was given, the second the name just set, so the
  // prompt starts from the current name.
  EXPECT_NE(panel->asked[0], "name Kitchen");
  EXPECT_EQ(panel->asked[1], "name Kitchen");

  api->setHostCallback(&no);
  click(*panel, ProjectWindow::kDeleteId);
  EXPECT_EQ(currentName(*panel), "Kitchen");
  api->setHostCallback(&yes);
  click(*panel, ProjectWindow::kDeleteId);
  // Two were added and one deleted, which leaves one more than the client has.
  EXPECT_EQ(namesOf(panel->workingCopy()).size(), before.size() + 1);
  // Deletion was asked twice, but only the declined question went to no.
  ASSERT_EQ(no.shown.size(), 1u);
  EXPECT_EQ(no.shown[0].title, "QEL API");
  EXPECT_EQ(no.shown[0].text, "Are you sure that you want to delete this Project?");
  EXPECT_EQ(namesOf(client->getProjectTable()), before) << "the client's table waits for the panel to close";
}

TEST_F(ProjectPanel, SavedProjectsLoadBackAndAreSelected) {
  std::unique_ptr<ScriptedPanel> panel(open());
  click(*panel, ProjectWindow::kNewId);
  select(panel->sourceTree(), "Lamp");
  click(*panel, ProjectWindow::kArrowId);
  const std::string file = (dir / "lights.cpr").string();
  // One answer for each click: save to the file, cancel the first load, load the same file in the
  // second.
  panel->answers = {file, "", file};
  click(*panel, ProjectWindow::kSaveId);
  EXPECT_TRUE(std::filesystem::exists(file));
  const size_t count = namesOf(panel->workingCopy()).size();
  click(*panel, ProjectWindow::kLoadId);
  EXPECT_EQ(namesOf(panel->workingCopy()).size(), count) << "a cancelled file dialog loads nothing";
  const int32_t saved = panel->currentTree().getProjectIndex();
  click(*panel, ProjectWindow::kLoadId);
  EXPECT_EQ(namesOf(panel->workingCopy()).size(), count + 1);
  // Loading adds a project with an index of its own beside the saved one, instead of replacing it.
  EXPECT_NE(panel->currentTree().getProjectIndex(), saved);
  EXPECT_TRUE(holds(panel->currentTree().getCurrentProject(), "Lights", "Lamp", kLamp));
  EXPECT_EQ(panel->asked, (std::vector<std::string>{"save Save Project", "open Load Project", "open Load Project"}));
}

TEST_F(ProjectPanel, UndoAllBringsBackTheClientsNamesInBothTrees) {
  QELcls::ProjectTable* own = client->getProjectTable();
  // Made in the client's table before the panel opens, so that the working copy starts with a
  // project whose name undo can bring back.
  QELcls::Project* shop = own->createProject(1, QELcls::kProjectNew, 0, nullptr);
  ASSERT_NE(shop, nullptr);
  const QELapi::TextRef shopName("Shop");
  ASSERT_TRUE(own->renameProject(shop->getIndex(), &shopName, 0));
  const int32_t index = shop->getIndex();

  std::unique_ptr<ScriptedPanel> panel(open());
  panel->currentTree().selectSource(1, index, true);
  // Two renames, so that undoing a single step would give Cellar; only a return to the client's
  // table gives Shop.
  panel->answers = {"Cellar", "Attic"};
  click(*panel, ProjectWindow::kRenameId);
  click(*panel, ProjectWindow::kRenameId);
  EXPECT_EQ(currentName(*panel), "Attic");
  // The rename was made for the current tree, but the source tree lists the same working copy and
  // has to show it too.
  EXPECT_NE(rowWithText(panel->sourceTree().sourceList(), "Attic"), nullptr);

  api->setHostCallback(&no);
  click(*panel, ProjectWindow::kUndoAllId);
  EXPECT_EQ(currentName(*panel), "Attic");
  api->setHostCallback(&yes);
  click(*panel, ProjectWindow::kUndoAllId);
  EXPECT_EQ(no.shown.at(0).text, "Are you sure you want to undo all changes to all Projects?");
  for (SelectionWindow2Tree* tree : {&panel->sourceTree(), &panel->currentTree()}) {
    EXPECT_NE(rowWithText(tree->sourceList(), "Shop"), nullptr);
    EXPECT_EQ(rowWithText(tree->sourceList(), "Attic"), nullptr);
  }
  // Compares the names in table order, so undo must also restore the sequence of the projects.
  EXPECT_EQ(namesOf(panel->workingCopy()), namesOf(own));
}

TEST_F(ProjectPanel, ClosingHandsTheWorkingCopyToTheClient) {
  std::unique_ptr<ScriptedPanel> panel(open());
  click(*panel, ProjectWindow::kNewId);
  panel->answers = {"Kitchen"};
  click(*panel, ProjectWindow::kRenameId);
  select(panel->sourceTree(), "Stool");
  click(*panel, ProjectWindow::kArrowId);
  // Closing is the step under test; until here the client's table lacks the changes.
  panel.reset();

  QELcls::ProjectTable* own = client->getProjectTable();
  const std::vector<std::string> names = namesOf(own);
  ASSERT_NE(std::find(names.begin(), names.end(), "Kitchen"), names.end());
  int32_t* indices = nullptr;
  QELapi::TString** entryNames = nullptr;
  const int32_t count = own->getEntries(&indices, &entryNames);
  QELcls::Project* kitchen = nullptr;
  for (int32_t i = 0; i < count; ++i) {
    // projectAt() takes a project's index and not its position, so the name is matched first and
    // the parallel index used. The loop runs on after a match because every name still has to be
    // destroyed.
    if (narrow(TLabel(*entryNames[i])) == "Kitchen") kitchen = own->projectAt(indices[i]);
    QELbase::destroy(entryNames[i]);
  }
  QELbase::release(indices);
  QELbase::release(entryNames);
  // If no Kitchen was found, kitchen is null and holds() turns that into a failed check.
  EXPECT_TRUE(holds(kitchen, "Seats", "Stool", kStool));
  EXPECT_TRUE(QELdialogs::SelectionWindow2::hasLastSelection()) << "the source tree's selection stays";
}

}  // namespace
