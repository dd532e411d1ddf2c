/*
 * Tests the thumbnail browser, a selection window that shows the contents of one category as a
 * grid of cells. Choosing a category builds the cells, a background loader fetches their pictures,
 * and the results reach the cells through the message loop, so the tests pump messages until the
 * loader is idle. Owners registered as listeners are queried during set-up, on selection changes
 * and for the window placement. The browser can also be paired with a classic window, after which
 * each follows the other's selection. One owner here answers those queries and a substitute root
 * supplies pictures, so that both sides of the exchange can be checked.
 */
#include "dialogs/SelectionWindow2Thumbs.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>

#include "tests/dialogs/SelectionTestSupport.h"

namespace {

using namespace seltest;
using QELdialogs::SelectionWindow2;
using QELdialogs::SelectionWindow2Classic;
using QELdialogs::SelectionWindow2Thumbs;
using QELdialogs::ThumbFrame2;
using State = SelectionWindow2::SelectionState;

constexpr const char* kBench = "0x0B0E0C";
constexpr const char* kSofa = "0x050F0A";
constexpr const char* kThrone = "0x07070707";

// An owner that answers the bar flags and the placement, and records every
// code with the placement it was handed back.
class AnsweringOwner : public SelectionWindow2::SWcallback {
 public:
  // The code decides what the argument list holds, so each case must read exactly the types sent
  // with it. Answers go out through the pointers in the list; the return value is 0 for every
  // code.
  int64_t onSelectionQuery(SelectionWindow2*, int32_t code, va_list args) override {
    codes.push_back(code);
    switch (code) {
      case QELdialogs::kQueryShowAboutButton:
      case QELdialogs::kQueryShowMessageCenter:
      case QELdialogs::kQueryShowConfigureButton:
      case QELdialogs::kQueryShowHelpButton:
        *va_arg(args, uint8_t*) = showBar;
        break;
      case QELdialogs::kQueryIsConnected:
        *va_arg(args, uint8_t*) = connected;
        break;
      case QELdialogs::kQueryGetThumbnailPlacement:
        // Four pointers come first, for left, top, width and height, then one for the maximised
        // flag. They must be read in this order.
        for (uint32_t value : placement) *va_arg(args, uint32_t*) = value;
        *va_arg(args, uint8_t*) = maximised;
        break;
      case QELdialogs::kQuerySetThumbnailPlacement:
        // Here the values themselves are passed, not pointers to them.
        for (int32_t& value : handedBack) value = va_arg(args, int32_t);
        // Read as int because smaller integer types are widened to int when passed through a
        // variable argument list.
        handedBackMaximised = va_arg(args, int);
        break;
      default:
        break;
    }
    return 0;
  }
  int count(int32_t code) const { return int(std::count(codes.begin(), codes.end(), code)); }

  std::vector<int32_t> codes;
  // One answer for all four bar queries, so the bar's buttons are wanted together or not at all.
  uint8_t showBar = 0;
  uint8_t connected = 0;
  uint32_t placement[4] = {0, 0, 0, 0};
  uint8_t maximised = 0;
  // Starts at -1 so that a placement that was never handed back cannot pass for the expected one.
  int32_t handedBack[4] = {-1, -1, -1, -1};
  int handedBackMaximised = -1;
};

// The library's own root, except that every content has a picture, made on
// the thread that asks, and that it serves the given API object.
class PictureRoot final : public ClientRoot {
 public:
  // Both pointers are borrowed: the root and the API object must outlive this one.
  PictureRoot(ClientRoot* real, QELapi::Api* api) : m_real(real), m_api(api) {}
  // Nothing to free, since the test keeps the object on its stack and the wrapped root is not
  // owned.
  void destroy(uint32_t) override {}
  int32_t request(int64_t a, int64_t b, int64_t c, int64_t d, int64_t e) override {
    return m_real->request(a, b, c, d, e);
  }
  ContentTable* contentTable() override { return m_real->contentTable(); }
  ContentRecord* contentRecord() override { return m_real->contentRecord(); }
  int32_t monitorTable(Monitor** table) override { return m_real->monitorTable(table); }
  QELapi::BaseObject* createObject(int32_t code) override { return m_real->createObject(code); }
  QELapi::TypeFactory typeFactory() override { return m_real->typeFactory(); }
  QELapi::CompareFunction compareFunction() override { return m_real->compareFunction(); }
  const QELapi::TString* getText(int32_t code, const QELapi::TextRef* language) override {
    return m_real->getText(code, language);
  }
  // Runs on the loader's thread. It makes a new bitmap for each request and keeps no copy of the
  // handle, which goes to the caller. The request is recorded even if the bitmap could not be
  // made; the result tells the two apart.
  bool loadThumbnail(uint32_t, const QELapi::TextRef* path, uint32_t*, int32_t missing, void** bitmap, int64_t,
                     int64_t) override {
    BITMAPINFO info{};
    // A 24-bit picture needs no colour table, and an image size of 0 is allowed for uncompressed
    // data. Rows are padded to four bytes: 118 pixels take 354 bytes, stored as 356.
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), 118, 90, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    *bitmap = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    // The test's thread reads and clears these lists while the loader may still be adding to them.
    // The bitmap is made before the lock to keep it short.
    const std::lock_guard lock(m_mutex);
    paths.push_back(qeltest::text(TLabel(*path)));
    missingFlags.push_back(missing);
    threads.push_back(::GetCurrentThreadId());
    return *bitmap != nullptr;
  }
  QELapi::Api* getApi() override { return m_api; }
  // Lets a test hold the lock while it uses the public lists below directly.
  std::mutex& mutex() { return m_mutex; }

