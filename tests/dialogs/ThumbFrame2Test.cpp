/*
 * Checks one thumbnail cell: its caption, the content data it keeps, the place of its parts, and
 * how it answers selection, keys, loading and dragging. Most tests fill the cell with setContent
 * and then create its window under a visible host, both through open, and inspect the real child
 * windows with Win32 calls and sent messages. The cells have no browser, so these tests also fix
 * what a cell does when there is nobody to ask for pictures or to move the selection.
 */
#include "dialogs/ThumbFrame2.h"

#include <gtest/gtest.h>

#include <string>

#include "base/IdString.h"
#include "tests/TestSupport.h"
#include "tests/win/WindowTestSupport.h"

namespace {

using QELdialogs::ThumbFrame2;

std::string narrow(const TLabel& text) { return qeltest::text(text); }

class ThumbCell : public ::testing::Test {
 protected:
  // A cell without browser, its window a child of the visible host.
  void open(ThumbFrame2& cell, const char* name) {
    // Path and identifier are locals that end with this function, while the cell lives on in the
    // test; the cell needs its own copy of the identifier.
    TLabel path("C:\\content\\lamp.qel");
    QELbase::IdString id;
    id.parse("0x0A0B0C0D");
    cell.setContent(nullptr, 0, &path, 0, 0, TLabelArg(name), "Lights", 1, 1, 3, &id);
    cell.createChild(host.window, true, nullptr);
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_NE(cell.getHwnd(), nullptr);
  }

