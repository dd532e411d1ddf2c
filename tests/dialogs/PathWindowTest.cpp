/*
 * Drives the content path panel with real window messages and checks both the requests that reach
 * a recording client and the rows its list box shows. The fixture swaps the folder chooser for
 * choose(), so a click on the add button notes the chooser's arguments in one shared record and
 * returns a prepared answer; the client then gets addPath() and hands back path objects to list.
 * Paths have to be set before open(), because the panel fills its list while it is created. The
 * chooser record and the count of destroyed paths are static and outlive a test, so they are reset
 * before use.
 */
#include "dialogs/PathWindow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/cls/ClsTestSupport.h"
#include "tests/dialogs/DialogTestSupport.h"
#include "tests/dialogs/SelectionTestSupport.h"
#include "win/NativeBoxes.h"

namespace {

using QELdialogs::PathWindow;
using W = PathWindow;

std::string narrowText(const QELapi::TextRef& text) { return qeltest::text(TLabel(text)); }

// A path object that the panel deletes.
class Path final : public QELcls::ContentPath, public QELbase::Allocated {
 public:
  explicit Path(const std::string& text) : m_text(text.c_str()) {}
  // Every call counts, with or without the free flag, so the counter tells how often destroy() ran
  // rather than how many objects were deleted. Nothing may touch members after the delete.
  void destroy(uint32_t flags) override {
    ++destroyed();
    if (flags & QELapi::kDestroyFree) delete this;
  }
  // The text lives inside this object, so a caller has to copy it before it destroys the path.
  const QELapi::TString* getPath() override { return &m_text; }
  static int& destroyed() {
    static int count = 0;
    return count;
  }

 private:
  TLabel m_text;
};

// Builds the result in the form a client hands over: the array comes from QELbase::allocate and
// each element from QEL_NEW, and both pass to the receiver. It therefore must not be freed with
// delete[].
QELcls::ContentPath** pathArray(const std::vector<std::string>& texts, int32_t* count) {
  *count = int32_t(texts.size());
  // The count is already 0 here, so a receiver has to go by the count and not by the pointer.
  if (texts.empty()) return nullptr;
  auto** out = static_cast<QELcls::ContentPath**>(QELbase::allocate(sizeof(void*) * texts.size()));
  for (size_t i = 0; i < texts.size(); ++i) out[i] = QEL_NEW Path(texts[i]);
  return out;
}

// A content client that keeps a list of paths and records what it is asked.
class Client final : public clstest::ClientBase {
 public:
  struct Add {
    std::string folder;
    int32_t flag;
    bool recursive;
    bool operator==(const Add&) const = default;
  };

  // Reads the field on each call, so a test can change the kind while the panel is open.
  int32_t getConnectionKind() override { return kind; }
  int32_t getPaths(QELcls::ContentPath*** out) override {
    int32_t count = 0;
    *out = pathArray(paths, &count);
    return count;
  }
  bool addPath(const QELapi::TextRef* folder, int32_t flag, bool recursive, int32_t* count,
               QELcls::ContentPath*** out) override {
    // Recorded before the answer is decided, so refused requests show up in adds too. A refusal
    // hands back a null array and a count of 0.
    adds.push_back({narrowText(*folder), flag, recursive});
    *out = pathArray(accept ? added : std::vector<std::string>{}, count);
    return accept;
  }
  // One request becomes one entry, so removals.size() counts requests while the inner vector keeps
  // the order in which the texts were passed.
  bool removePaths(const QELapi::TextRef* texts, int32_t count) override {
    std::vector<std::string> asked;
    for (int32_t i = 0; i < count; ++i) asked.push_back(narrowText(texts[i]));
    removals.push_back(asked);
    return accept;
  }
  bool rescanPaths() override {
    // Counts requests and not successes: with accept false the number still rises.
    ++rescans;
    return accept;
  }
  QELcls::ProjectTable* getProjectTable() override { return nullptr; }
  ContentTable* getContentTable() override { return content; }