  std::vector<std::string> paths;
  std::vector<int32_t> missingFlags;
  std::vector<DWORD> threads;

 private:
  ClientRoot* m_real;
  QELapi::Api* m_api;
  std::mutex m_mutex;
};

std::vector<std::string> captions(SelectionWindow2Thumbs& browser) {
  std::vector<std::string> out;
  for (int32_t i = 0; i < browser.cellCount(); ++i) out.push_back(narrow(browser.cellAt(i)->getName()));
  return out;
}

// Seats: Bench, Chair, Sofa, Stool, Throne; Lights: Lamp.
class ThumbBrowser : public SelectionContent {
 protected:
  void SetUp() override {
    // The base class writes Chair, Stool and Lamp; the three files added here bring Seats to five
    // cells, enough to start a second row in a grid of four columns.
    SelectionContent::SetUp();
    apitest::writeContent(content / "bench.qel", 11, {{"categoryName", "Seats"}, {"contentName", "Bench"}},
                          kBench);
    apitest::writeContent(content / "sofa.qel", 11, {{"categoryName", "Seats"}, {"contentName", "Sofa"}},
                          kSofa);
    apitest::writeContent(content / "throne.qel", 11, {{"categoryName", "Seats"}, {"contentName", "Throne"}},
                          kThrone);
  }

  std::unique_ptr<SelectionWindow2Thumbs> newBrowser() {
    SelectionWindow2* window =
        SelectionWindow2::create(2, api->getClientRoot(), api->getContentTable(), nullptr, nullptr, false);
    auto* browser = dynamic_cast<SelectionWindow2Thumbs*>(window);
    // A fatal assertion returns without a value and so cannot be used in a function that returns a
    // pointer. Callers get null if the style made another kind of window.
    EXPECT_NE(browser, nullptr);
    return std::unique_ptr<SelectionWindow2Thumbs>(browser);
  }

  // A child of the visible host, shown and painted once.
  void openShown(SelectionWindow2Thumbs& browser) {
    // Assertions in this helper leave the helper only; the calling test goes on after a failure.
    browser.createChild(host.window, true, nullptr);
    ASSERT_NE(browser.getHwnd(), nullptr);
    ::UpdateWindow(browser.getHwnd());
    // The first layout happens after the first painting and arrives as a message, so the loop must
    // run before cells have windows.
    ASSERT_TRUE(qeltest::pumpUntil([&] { return browser.isFirstShown(); }));
  }

  void showSeats(SelectionWindow2Thumbs& browser) {
    browser.selectCategory(rowWithText(browser.categoryList(), "Seats"));
    ASSERT_EQ(browser.cellCount(), 5);
  }

  // Dispatches until the loader has handed over every cell.
  static bool allLoaded(SelectionWindow2Thumbs& browser) {
    // Both conditions are needed: a cell counts as loaded once its result was handed over, and the
    // loader may still be finishing after the last one. With no cells, only the loader is waited
    // for. Tests end with this so that no loading is under way when the browser is destroyed.
    return qeltest::pumpUntil([&] {
      for (int32_t i = 0; i < browser.cellCount(); ++i) {
        if (!browser.cellAt(i)->isLoaded()) return false;
      }
      return !browser.loader().isBusy();
    });
  }
};

TEST_F(ThumbBrowser, StyleTwoIsTheBrowser) {
  std::unique_ptr<SelectionWindow2Thumbs> browser = newBrowser();
  ASSERT_NE(browser, nullptr);
  EXPECT_EQ(narrow(browser->getTitle()), "QEL Thumbnail Browser");
  EXPECT_EQ(browser->getSelectionLevel(), 2);
  EXPECT_FALSE(browser->isDragEnabled());
}