  // As a fixture member the host outlives the cells, which are locals of the test bodies.
  qeltest::RecordingHost host{WS_OVERLAPPEDWINDOW | WS_VISIBLE};
};

TEST_F(ThumbCell, TheCaptionShowsTwentyCharactersAndAmpersandsLiterally) {
  // The second and third names are 20 and 21 characters long, on either side of the limit. An
  // ampersand is doubled because a button would otherwise take it as the mark of an access key.
  struct Case {
    const char* name;
    const char* buttonText;
  } cases[] = {
      {"Lamp", "Lamp"},
      {"Twenty characters ok", "Twenty characters ok"},
      {"Twenty-one characters", "Twenty-one character..."},
      {"Salt & Pepper", "Salt && Pepper"},
      {"", ""},
  };
  for (const Case& c : cases) {
    ThumbFrame2 cell;
    open(cell, c.name);
    EXPECT_EQ(narrow(cell.button().getText()), c.buttonText) << c.name;
    EXPECT_EQ(narrow(cell.getName()), c.name) << "the name itself is kept";
    EXPECT_NE(cell.framePicture().getBitmap(), nullptr);
  }
  EXPECT_EQ(narrow(ThumbFrame2::ellipsize(TLabel("abcdef"), 3)), "abc...");
  // The limit counts the text before the dots: 20 + 3 = 23.
  EXPECT_EQ(ThumbFrame2::ellipsize(TLabel("Twenty-one characters"), 20).length(), 23);
}

TEST_F(ThumbCell, ContentIsTakenOverAndTheIdentifierCloned) {
  ThumbFrame2 cell;
  TLabel path("C:\\content\\lamp.qel");
  QELbase::IdString id;
  id.parse("0x0A0B0C0D");
  cell.setContent(nullptr, 7, &path, 8, 1, "Lamp", "Lights", 0, 2, 5, &id);
  EXPECT_EQ(narrow(cell.getPath()), "C:\\content\\lamp.qel");
  ASSERT_NE(cell.getContentId(), nullptr);
  // Another object with an equal value: the caller may change or free its identifier afterwards.
  EXPECT_NE(cell.getContentId(), &id);
  EXPECT_EQ(cell.getContentId()->compare(id), 0);
  EXPECT_EQ(cell.getSourceKind(), 0);
  EXPECT_EQ(cell.getSourceIndex(), 2);
  EXPECT_EQ(cell.getCellIndex(), 5);
  // Null means different things for the two: a null path leaves the old path in place, a null
  // identifier clears the old one.
  cell.setContent(nullptr, 0, nullptr, 0, 0, "Lamp", "Lights", 0, 2, 5, nullptr);
  EXPECT_EQ(cell.getContentId(), nullptr);
  EXPECT_EQ(narrow(cell.getPath()), "C:\\content\\lamp.qel") << "no path object keeps the path";
}

TEST_F(ThumbCell, PartsSitWhereTheCellNeedsThem) {
  ThumbFrame2 cell;
  open(cell, "Lamp");
  RECT r;
  ::GetClientRect(cell.getHwnd(), &r);
  EXPECT_EQ(r.right, 135);
  EXPECT_EQ(r.bottom, 133);
  // Rectangles in the cell's client coordinates, right and bottom exclusive. The frame and the
  // button share the edge at 106 and together fill the 133 rows; the picture lies 8 inside the
  // frame at left and top.
  struct Part {
    QELwin::ControlBase* control;
    RECT expected;
  } parts[] = {
      {&cell.framePicture(), {0, 0, 135, 106}},
      {&cell.picture(), {8, 8, 126, 98}},
      {&cell.button(), {0, 106, 135, 133}},
  };
  // GetWindowRect gives screen coordinates, so both corners are mapped into the cell before they
  // are compared.
  for (const Part& p : parts) {
    ::GetWindowRect(p.control->getHwnd(), &r);
    ::MapWindowPoints(nullptr, cell.getHwnd(), reinterpret_cast<POINT*>(&r), 2);
    EXPECT_EQ(r.left, p.expected.left);
    EXPECT_EQ(r.top, p.expected.top);
    EXPECT_EQ(r.right, p.expected.right);
    EXPECT_EQ(r.bottom, p.expected.bottom);
  }
  EXPECT_TRUE(::GetWindowLongW(cell.button().getHwnd(), GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
  EXPECT_FALSE(::GetWindowLongW(cell.button().getHwnd(), GWL_STYLE) & WS_TABSTOP);
  EXPECT_FALSE(cell.picture().isRealSizeImage());
}

TEST_F(ThumbCell, SelectionMakesTheButtonTheOnlyTabStop) {
  ThumbFrame2 cell;
  open(cell, "Lamp");
  // Reads the style from the window at each call, so it shows the present state and not a
  // remembered one.
  const auto tabStop = [&] {
    return (::GetWindowLongW(cell.button().getHwnd(), GWL_STYLE) & WS_TABSTOP) != 0;
  };
  cell.setSelected(true);
  EXPECT_TRUE(cell.isSelected());
  EXPECT_TRUE(tabStop());
  // Selecting again must set the style, not toggle it.
  cell.setSelected(true);
  EXPECT_TRUE(tabStop());
  cell.setSelected(false);
  EXPECT_FALSE(tabStop());
}

TEST_F(ThumbCell, TheButtonWantsArrowsAndPassesTheRestOn) {
  ThumbFrame2 cell;
  open(cell, "Lamp");
  HWND button = cell.button().getHwnd();
  // Compared for equality, not as a bit test: claiming more than the arrows would keep Tab or
  // Enter from the dialog's own key handling.
  EXPECT_EQ(::SendMessageW(button, WM_GETDLGCODE, 0, 0), DLGC_WANTARROWS);
  ::SetWindowTextW(button, L"typed");
  EXPECT_EQ(qeltest::windowTextOf(button), L"typed") << "the saved procedure still runs";
  // Without a browser, keys move nothing and do no harm.
  ::SendMessageW(button, WM_KEYUP, VK_RIGHT, 0);
}

TEST_F(ThumbCell, WithoutABrowserNothingIsFetchedYetTheCellCountsAsLoaded) {
  ThumbFrame2 cell;
  open(cell, "Lamp");
  EXPECT_FALSE(cell.isLoaded());
  cell.loadBitmap();
  // Loaded means that the attempt was made, not that a picture exists, so showLoadedBitmap has to
  // cope with no bitmap.
  EXPECT_TRUE(cell.isLoaded());
  cell.showLoadedBitmap();
  EXPECT_EQ(cell.picture().getBitmap(), nullptr);
}

TEST_F(ThumbCell, ADragNeedsItToBeAllowedAndAPressOnThePicture) {
  ThumbFrame2 cell;
  open(cell, "Lamp");
  cell.setDragOptions(true, host.window);
  EXPECT_EQ(cell.getDragState(), ThumbFrame2::kDragAllowed);
  // Without a press, a button-up, a timer or a move changes nothing and starts no drag.
  ::SendMessageW(cell.getHwnd(), WM_LBUTTONUP, 0, 0);
  ::SendMessageW(cell.getHwnd(), WM_TIMER, ThumbFrame2::kHoldTimer, 0);
  ::SendMessageW(cell.getHwnd(), WM_MOUSEMOVE, 0, MAKELPARAM(20, 20));
  // The comparison is exact, so a leftover bit for a press or a running drag would fail it.
  EXPECT_EQ(cell.getDragState(), ThumbFrame2::kDragAllowed);
  EXPECT_EQ(::GetCapture(), nullptr);
  cell.setDragOptions(false, nullptr);
  // Withdrawing the permission leaves no state bit behind.
  EXPECT_EQ(cell.getDragState(), 0u);
}

}  // namespace
