/*
 * Drives a real Win32 window that lists managers by nickname, address and ID, and checks its
 * layout, row handling and results. The tests set columns, mode, row rules or a client root before
 * the window is created, because its layout and its first scan depend on them. Rows arrive through
 * addManager, a scan of the client root, records handed over by another thread, or the Add window,
 * and are read back as joined text. Buttons are found by control name and pressed with WM_COMMAND,
 * so the window's own handlers run.
 */
#include "dialogs/OBKscanWindow.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "tests/TestSupport.h"
#include "tests/api/ConnectionTestSupport.h"
#include "tests/dialogs/DialogTestSupport.h"
#include "tests/wincore/ItemTestSupport.h"

namespace {

using QELdialogs::OBKscanWindow;
using itemtest::textOf;
using Info = OBKscanWindow::OBKinfoParam;

// Walks the controls in index order and returns the first whose name matches, or nullptr when none
// does. It finds hidden controls too, which the layout test relies on.
QELwin::ControlBase* named(OBKscanWindow& window, const char* name) {
  for (int32_t i = 0; i < window.controlCount(); ++i) {
    QELwin::ControlBase* c = window.controlAt(i);
    if (textOf(c->getName()) == name) return c;
  }
  return nullptr;
}

// Sends the command a real button press would produce: control ID in the low word, BN_CLICKED in
// the high word. SendMessage returns after the handler has finished, so callers can check the
// effect on the next line. A missing button ends this helper, not the calling test.
void click(OBKscanWindow& window, const char* name) {
  QELwin::ControlBase* button = named(window, name);
  ASSERT_NE(button, nullptr) << name;
  ::SendMessageW(window.getHwnd(), WM_COMMAND, MAKEWPARAM(button->getId(), BN_CLICKED), LPARAM(button->getHwnd()));
}

// Turns each row into its column texts joined by "|". An empty column still adds its separator, so
// a manager without an address in a three-column list reads "typed||0x0102".
std::vector<std::string> rows(OBKscanWindow& window) {
  std::vector<std::string> out;
  for (QELwin::ControlItem* row = window.list().getFirst(nullptr); row; row = row->next(nullptr, 1)) {
    std::string line;
    for (int32_t c = 0; c < row->getColumnCount(); ++c) line += (c ? "|" : "") + textOf(row->getText(c));
    out.push_back(line);
  }
  return out;
}

TEST(OBKscanWindow, TheListIsAsWideAsItsColumnsAndTheButtonsFollowTheLayout) {
  const int32_t bar = ::GetSystemMetrics(SM_CXVSCROLL);
  struct Case {
    bool nickname, address, id, manage;
    // Scroll bar width, plus the shown columns, plus 4. The ID column is 236 wide beside an
    // address column and 256 without one, as the third case shows.
    int32_t listWidth;
    std::vector<const char*> shown;
    std::vector<const char*> hidden;
  };
  const Case cases[] = {
      {true, true, false, false, bar + 105 + 150 + 4, {"OK", "Cancel"}, {"Add", "Remove", "Scan"}},
      {true, true, true, false, bar + 105 + 150 + 236 + 4, {"OK", "Cancel"}, {"Add", "Remove", "Scan"}},
      {true, false, true, true, bar + 105 + 256 + 4, {"Add", "Remove", "Scan", "Select", "Close"}, {}},
      {true, true, true, true, bar + 105 + 150 + 236 + 4, {"Add", "Remove", "Scan", "Select", "Close"}, {}},
  };
  for (const Case& c : cases) {
    OBKscanWindow window;
    window.setColumns(c.nickname, c.address, c.id);
    window.setManageMode(c.manage);
    window.setAtCursor(false);
    window.create(nullptr, nullptr, QELwin::kModeModeless);
    ASSERT_NE(window.getHwnd(), nullptr);
    const QELwin::ControlListView& list = window.list();
    EXPECT_EQ(list.getWidth(), c.listWidth) << c.manage << c.address;
    EXPECT_EQ(list.getHeight(), 216);
    EXPECT_EQ(window.getWidth(), c.listWidth + 24);
    EXPECT_EQ(window.getHeight(), 10 + 216 + 10 + 56);
    // The ID column's index is the number of columns shown before it: 2 after nickname and
    // address, 1 after the nickname alone, and -1 when it is not shown.
    EXPECT_EQ(window.idColumn(), c.id ? int32_t(c.nickname) + int32_t(c.address) : -1);
    EXPECT_NE(::GetWindowLongW(window.getHwnd(), GWL_EXSTYLE) & WS_EX_TOOLWINDOW, 0);
    for (const char* name : c.shown) {
      QELwin::ControlBase* button = named(window, name);
      ASSERT_NE(button, nullptr) << name;
      EXPECT_TRUE(::IsWindowVisible(button->getHwnd())) << name;
      // The buttons sit under the list: 10 above it, 216 of list and 10 below it make 236.
      EXPECT_EQ(button->getY(), 236);
      EXPECT_EQ(button->getWidth(), 67);
    }
    // The buttons of the other layout still exist as controls and are merely invisible; the lookup
    // result is dereferenced without a null check.
    for (const char* name : c.hidden) EXPECT_FALSE(named(window, name)->isVisible()) << name;
    if (c.manage) {
      // Add is at the left edge, Close ends at the list's right edge, Scan is centred, and the
      // other two lie midway between their neighbours. With a scroll bar of 17 the third case has
      // a list width of 382, so Scan is at 167, Close at 325, Remove at 88 and Select at 246.
      const int32_t scan = 10 + (c.listWidth - 67) / 2, close = 10 + c.listWidth - 67;
      EXPECT_EQ(named(window, "Add")->getX(), 10);
      EXPECT_EQ(named(window, "Scan")->getX(), scan);
      EXPECT_EQ(named(window, "Close")->getX(), close);
      EXPECT_EQ(named(window, "Remove")->getX(), (10 + scan) / 2);
      EXPECT_EQ(named(window, "Select")->getX(), (scan + close) / 2);
    } else {
      // The pair is centred on the list with a gap of 12: OK is 67 wide and ends 6 before the
      // middle, Cancel starts 6 after it.
      EXPECT_EQ(named(window, "OK")->getX(), 10 + c.listWidth / 2 - 73);
      EXPECT_EQ(named(window, "Cancel")->getX(), 10 + c.listWidth / 2 + 6);
    }
    window.close(0);
  }
}

// A rule compares the flags under its mask with its bits, and the first match decides. Flags 3
// match the hide rule before the colour rule, so "hidden too" gets no row. Flags 1 miss the first
// rule and match the second, so "red" stays in the list.
TEST(OBKscanWindow, RulesHideOrColourManagersByTheirFlags) {
  OBKscanWindow window;
  window.setColumns(true, true, false);
  window.addRowRule(2, 2, OBKscanWindow::kHide, 0, 0, 0);
  window.addRowRule(1, 1, OBKscanWindow::kColour, 255, 0, 0);
  window.addRowRule(1, 0xFF, OBKscanWindow::kHide, 0, 0, 0);  // stored bits 1: never reached
  window.create(nullptr, nullptr, QELwin::kModeModeless);
  window.addManager("plain", "", "10.0.0.1", 40000, 0, false);
  window.addManager("hidden", "", "10.0.0.2", 1, 2, false);
  window.addManager("red", "", "10.0.0.3", 1, 1, false);
  window.addManager("hidden too", "", "10.0.0.4", 1, 3, false);
  // Flags 2 match the hide rule, but the last argument of true keeps the row in the list.
  window.addManager("forced", "", "10.0.0.5", 1, 2, true);
  EXPECT_EQ(rows(window), (std::vector<std::string>{"plain|10.0.0.1", "red|10.0.0.3", "forced|10.0.0.5"}));
  QELwin::ControlItem* red = window.list().findItemByText("red", 0);
  ASSERT_NE(red, nullptr);
  for (int32_t entry : {0, 3}) {
    const QELwin::ItemColor colour = red->getColor(entry);
    EXPECT_TRUE(colour.set) << entry;
    EXPECT_EQ((std::vector<int>{colour.red, colour.green, colour.blue}), (std::vector<int>{255, 0, 0}));
  }
  EXPECT_FALSE(window.list().findItemByText("plain", 0)->getColor(0).set);
  EXPECT_TRUE(window.isModified());
}

TEST(OBKscanWindow, AnIdListedOnceAfterNormalisingWhileTheIdColumnShows) {
  apitest::ApiObject api;
  QELbase::IdString parsed;
  parsed.parse(connectiontest::kIdA);
  // newText hands over a text that the caller owns, so it goes into an Owned.
  QELbase::Owned<QELapi::TString> literal(parsed.newText());
  const std::string grouped = qeltest::text(*literal);
  // If both spellings were equal, the second add below would be a plain repeat and prove nothing
  // about normalising.
  ASSERT_NE(grouped, connectiontest::kIdA) << "the test needs another spelling of the same ID";
  OBKscanWindow window;
  window.setTranslator(api.operator->(), QELapiInternal::kTranslationsId, "API Scan OBK");
  window.create(nullptr, nullptr, QELwin::kModeModeless);
  window.addManager("first", connectiontest::kIdA, "10.0.0.1", 80, 0, false);
  window.addManager("again", grouped.c_str(), "10.0.0.2", 80, 0, false);
  window.addManager("other", connectiontest::kIdB, "10.0.0.3", 80, 0, false);
  ASSERT_EQ(window.list().getItemCount(false), 2);
  // The first row was added with the other spelling, so finding the grouped one here shows that
  // the ID is rewritten on the way into the list. Column 2 is the ID because nickname and address
  // come first by default.
  EXPECT_EQ(textOf(window.list().getFirst(nullptr)->getText(2)), grouped) << "shown normalised";

  OBKscanWindow noIds;
  noIds.setColumns(true, true, false);
  noIds.create(nullptr, nullptr, QELwin::kModeModeless);
  // The same ID is accepted twice here, since the check for duplicates applies only while the ID
  // column is shown.
  for (int i = 0; i < 2; ++i) noIds.addManager("same", connectiontest::kIdA, "10.0.0.1", 80, 0, false);
  EXPECT_EQ(noIds.list().getItemCount(false), 2);
}

TEST(OBKscanWindow, OkAcceptsWithOrWithoutASelectedRow) {
  for (bool select : {false, true}) {
    OBKscanWindow window;
    window.setColumns(true, true, false);
    // Managers added before the window exists are kept and appear in the list once it opens.
    window.addManager("a", "", "10.0.0.1", 80, 0, false);
    window.addManager("b", "", "10.0.0.2", 81, 5, false);
    // The callback runs while the modal loop is active; the click on OK ends that loop and gives
    // the result 1.
    const INT_PTR result = qeltest::runModalWith(window, nullptr, [&](HWND) {
      // The list may select its first row as it takes the focus.
      window.list().clearSelection();
      if (select) window.list().setSelected(window.list().findItemByText("b", 0), false, true);
      click(window, "OK");
    });
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(window.isAccepted());
    // The selection can still be read after the window has closed.
    Info* chosen = window.getSelected();
    if (!select) {
      EXPECT_EQ(chosen, nullptr);
      continue;
    }
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(textOf(chosen->address), "10.0.0.2");
    EXPECT_EQ(chosen->port, 81);
    EXPECT_EQ(chosen->flags, 5u);
    // Starting at -1 shows that getManagers really wrote the count.
    int32_t count = -1;
    Info** all = window.getManagers(&count);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(textOf(all[0]->nickname), "a");
    // The array holds the same objects that getSelected returns, not copies. The caller releases
    // just the array.
    EXPECT_EQ(all[1], chosen);
    QELbase::release(all);
  }
  OBKscanWindow empty;
  int32_t count = -1;
  // With no managers there is no array to release: the result is nullptr and the count is set to
  // 0.
  EXPECT_EQ(empty.getManagers(&count), nullptr);
  EXPECT_EQ(count, 0);
  const INT_PTR result = qeltest::runModalWith(empty, nullptr, [&](HWND) { click(empty, "Cancel"); });
  EXPECT_EQ(result, 0);
  EXPECT_FALSE(empty.isAccepted());
}

// Flags take no part in the order, as the first case shows: 9 against 0 still compares equal. The
// port is compared as a signed 16-bit number, so 40000 becomes 40000 - 65536 = -25536 and sorts
// before 80.
TEST(OBKscanWindow, RowsOrderByAddressThenSignedPortThenNickname) {
  const Info base("b", "", "10.0.0.1", 80, 0);
  struct Case {
    Info other;
    int32_t sign;
  };
  const Case cases[] = {
      {Info("b", "", "10.0.0.1", 80, 9), 0},
      {Info("b", "", "10.0.0.2", 80, 0), -1},
      {Info("b", "", "10.0.0.0", 80, 0), 1},
      {Info("b", "", "10.0.0.1", 40000, 0), 1},  // 40000 orders before 80
      {Info("b", "", "10.0.0.1", 81, 0), -1},
      {Info("c", "", "10.0.0.1", 80, 0), -1},
      {Info("a", "", "10.0.0.1", 80, 0), 1},
  };
  for (const Case& c : cases) {
    const int32_t result = base.compare(&c.other);
    // Reduces the result to -1, 0 or 1, because the cases fix its sign and not its size.
    EXPECT_EQ((result > 0) - (result < 0), c.sign) << textOf(c.other.address) << ":" << c.other.port;
  }
  // A parameter of an unrelated type, used to show that compare answers 2 for a foreign type, as
  // distinct from 1 for nullptr.
  struct Other final : QELwin::ControlParam {
    ControlParam* clone() const override { return nullptr; }
    int32_t compare(const ControlParam*) const override { return 0; }
  } other;
  EXPECT_EQ(base.compare(nullptr), 1);
  EXPECT_EQ(base.compare(&other), 2);
  std::unique_ptr<QELwin::ControlParam> copy(base.clone());
  EXPECT_EQ(base.compare(copy.get()), 0);
}

// The selection layout starts a scan inside create, while the management layout waits for its Scan
// button.
TEST(OBKscanWindow, TheSelectionLayoutScansWhenShownTheManagementLayoutOnScan) {
  connectiontest::ScanRoot root;
  root.found = {{"one", connectiontest::kIdA, "10.0.0.1", 80}, {"plain", "", "10.0.0.2", 81}};
  for (bool manage : {false, true}) {
    // The root is shared by both passes, so its counter starts again for each.
    root.scans = 0;
    OBKscanWindow window;
    window.setClientRoot(&root);
    window.setManageMode(manage);
    window.create(nullptr, nullptr, QELwin::kModeModeless);
    EXPECT_EQ(root.scans, manage ? 0 : 1);
    if (manage) click(window, "Scan");
    EXPECT_EQ(root.scans, 1);
    // The manager without an identifier is left out.
    EXPECT_EQ(rows(window).size(), 1u);
    EXPECT_EQ(rows(window)[0].substr(0, 13), "one|10.0.0.1|");
    EXPECT_EQ(window.isModified(), manage) << "rows of the first showing are no change, a later scan's are";
    if (manage) {
      click(window, "Scan");
      EXPECT_EQ(root.scans, 2) << "the same scanner again";
      EXPECT_EQ(rows(window).size(), 1u) << "the same ID is listed once";
    }
  }
  OBKscanWindow noRoot;
  // Without a client root the first showing has nothing to scan with, and the list stays empty.
  noRoot.create(nullptr, nullptr, QELwin::kModeModeless);
  EXPECT_EQ(noRoot.list().getItemCount(false), 0);
}

TEST(OBKscanWindow, RecordsFromAnotherThreadAreAddedOnTheWindowsThread) {
  OBKscanWindow window;
  window.create(nullptr, nullptr, QELwin::kModeModeless);
  QELbase::IdString id;
  id.parse(connectiontest::kIdA);
  TLabel nickname("remote"), address("10.1.1.1"), notAnId("plain text");
  // The port 0x10050 does not fit in 16 bits; what remains is 0x0050, which is 80.
  OBKscanWindow::ManagerRecord good{&nickname, static_cast<QELapi::ID*>(&id), &address, 0x10050, 0};
  OBKscanWindow::ManagerRecord bad{&nickname, &notAnId, &address, 7, 0};
  std::thread scanner([&] {
    // The record whose ID field holds a plain text goes first, so the good one also proves that a
    // rejected record does not stop later ones.
    for (OBKscanWindow::ManagerRecord* record : {&bad, &good}) {
      // The notification carries the address of this pointer, which ends with the loop pass, so
      // notify has to read through it before returning. The records themselves live until the test
      // ends.
      OBKscanWindow::ManagerRecord* pointer = record;
      window.notify(nullptr, OBKscanWindow::kManagerFound, &pointer);
    }
    // An unrelated event code and a missing record must both be ignored.
    window.notify(nullptr, 9002, nullptr);
    window.notify(nullptr, OBKscanWindow::kManagerFound, nullptr);
  });
  // Joining does not dispatch window messages, so the records are still waiting when the count is
  // checked next.
  scanner.join();
  EXPECT_EQ(window.list().getItemCount(false), 0) << "nothing before the window's thread handles it";
  EXPECT_TRUE(qeltest::pumpUntil([&] { return window.list().getItemCount(false) == 1; }));
  // Keeps pumping after the first row, so that a late row from the rejected record would show up
  // in the count below.
  qeltest::pumpFor(50);
  ASSERT_EQ(window.list().getItemCount(false), 1);
  auto* info = static_cast<Info*>(window.list().getFirst(nullptr)->getUserData());
  EXPECT_EQ(textOf(info->nickname), "remote");
  EXPECT_EQ(info->port, 0x50) << "the low 16 bits";
}

TEST(OBKscanWindow, RemoveAsksAndRemovesTheSelectedRowsOnYes) {
  for (int answer : {IDNO, IDYES}) {
    OBKscanWindow window;
    window.setManageMode(true);
    window.create(nullptr, nullptr, QELwin::kModeModeless);
    window.addManager("a", "", "10.0.0.1", 80, 0, true);
    window.addManager("b", "", "10.0.0.2", 80, 0, true);
    window.list().clearSelection();
    window.list().setSelected(window.list().findItemByText("a", 0), false, true);
    std::wstring question;
    HWND scan = window.getHwnd();
    // Has to be set up before the click: the Remove handler does not return until the question is
    // answered, so the answer must come from inside its message loop.
    qeltest::whenWindow([scan] { return qeltest::ownedWindowOf(scan); },
                        [&](HWND box) {
                          question = qeltest::itemText(box, 0xFFFF);
                          ::PostMessageW(box, WM_COMMAND, answer, 0);
                        });
    click(window, "Remove");
    EXPECT_EQ(question, L"Are you sure you want to delete the selected entries?");
    EXPECT_EQ(rows(window).size(), answer == IDYES ? 1u : 2u);
    if (answer == IDYES) {
      EXPECT_EQ(rows(window)[0].substr(0, 1), "b");
    }
  }
}

// The click returns while the Add window is still open, with the scan window disabled behind it.
// Accepting the input closes the Add window and enables the scan window again.
TEST(OBKscanWindow, TheAddWindowAddsATypedManager) {
  OBKscanWindow window;
  window.setManageMode(true);
  window.create(nullptr, nullptr, QELwin::kModeModeless);
  HWND scan = window.getHwnd();
  click(window, "Add");
  HWND add = qeltest::ownedWindowOf(scan);
  ASSERT_NE(add, nullptr);
  EXPECT_EQ(qeltest::windowTextOf(add), L"New OBK");
  EXPECT_FALSE(::IsWindowEnabled(scan));
  std::vector<HWND> edits;
  // Collects the edit fields in the child windows' Z order, which puts the nickname first and the
  // ID second.
  for (HWND child = ::GetWindow(add, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
    wchar_t kind[32] = {};
    ::GetClassNameW(child, kind, 32);
    if (std::wstring(kind) == L"Edit") edits.push_back(child);
  }
  ASSERT_EQ(edits.size(), 2u);
  ::SetWindowTextW(edits[0], L"typed");
  ::SetWindowTextW(edits[1], L"0x0102");
  // OK is looked up by its caption, and its control ID is then read from the window itself.
  HWND ok = ::FindWindowExW(add, nullptr, L"Button", L"OK");
  ASSERT_NE(ok, nullptr);
  ::SendMessageW(add, WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(ok), BN_CLICKED), LPARAM(ok));
  EXPECT_TRUE(qeltest::pumpUntil([&] { return !::IsWindow(add); }));
  EXPECT_TRUE(::IsWindowEnabled(scan));
  ASSERT_EQ(rows(window).size(), 1u);
  // No address was entered, so the middle column is empty.
  EXPECT_EQ(rows(window)[0], "typed||0x0102");
}

}  // namespace