TEST_F(ThumbBrowser, CellsGetWindowsOnlyOnceTheBrowserHasBeenVisible) {
  std::unique_ptr<SelectionWindow2Thumbs> browser = newBrowser();
  RecordingOwner owner;
  browser->setListener(&owner, true);
  // Created hidden: the lists are filled and the first category's cell exists with a selection,
  // but the cell has no window yet.
  browser->createChild(host.window, false, nullptr);
  EXPECT_EQ(rows(browser->categoryList()), (std::vector<std::string>{"Lights", "Seats"}));
  ASSERT_EQ(browser->cellCount(), 1);
  EXPECT_EQ(browser->cellAt(0)->getHwnd(), nullptr);
  EXPECT_FALSE(browser->isFirstShown());
  EXPECT_EQ(selectionOf(*browser), std::string("Lights/Lamp/") + kLamp);
  EXPECT_EQ(owner.count(QELdialogs::kQuerySelectionChanged), 1) << "the source rebuild's";

  browser->show(0);
  ::UpdateWindow(browser->getHwnd());
  ASSERT_TRUE(qeltest::pumpUntil([&] { return browser->isFirstShown(); }));
  ASSERT_NE(browser->cellAt(0)->getHwnd(), nullptr);
  // Cells are children of the scrolling panel, not of the browser itself.
  EXPECT_EQ(::GetParent(browser->cellAt(0)->getHwnd()), browser->panel().getHwnd());
  EXPECT_TRUE(browser->cellAt(0)->isSelected());
  EXPECT_EQ(owner.count(QELdialogs::kQuerySelectionChanged), 2) << "the first layout announces the selection";
  EXPECT_TRUE(allLoaded(*browser));
}

TEST_F(ThumbBrowser, ACategoryShowsItsContentsInTableOrderWithTheFirstSelected) {
  std::unique_ptr<SelectionWindow2Thumbs> browser = newBrowser();
  openShown(*browser);
  showSeats(*browser);
  // This is the order of the names. It matches neither the order in which the files were written
  // nor that of the identifiers, where Chair would lead and Bench come last.
  EXPECT_EQ(captions(*browser), (std::vector<std::string>{"Bench", "Chair", "Sofa", "Stool", "Throne"}));
  EXPECT_EQ(browser->getSelectedIndex(), 0);
  EXPECT_EQ(selectionOf(*browser), std::string("Seats/Bench/") + kBench);
  for (int32_t i = 0; i < browser->cellCount(); ++i) {
    EXPECT_EQ(browser->cellAt(i)->getCellIndex(), i);
    EXPECT_EQ(narrow(browser->cellAt(i)->getCategory()), "Seats");
    EXPECT_NE(narrow(browser->cellAt(i)->getPath()).find(".qel"), std::string::npos);
  }
  EXPECT_TRUE(allLoaded(*browser));
}

TEST_F(ThumbBrowser, FiveCellsInFourColumnsMakeTwoRows) {
  std::unique_ptr<SelectionWindow2Thumbs> browser = newBrowser();
  openShown(*browser);
  // The client 578 wide, whatever the frame.
  RECT outer, client;
  ::GetWindowRect(browser->getHwnd(), &outer);
  ::GetClientRect(browser->getHwnd(), &client);
  // setPosition takes the outer width, so the frame's share, outer width less client width, is
  // added to reach a client width of exactly 578.
  browser->setPosition(0, 0, 578 + (outer.right - outer.left - client.right), 400, nullptr);
  ASSERT_EQ(browser->getColumns(), 4);
  showSeats(*browser);
  // Two rows of 137 plus 2 make 276.
  EXPECT_EQ(browser->panel().getContentSize(true), 2 * 137 + 2);
  // Columns are 139 apart and rows 137, both starting at 4. The fifth cell, index 4, is back in
  // column 0, one row down at 4 + 137 = 141.
  const POINT expected[] = {{4, 4}, {143, 4}, {282, 4}, {421, 4}, {4, 141}};
  for (int32_t i = 0; i < 5; ++i) {
    EXPECT_EQ(browser->cellAt(i)->getX(), expected[i].x) << i;
    EXPECT_EQ(browser->cellAt(i)->getY(), expected[i].y) << i;
  }
  // With four columns, up and down move by 4 and left and right by 1. A move that would leave the
  // five cells is ignored: down from 1 would be 5, up from 3 would be -1. Right from 3 goes on to
  // the next row, and left from 4 comes back.
  struct Move {
    int32_t from, key, to;
  } moves[] = {
      {0, VK_DOWN, 4}, {1, VK_DOWN, 1},  {4, VK_UP, 0},    {3, VK_UP, 3},
      {0, VK_LEFT, 0}, {4, VK_RIGHT, 4}, {3, VK_RIGHT, 4}, {4, VK_LEFT, 3},
  };
  for (const Move& m : moves) {
    // Sets the start for each move, so that no case depends on the result of the one before.
    browser->selectIndex(m.from);
    browser->moveSelectionByKey(m.key);
    EXPECT_EQ(browser->getSelectedIndex(), m.to) << m.from << " key " << m.key;
  }
  EXPECT_TRUE(allLoaded(*browser));
}

TEST_F(ThumbBrowser, ColumnsFollowTheClientWidth) {
  // The values agree with (width - 22) / 139 rounded down, but never less than 2. So 578 gives 556
  // / 139 = 4, one pixel less gives 3, 299 would give 1 and is raised to 2, and 1000 gives 7.
  const std::pair<int32_t, int32_t> cases[] = {{578, 4}, {577, 3}, {300, 2}, {299, 2}, {0, 2}, {1000, 7}};
  for (const auto& [width, columns] : cases)
    EXPECT_EQ(SelectionWindow2Thumbs::columnsFor(width), columns) << width;
}