  int32_t kind = QELcls::kKindLocal;
  bool accept = true;
  ContentTable* content = nullptr;
  std::vector<std::string> paths;
  std::vector<std::string> added;
  std::vector<Add> adds;
  std::vector<std::vector<std::string>> removals;
  int rescans = 0;
};

// What the folder chooser was given, and what it answers.
struct Chooser {
  std::string title, start, checkText;
  int calls = 0;
  std::string answer;
  // The state choose() leaves in the check box, standing for the user's choice; checkStateGiven is
  // the state found there before, and -1 means the chooser has not run.
  int32_t checkState = 1;
  int32_t checkStateGiven = -1;
};

// choose() has no context parameter, so the test and the callback meet through this one static
// record.
Chooser& chooser() {
  static Chooser c;
  return c;
}

TLabelPtrRet choose(HWND, TLabelArg title, TLabelArg start, QELwin::BaseWindow* embedded) {
  Chooser& c = chooser();
  ++c.calls;
  c.title = qeltest::text(TLabel(title));
  c.start = qeltest::text(TLabel(start));
  // The cast is unchecked: it relies on the panel passing its own CheckWin as the embedded window.
  auto* check = static_cast<PathWindow::CheckWin*>(embedded);
  c.checkText = qeltest::text(check->checkBox().getText());
  // Has to be read before the next line overwrites the state, or the test would see its own value
  // instead of the panel's default.
  c.checkStateGiven = check->checkBox().getState();
  check->checkBox().setState(c.checkState);
  // An empty answer stands for a cancelled chooser.
  return TLabelPtrRet(TLabel(c.answer.c_str()));
}

std::vector<std::string> listed(HWND list) {
  std::vector<std::string> out;
  const auto count = int(::SendMessageW(list, LB_GETCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) out.push_back(qeltest::text(TLabel(QELwin::ListBox::getItemText(list, i))));
  return out;
}

class PathPanel : public seltest::SelectionContent {
 protected:
  void SetUp() override {
    seltest::SelectionContent::SetUp();
    chooser() = Chooser{};
    // The call returns the chooser it replaces, which TearDown puts back so that later tests do
    // not run into choose().
    m_previous = PathWindow::setFolderChooser(&choose);
    client.content = api->getContentTable();
  }
  void TearDown() override {
    // The panel goes first: it was built on the client root from api and is a child of
    // host.window, so it must close before the base fixture is torn down.
    panel.reset();
    PathWindow::setFolderChooser(m_previous);
    seltest::SelectionContent::TearDown();
  }
  void open(ClientRoot* root = nullptr) {
    // The new panel is built before the assignment deletes the old one. A test that opens twice
    // therefore resets the panel first, so that the old one has finished closing.
    panel = std::make_unique<PathWindow>(root ? root : api->getClientRoot(), &client);
    panel->createChild(host.window, true, nullptr);
    // A failed ASSERT leaves only open(), not the calling test, so d and list would keep their
    // former values.
    ASSERT_NE(panel->getHwnd(), nullptr);
    d = panel->getHwnd();
    list = ::GetDlgItem(d, W::kListId);
  }
  void click(int32_t id) { qeltest::clickButton(d, id); }
  void selectRows(std::initializer_list<int> rows) {
    // LB_SETSEL adds to the selection of a multiple-selection list, so rows selected earlier stay
    // selected.
    for (int row : rows) ::SendMessageW(list, LB_SETSEL, TRUE, row);
  }

  // Declared before the panel, which holds its address, so the client is destroyed after it.
  Client client;
  std::unique_ptr<PathWindow> panel;
  HWND d = nullptr;
  HWND list = nullptr;

 private:
  PathWindow::FolderChooser m_previous = nullptr;
};

TEST_F(PathPanel, TheListShowsTheClientsPathsLastFirstAndAppendsAddedOnes) {
  client.paths = {"C:\\first", "C:\\second", "C:\\third"};
  Path::destroyed() = 0;
  open();
  // The first fill reverses the client's order, while paths added later go to the end in the order
  // given, as the second list below shows.
  EXPECT_EQ(listed(list), (std::vector<std::string>{"C:\\third", "C:\\second", "C:\\first"}));
  // Checked while the panel is still open: the objects are destroyed once their texts are listed,
  // not at closing.
  EXPECT_EQ(Path::destroyed(), 3) << "each path object is deleted";
  EXPECT_EQ(::SendMessageW(list, LB_GETHORIZONTALEXTENT, 0, 0), 512);

  client.added = {"D:\\new", "D:\\new\\sub"};
  chooser().answer = "D:\\new";
  click(W::kAddId);
  EXPECT_EQ(chooser().title, "QEL Content Path");
  EXPECT_EQ(chooser().start, "C:\\third") << "the chooser starts at the first row";
  EXPECT_EQ(chooser().checkText, "Add Subpaths");
  EXPECT_EQ(chooser().checkStateGiven, 1) << "subfolders are offered checked";
  EXPECT_EQ(client.adds, (std::vector<Client::Add>{{"D:\\new", 1, true}}));
  EXPECT_EQ(listed(list),
            (std::vector<std::string>{"C:\\third", "C:\\second", "C:\\first", "D:\\new", "D:\\new\\sub"}));

  // Unchecked: only the folder; refused: the list stays; cancelled: nothing is asked.
  chooser().checkState = 0;
  client.accept = false;
  chooser().answer = "E:\\refused";
  click(W::kAddId);
  EXPECT_EQ(client.adds.back(), (Client::Add{"E:\\refused", 1, false}));
  EXPECT_EQ(listed(list).size(), 5u);
  chooser().answer = "";
  click(W::kAddId);
  // Three chooser calls but two adds, since the cancelled one never reaches the client.
  EXPECT_EQ(client.adds.size(), 2u);
  EXPECT_EQ(chooser().calls, 3);
}

TEST_F(PathPanel, AnEmptyListStartsTheChooserWithoutAFolder) {
  open();
  EXPECT_TRUE(listed(list).empty());
  chooser().answer = "D:\\only";
  client.added = {"D:\\only"};
  click(W::kAddId);
  EXPECT_EQ(chooser().start, "");
  EXPECT_EQ(listed(list), std::vector<std::string>{"D:\\only"});
}

TEST_F(PathPanel, RemovalDeletesTheSelectedRowsFromTheLastToTheFirst) {
  // Given backwards so that the reversed listing puts p0 in row 0 and each name matches its row
  // number.
  client.paths = {"p6", "p5", "p4", "p3", "p2", "p1", "p0"};
  open();
  ASSERT_EQ(listed(list), (std::vector<std::string>{"p0", "p1", "p2", "p3", "p4", "p5", "p6"}));
  click(W::kRemoveId);
  EXPECT_TRUE(client.removals.empty()) << "nothing selected, nothing asked";

  client.accept = false;
  // Rows with gaps expose a wrong deletion order. Going from first to last, deleting row 1 would
  // move p5 into row 4 and leave no row 6, giving p0, p2, p3, p4, p6 instead of p0, p2, p3, p5.
  selectRows({1, 4, 6});
  click(W::kRemoveId);
  ASSERT_EQ(client.removals.size(), 1u);
  EXPECT_EQ(client.removals[0], (std::vector<std::string>{"p1", "p4", "p6"}));
  EXPECT_EQ(listed(list).size(), 7u) << "a refused removal keeps the rows";

  client.accept = true;
  // No new selection is needed, because the refused removal left the three rows selected.
  click(W::kRemoveId);
  EXPECT_EQ(listed(list), (std::vector<std::string>{"p0", "p2", "p3", "p5"}));
}

TEST_F(PathPanel, OnlyLocalPathsShowTheButtonsElseTheNetworkNote) {
  struct Shown {
    bool note, noteEnabled, buttons, buttonsEnabled;
    bool operator==(const Shown&) const = default;
  };
  auto shown = [&] {
    auto visible = [&](int32_t id) { return ::IsWindowVisible(::GetDlgItem(d, id)) != FALSE; };
    auto enabled = [&](int32_t id) { return ::IsWindowEnabled(::GetDlgItem(d, id)) != FALSE; };
    const bool buttons = visible(W::kAddId) && visible(W::kRemoveId) && visible(W::kScanId);
    const bool buttonsEnabled = enabled(W::kAddId) && enabled(W::kRemoveId) && enabled(W::kScanId);
    // All three visible must equal any one visible, so a state with only some of the buttons shown
    // fails here.
    EXPECT_EQ(buttons, visible(W::kAddId) || visible(W::kRemoveId) || visible(W::kScanId));
    return Shown{visible(W::kNetworkNoteId), enabled(W::kNetworkNoteId), buttons, buttonsEnabled};
  };
  const Shown local{false, false, true, true}, network{true, true, false, false};
  open();
  EXPECT_EQ(shown(), local);
  for (const int32_t kind : {0, 1, 2, 4}) {
    client.kind = kind;
    // A false argument still switches the display to the note when the kind is not local. The way
    // back to the buttons needs true, as the end of the test shows.
    EXPECT_FALSE(panel->updateMode(false)) << kind;
    EXPECT_EQ(shown(), network) << kind;
  }
  EXPECT_EQ(qeltest::itemText(d, W::kNetworkNoteId), L"Content paths for a network OBK must be changed on the OBK.");

  // The kind is asked again before each command.
  client.paths = {"p0"};
  // Without a listed and selected row, the remove click below would ask nothing whatever the kind,
  // and the check would prove nothing.
  panel->fillPaths();
  selectRows({0});
  click(W::kAddId);
  click(W::kRemoveId);
  EXPECT_EQ(chooser().calls, 0);
  EXPECT_TRUE(client.removals.empty());

  client.kind = QELcls::kKindLocal;
  EXPECT_TRUE(panel->updateMode(false));
  EXPECT_EQ(shown(), network) << "asking without applying changes nothing";
  EXPECT_TRUE(panel->updateMode(true));
  EXPECT_EQ(shown(), local);
}

TEST_F(PathPanel, TheSelectedContentsFileShowsUnderTheBrowser) {
  open();
  auto* browser = static_cast<QELdialogs::SelectionWindow2Classic*>(panel->getSelectionWindow());
  ASSERT_NE(browser, nullptr);
  EXPECT_EQ(::GetParent(browser->getHwnd()), d);
  // The category comes first, because the content list offers the contents of the selected
  // category.
  browser->categoryList().setSelected(seltest::rowWithText(browser->categoryList(), "Seats"), false, true);
  browser->contentList().setSelected(seltest::rowWithText(browser->contentList(), "Stool"), false, true);
  const std::wstring stool = qeltest::itemText(d, W::kContentPathId);
  EXPECT_NE(stool.find(L"stool.qel"), std::wstring::npos);
  browser->contentList().setSelected(seltest::rowWithText(browser->contentList(), "Stool"), false, false);
  browser->selectRow(nullptr);
  EXPECT_EQ(qeltest::itemText(d, W::kContentPathId), L"") << "no content, no path";

  // Placed inside its frame: 18 below the top, 8 above the field, 8 and 10 from the sides.
  RECT frame{}, field{}, placed{};
  // The three windows share one parent, as checked above for the browser, so their rectangles are
  // in the same coordinates and compare directly.
  QELwin::getWindowRectInParent(::GetDlgItem(d, W::kContentFrameId), &frame);
  QELwin::getWindowRectInParent(::GetDlgItem(d, W::kContentPathId), &field);
  QELwin::getWindowRectInParent(browser->getHwnd(), &placed);
  EXPECT_EQ(placed.top, frame.top + 18);
  EXPECT_EQ(placed.bottom, field.top - 8);
  EXPECT_EQ(placed.left, frame.left + 8);
  EXPECT_EQ(placed.right, frame.right - 10);

  // Closing keeps the browser's selection for the next one.
  browser->contentList().setSelected(seltest::rowWithText(browser->contentList(), "Chair"), false, true);
  panel.reset();
  ASSERT_TRUE(QELdialogs::SelectionWindow2::hasLastSelection());
  open();
  browser = static_cast<QELdialogs::SelectionWindow2Classic*>(panel->getSelectionWindow());
  EXPECT_EQ(seltest::selectedText(browser->contentList()), "Chair");
}

TEST_F(PathPanel, ScanningAsksTheUserFirstAndRestartsTheClientAfterASuccess) {
  struct Case {
    uint8_t answer;
    bool accept;
    int rescans;
  };
  // Answer 0 declines, so the client is not asked. Answer 1 asks it once, whether it then accepts
  // or refuses.
  const Case cases[] = {{0, true, 0}, {1, false, 1}, {1, true, 1}};
  for (const Case& c : cases) {
    apitest::HostClient user(c.answer);
    api->setHostCallback(&user);
    client.accept = c.accept;
    client.rescans = 0;
    open();
    click(W::kScanId);
    ASSERT_EQ(user.shown.size(), 1u);
    EXPECT_EQ(user.shown[0].kind, 1u);
    EXPECT_EQ(user.shown[0].question, 1);
    EXPECT_EQ(user.shown[0].title, "QEL Content Client");
    EXPECT_EQ(client.rescans, c.rescans) << int(c.answer);
    // The panel closes while its host callback is still set, and the callback is cleared before
    // user goes out of scope at the end of the pass.
    panel.reset();
    api->setHostCallback(nullptr);
  }
}

TEST_F(PathPanel, WithoutAClientTheButtonsDoNothing) {
  // Built by hand because open() always passes the fixture's client. With none, the panel shows
  // the network note, as it does for a kind that is not local.
  panel = std::make_unique<PathWindow>(api->getClientRoot(), nullptr);
  panel->createChild(host.window, true, nullptr);
  d = panel->getHwnd();
  chooser().answer = "D:\\x";
  for (const int32_t id : {W::kAddId, W::kRemoveId, W::kScanId}) click(id);
  EXPECT_EQ(chooser().calls, 0);
  EXPECT_TRUE(::IsWindowVisible(::GetDlgItem(d, W::kNetworkNoteId)));
}

}  // namespace