TEST_F(ThumbBrowser, SelectingACellTellsTheOwnersOnceAndMovesTheFrame) {
  std::unique_ptr<SelectionWindow2Thumbs> browser = newBrowser();
  RecordingOwner owner;
  browser->setListener(&owner, true);
  openShown(*browser);
  showSeats(*browser);
  // Drops the queries from opening the browser and choosing the category, so the comparison below
  // sees those of the click alone.
  owner.codes.clear();

  // A click on a cell's caption selects it.
  ThumbFrame2* stool = browser->cellAt(3);
  ::SendMessageW(stool->getHwnd(), WM_COMMAND, MAKEWPARAM(stool->button().getId(), BN_CLICKED),
                 LPARAM(stool->button().getHwnd()));
  EXPECT_EQ(owner.codes, (std::vector<int32_t>{QELdialogs::kQuerySelectionChanged}));
  EXPECT_EQ(selectionOf(*browser), std::string("Seats/Stool/") + kStool);
  EXPECT_TRUE(stool->isSelected());
  EXPECT_FALSE(browser->cellAt(0)->isSelected());
  EXPECT_EQ(stool->getDragState(), 0u) << "dragging is off";
  // Looks at the caption button inside the cell, since that is the window that takes the keyboard
  // focus.
  const auto style = [](ThumbFrame2* cell) { return ::GetWindowLongW(cell->button().getHwnd(), GWL_STYLE); };
  EXPECT_TRUE(style(stool) & WS_TABSTOP) << "only the selected cell is a tab stop";
  EXPECT_FALSE(style(browser->cellAt(0)) & WS_TABSTOP);

  browser->selectIndex(3);
  EXPECT_EQ(owner.codes.size(), 1u) << "no change, no query";
  // Out of range: nothing is marked, yet the change is told.
  browser->selectIndex(9);
  EXPECT_EQ(owner.codes.size(), 2u);
  // The category remains while name and identifier are empty, which is how a window without a
  // selected content reports itself.
  EXPECT_EQ(selectionOf(*browser), "Seats//-");
  EXPECT_FALSE(stool->isSelected());
  EXPECT_TRUE(allLoaded(*browser));
}

TEST_F(ThumbBrowser, AnEmptyCategoryHasNoCellsButStillAnnouncesNoSelection) {
  std::unique_ptr<SelectionWindow2Thumbs> browser = newBrowser();
  RecordingOwner owner;
  browser->setListener(&owner, true);
  openShown(*browser);
  owner.codes.clear();
  // Called directly because the category list has no such row to select.
  browser->buildThumbnails(TLabel("Nothing"));
  EXPECT_EQ(browser->cellCount(), 0);
  EXPECT_EQ(browser->getSelectedIndex(), -1);
  // No rows leave just the 2 that are added to any number of them.
  EXPECT_EQ(browser->panel().getContentSize(true), 2);
  EXPECT_EQ(owner.count(QELdialogs::kQuerySelectionChanged), 1);
  EXPECT_TRUE(qeltest::pumpUntil([&] { return !browser->loader().isBusy(); }));
}

// The name and the identifier must both fit the same content. If either points elsewhere the
// browser falls back to the first cell, Bench, but the wanted category is still opened.
TEST_F(ThumbBrowser, APendingStateSelectsItsContentUnlessTheNameDiffers) {
  struct Case {
    const char* name;
    const char* id;
    const char* selected;
  } cases[] = {
      {"Sofa", kSofa, "Sofa"},
      {"Settee", kSofa, "Bench"},  // same content under another name: the first cell
      {"Sofa", kThrone, "Bench"},
  };
  for (const Case& c : cases) {
    std::unique_ptr<SelectionWindow2Thumbs> browser = newBrowser();
    State wanted;
    wanted.category = "Seats";
    wanted.name = c.name;
    const QELbase::IdString id = idOf(c.id);
    wanted.setId(&id);
    // Set before the window exists; the state waits until the lists are filled and is applied
    // then.
    browser->setSelectionState(&wanted);
    openShown(*browser);
    EXPECT_EQ(selectedText(browser->categoryList()), "Seats") << c.name;
    ThumbFrame2* cell = browser->cellAt(browser->getSelectedIndex());
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(narrow(cell->getName()), c.selected) << c.name << " " << c.id;
    EXPECT_TRUE(cell->isSelected());
    EXPECT_TRUE(allLoaded(*browser));
  }
}

TEST_F(ThumbBrowser, SetUpAsksTheOwnerInOrderAndShowsTheBarItsAnswersWant) {
  // The bar adds 33 to the minimum client height, 347 against 314. The mnemonic in the button's
  // text is there only when the bar is shown.
  struct Case {
    uint8_t showBar;
    int32_t minimumClientHeight;
    const char* aboutText;
  } cases[] = {{0, 314, "About"}, {1, 347, "&About"}};
  for (const Case& c : cases) {
    std::unique_ptr<SelectionWindow2Thumbs> browser = newBrowser();
    AnsweringOwner owner;
    owner.showBar = c.showBar;
    owner.connected = 1;
    browser->setListener(&owner, true);
    browser->createChild(host.window, true, nullptr);
    // No translations id: no dialog names asked; no placement query for a child.
    const std::vector<int32_t> setUp(owner.codes.begin(), owner.codes.begin() + 6);
    // Compares the sequence, not just the set of queries. Queries after the first six, such as
    // selection changes, are left out.
    EXPECT_EQ(setUp, (std::vector<int32_t>{16, 7, 9, 10, 5, 12}));
    EXPECT_TRUE(browser->isConnected());
    EXPECT_EQ(browser->aboutButton().isVisible(), c.showBar != 0);
    EXPECT_EQ(narrow(browser->aboutButton().getText()), c.aboutText);
    EXPECT_EQ(browser->messageCenterIcon().isVisible(), c.showBar != 0);
    RECT outer, client;
    ::GetWindowRect(browser->getHwnd(), &outer);
    ::GetClientRect(browser->getHwnd(), &client);
    // The minimum is an outer height, so the frame's share is taken off to compare client heights.
    EXPECT_EQ(browser->getMinimumWindowHeight() - ((outer.bottom - outer.top) - client.bottom),
              c.minimumClientHeight);
    EXPECT_EQ(client.right, 578) << "the default width";
    EXPECT_EQ(client.bottom, c.minimumClientHeight);
    if (c.showBar) {
      owner.codes.clear();
      browser->aboutButton().notify(QELwin::kStopNever, QELwin::kEventClicked);
      browser->helpButton().notify(QELwin::kStopNever, QELwin::kEventClicked);
      browser->configureButton().notify(QELwin::kStopNever, QELwin::kEventClicked);
      browser->messageCenterLink().notify(QELwin::kStopNever, QELwin::kEventClicked);
      // One code per click, in the order of the four clicks above: about, help, configure, message
      // center.
      EXPECT_EQ(owner.codes, (std::vector<int32_t>{6, 13, 11, 8}));
    }
  }
}

TEST_F(ThumbBrowser, AModelessBrowserTakesItsPlacementFromTheOwnerAndHandsItBack) {
  auto browser = newBrowser();
  AnsweringOwner owner;
  // Left, top, width and height of the outer window, in that order.
  owner.placement[0] = 30;
  owner.placement[1] = 40;
  owner.placement[2] = 100;  // below the minimum: the default width
  owner.placement[3] = 500;
  browser->setListener(&owner, true);
  browser->createModeless(host.window, false, nullptr);
  ASSERT_NE(browser->getHwnd(), nullptr);
  EXPECT_EQ(owner.count(QELdialogs::kQueryGetThumbnailPlacement), 1);
  RECT outer, client;
  ::GetWindowRect(browser->getHwnd(), &outer);
  ::GetClientRect(browser->getHwnd(), &client);
  const int32_t frameWidth = (outer.right - outer.left) - client.right;
  // The refused width of 100 is replaced by the default client width plus the frame, while the
  // height of 500 is taken over as the outer height.
  EXPECT_EQ(outer.right - outer.left, 578 + frameWidth);
  EXPECT_EQ(outer.bottom - outer.top, 500);
  EXPECT_EQ(outer.left, 30);
  EXPECT_EQ(outer.top, 40);

  // Closing hands back the placement the window really had, so the width returned is the corrected
  // one and not the 100 the owner gave. The browser object itself lives on until its pointer goes.
  browser->close(0);
  EXPECT_EQ(owner.count(QELdialogs::kQuerySetThumbnailPlacement), 1);
  EXPECT_EQ(owner.handedBack[0], 30);
  EXPECT_EQ(owner.handedBack[1], 40);
  EXPECT_EQ(owner.handedBack[2], 578 + frameWidth);
  EXPECT_EQ(owner.handedBack[3], 500);
  EXPECT_EQ(owner.handedBackMaximised, 0);
  EXPECT_EQ(browser->cellCount(), 0) << "cells go with the window";
}

TEST_F(ThumbBrowser, MaximiseOnShowActsOnTheFirstShowOnly) {
  auto browser = newBrowser();
  AnsweringOwner owner;
  owner.maximised = 1;
  browser->setListener(&owner, true);
  browser->createModeless(host.window, false, nullptr);
  browser->show(0);
  EXPECT_TRUE(::IsZoomed(browser->getHwnd()));
  ::ShowWindow(browser->getHwnd(), SW_RESTORE);
  // The owner's flag was used up by the first show, so a window the user has restored stays
  // restored when it is shown again.
  browser->show(0);
  EXPECT_FALSE(::IsZoomed(browser->getHwnd()));
  browser->close(0);
}

TEST_F(ThumbBrowser, TheShownCategoryRemovedGivesWayToItsNeighbour) {
  std::unique_ptr<SelectionWindow2Thumbs> browser = newBrowser();
  openShown(*browser);
  TLabel tables("Tables");
  // An added category is also selected. It has no contents in the table, so the grid becomes
  // empty.
  sendCategoryEvent(*browser, QELcls::kEventCategoryAdded, tables);
  EXPECT_EQ(rows(browser->categoryList()), (std::vector<std::string>{"Lights", "Seats", "Tables"}));
  EXPECT_EQ(selectedText(browser->categoryList()), "Tables");
  EXPECT_EQ(browser->cellCount(), 0);
  sendCategoryEvent(*browser, QELcls::kEventCategoryRemoved, tables);
  EXPECT_EQ(selectedText(browser->categoryList()), "Seats") << "the last one: the one before it";
  EXPECT_EQ(browser->cellCount(), 5);
  TLabel lights("Lights");
  browser->selectCategory(rowWithText(browser->categoryList(), "Lights"));
  // Lights is the first row and has none before it, so the selection goes to the one after it,
  // Seats, and the grid is rebuilt from its first cell.
  sendCategoryEvent(*browser, QELcls::kEventCategoryRemoved, lights);
  EXPECT_EQ(rows(browser->categoryList()), (std::vector<std::string>{"Seats"}));
  EXPECT_EQ(narrow(browser->cellAt(0)->getName()), "Bench");
  EXPECT_TRUE(allLoaded(*browser));
}

TEST_F(ThumbBrowser, ACategoryAddedToTheShownProjectAppears) {
  QELcls::ContentClient* client = api->getContentClient(true);
  ASSERT_NE(client, nullptr);
  QELcls::ProjectTable* projects = client->getProjectTable();
  ASSERT_NE(projects, nullptr);
  QELcls::Project* project = projects->createProject(1, QELcls::kProjectNew, 0, nullptr);
  ASSERT_NE(project, nullptr);
  // The project table is the fourth argument; it is what lets the browser show a project in place
  // of the content table.
  std::unique_ptr<SelectionWindow2Thumbs> browser(static_cast<SelectionWindow2Thumbs*>(
      SelectionWindow2::create(2, api->getClientRoot(), api->getContentTable(), projects, nullptr, false)));
  State shown;
  // Only the project is chosen; a new project has no categories, so the list starts out empty.
  shown.projectIndex = project->getIndex();
  browser->setSelectionState(&shown);
  openShown(*browser);
  ASSERT_EQ(browser->getProjectIndex(), project->getIndex());
  EXPECT_TRUE(rows(browser->categoryList()).empty());
  const TLabel tables("Tables");
  const QELapi::TextRef category(tables);
  ASSERT_TRUE(project->add(nullptr, &category, nullptr));
  // The browser hears of the new category through the message loop, not during the call to add.
  ASSERT_TRUE(qeltest::pumpUntil([&] { return !rows(browser->categoryList()).empty(); }));
  EXPECT_EQ(rows(browser->categoryList()), (std::vector<std::string>{"Tables"}));
  // The API object is shared by the whole process, so the project is removed again to keep it out
  // of later tests.
  projects->deleteProject(project->getIndex());
}

TEST_F(ThumbBrowser, AClientUpdateKeepsTheSelectionAndDropsTheEventsMeanwhile) {
  std::unique_ptr<SelectionWindow2Thumbs> browser = newBrowser();
  openShown(*browser);
  showSeats(*browser);
  browser->selectIndex(2);
  TLabel lost("Lost");
  // The event with data marks the start of the update and the one without data its end. Lost, sent
  // in between, is ignored; at the end the lists are rebuilt from the table and Sofa, index 2, is
  // selected again.
  browser->notify(nullptr, QELcls::kEventClientBusy, browser.get());
  sendCategoryEvent(*browser, QELcls::kEventCategoryAdded, lost);
  browser->notify(nullptr, QELcls::kEventClientBusy, nullptr);
  EXPECT_EQ(rows(browser->categoryList()), (std::vector<std::string>{"Lights", "Seats"}));
  EXPECT_EQ(selectionOf(*browser), std::string("Seats/Sofa/") + kSofa);
  EXPECT_TRUE(allLoaded(*browser));
}

TEST_F(ThumbBrowser, APairedClassicWindowIsFollowedAndKnowsItsBrowser) {
  std::unique_ptr<SelectionWindow2Classic> classic(newWindow());
  classic->createChild(host.window, true, nullptr);
  std::unique_ptr<SelectionWindow2Thumbs> browser = newBrowser();
  // One call links both sides: the classic window learns its browser, and each becomes a listener
  // of the other.
  browser->setCompanion(classic.get());
  EXPECT_EQ(classic->getThumbnailBrowser(), browser.get());
  EXPECT_TRUE(classic->isListener(static_cast<SelectionWindow2::SWcallback*>(browser.get())));
  EXPECT_TRUE(browser->isListener(static_cast<SelectionWindow2::SWcallback*>(classic.get())));
  openShown(*browser);

  classic->categoryList().setSelected(rowWithText(classic->categoryList(), "Seats"), false, true);
  EXPECT_EQ(selectedText(browser->categoryList()), "Seats");
  classic->contentList().setSelected(rowWithText(classic->contentList(), "Sofa"), false, true);
  EXPECT_EQ(selectionOf(*browser), std::string("Seats/Sofa/") + kSofa);

  // The connection state is handed on to the companion.
  browser->setConnected(true);
  EXPECT_TRUE(classic->isConnected());

  // Undoes the link on both sides, so the later choice of Chair no longer reaches the browser,
  // which stays on Sofa.
  browser->setCompanion(nullptr);
  EXPECT_EQ(classic->getThumbnailBrowser(), nullptr);
  EXPECT_FALSE(classic->isListener(static_cast<SelectionWindow2::SWcallback*>(browser.get())));
  classic->contentList().setSelected(rowWithText(classic->contentList(), "Chair"), false, true);
  EXPECT_EQ(selectionOf(*browser), std::string("Seats/Sofa/") + kSofa) << "no longer followed";
  EXPECT_TRUE(allLoaded(*browser));
}

TEST_F(ThumbBrowser, AfterAScrollTheLoaderGoesOnFromOneRowAboveTheView) {
  // Eight tables in two columns: four rows, more than the grid shows.
  for (int i = 0; i < 8; ++i) {
    const std::string name = "Table " + std::to_string(i);
    // Gives 0x7A00 to 0x7A07, a different identifier for each of the eight files.
    const std::string id = "0x7A0" + std::to_string(i);
    apitest::writeContent(content / (name + ".qel"), 11, {{"categoryName", "Tables"}, {"contentName", name}},
                          id);
  }
  std::unique_ptr<SelectionWindow2Thumbs> browser = newBrowser();
  openShown(*browser);
  // Far too narrow for a row of cells, so the minimum of two columns applies.
  browser->setPosition(0, 0, 100, 100, nullptr);
  ASSERT_EQ(browser->getColumns(), 2);
  browser->selectCategory(rowWithText(browser->categoryList(), "Tables"));
  ASSERT_EQ(browser->cellCount(), 8);
  ASSERT_TRUE(allLoaded(*browser));
  EXPECT_EQ(browser->panel().getContentSize(true), 4 * 137 + 2);

  // The next index is the first cell of the row above the topmost visible one: (scroll / 137 - 1)
  // * 2, but not below 0. A scroll of 136 is still in row 0 and gives 0; 274 is row 2 and gives (2
  // - 1) * 2 = 2, as does 276.
  struct Case {
    int32_t scroll, nextIndex;
  } cases[] = {{0, 0}, {136, 0}, {137 * 2, 2}, {137 * 2 + 2, 2}};
  for (const Case& c : cases) {
    browser->panel().scrollTo(true, c.scroll);
    // Makes sure the panel took the position unchanged; a limited one would make the expected
    // index wrong.
    ASSERT_EQ(browser->panel().getScrollPos(true), c.scroll);
    EXPECT_EQ(browser->loader().getNextIndex(), c.nextIndex) << c.scroll;
  }
  // Selecting a cell out of view scrolls it in, and the loader follows.
  browser->panel().scrollTo(true, 0);
  browser->selectIndex(7);
  const int32_t top = browser->panel().getScrollPos(true);
  // More than one row down, so the formula in the next check cannot go negative and needs no lower
  // limit.
  EXPECT_GT(top, 137);
  EXPECT_EQ(browser->loader().getNextIndex(), (top / 137 - 1) * 2);
  browser->selectIndex(0);
  EXPECT_EQ(browser->panel().getScrollPos(true), 0);
}

TEST_F(ThumbBrowser, ArrowKeysMoveOnKeyUpFromTheFocusedCaption) {
  std::unique_ptr<SelectionWindow2Thumbs> browser = newBrowser();
  openShown(*browser);
  showSeats(*browser);
  ::SetForegroundWindow(host.window);
  HWND button = browser->cellAt(0)->button().getHwnd();
  ::SetFocus(button);
  // The rest of the test rests on the focus being here, because keys count only for the caption
  // that holds it.
  ASSERT_EQ(::GetFocus(), button);
  ::SendMessageW(button, WM_KEYDOWN, VK_RIGHT, 0);
  EXPECT_EQ(browser->getSelectedIndex(), 0) << "not on key-down";
  ::SendMessageW(button, WM_KEYUP, VK_RIGHT, 0);
  EXPECT_EQ(browser->getSelectedIndex(), 1);
  EXPECT_EQ(::GetFocus(), browser->cellAt(1)->button().getHwnd()) << "the focus moves with the selection";
  // From a caption that does not hold the focus, nothing moves.
  ::SendMessageW(browser->cellAt(3)->button().getHwnd(), WM_KEYUP, VK_RIGHT, 0);
  // The focus is on the caption of cell 1, so a key sent to cell 3 is ignored.
  EXPECT_EQ(browser->getSelectedIndex(), 1);
  EXPECT_TRUE(allLoaded(*browser));
}

TEST_F(ThumbBrowser, PicturesArriveInTheCellsFromTheLoaderThreadWithProgressMessages) {
  PictureRoot root(api->getClientRoot(), api.api);
  apitest::HostClient hostClient(0);
  api->setHostCallback(&hostClient);
  std::unique_ptr<SelectionWindow2Thumbs> browser(static_cast<SelectionWindow2Thumbs*>(
      SelectionWindow2::create(2, &root, api->getContentTable(), nullptr, nullptr, false)));
  openShown(*browser);
  // Lets the first category, Lights, finish loading, so that its messages and paths can be cleared
  // before Seats is measured.
  ASSERT_TRUE(allLoaded(*browser));
  hostClient.shown.clear();
  {
    const std::lock_guard lock(root.mutex());
    // Only the paths are cleared. The thread and flag lists keep their entries from Lamp, so the
    // loops at the end cover that request too.
    root.paths.clear();
  }
  showSeats(*browser);
  ASSERT_TRUE(allLoaded(*browser));
  // The picture is waited for separately from the loaded state, on the last cell of the five.
  ASSERT_TRUE(qeltest::pumpUntil([&] { return browser->cellAt(4)->picture().getBitmap() != nullptr; }));
  for (int32_t i = 0; i < browser->cellCount(); ++i) EXPECT_NE(browser->cellAt(i)->picture().getBitmap(), nullptr);

  std::vector<std::string> progress;
  for (const auto& shown : hostClient.shown) progress.push_back(std::to_string(shown.kind) + " " + shown.text);
  // One message at the start and one at the end for the whole category, not one for each picture.
  EXPECT_EQ(progress, (std::vector<std::string>{"5 Building Thumbnails", "6 Done Building Thumbnails"}));
  EXPECT_EQ(hostClient.shown.front().title, "QEL API");

  const std::lock_guard lock(root.mutex());
  ASSERT_EQ(root.paths.size(), 5u) << "each seat once";
  EXPECT_NE(root.paths.back().find("throne.qel"), std::string::npos);
  for (DWORD thread : root.threads) EXPECT_NE(thread, ::GetCurrentThreadId());
  for (int32_t missing : root.missingFlags) EXPECT_EQ(missing, 0) << "every file is available";
  // The callback is a local of this test while the API object is shared, so it must be taken out
  // before the test returns.
  api->setHostCallback(nullptr);
}

TEST_F(ThumbBrowser, TheClassicWindowsThumbnailsButtonOpensOnePairedBrowser) {
  std::unique_ptr<SelectionWindow2Classic> classic(newWindow());
  RecordingOwner owner;
  classic->setListener(&owner, true);
  classic->createChild(host.window, true, nullptr);
  classic->categoryList().setSelected(rowWithText(classic->categoryList(), "Seats"), false, true);
  classic->contentList().setSelected(rowWithText(classic->contentList(), "Stool"), false, true);

  classic->thumbnailsButton().notify(QELwin::kStopNever, QELwin::kEventClicked);
  auto* browser = dynamic_cast<SelectionWindow2Thumbs*>(classic->getThumbnailBrowser());
  ASSERT_NE(browser, nullptr);
  // A second click keeps the browser that is already open and does not create another.
  classic->thumbnailsButton().notify(QELwin::kStopNever, QELwin::kEventClicked);
  EXPECT_EQ(classic->getThumbnailBrowser(), browser) << "one at a time";
  EXPECT_EQ(browser->getMode(), QELwin::kModeModeless);
  EXPECT_TRUE(::IsWindowVisible(browser->getHwnd()));
  EXPECT_EQ(selectionOf(*browser), std::string("Seats/Stool/") + kStool);
  // The owner listens to the classic window alone, so the browser's query can reach it only by way
  // of that window.
  EXPECT_GE(owner.count(QELdialogs::kQueryGetThumbnailPlacement), 1)
      << "passed on to the classic window's owners";
  EXPECT_FALSE(browser->aboutButton().isVisible()) << "the classic window shows no bar";
  ASSERT_TRUE(qeltest::pumpUntil([&] { return browser->isFirstShown(); }));

  // A choice in the browser is followed by the classic window.
  browser->selectIndex(0);
  // The browser is a listener of the classic window and the reverse, so one choice here must
  // settle with both on Bench.
  EXPECT_EQ(selectedText(classic->contentList()), "Bench");
  EXPECT_EQ(selectionOf(*browser), std::string("Seats/Bench/") + kBench);
  EXPECT_TRUE(allLoaded(*browser));

  // The classic window closes its browser, which deletes itself.
  owner.codes.clear();
  // The browser pointer must not be used after this call, as the object is gone; the classic
  // window is asked instead. The browser's placement still reaches the owner on the way out, once.
  classic->close(0);
  EXPECT_EQ(classic->getThumbnailBrowser(), nullptr);
  EXPECT_EQ(owner.count(QELdialogs::kQuerySetThumbnailPlacement), 1);
}

}  // namespace
