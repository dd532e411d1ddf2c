/*
 * Runs the about dialog on real windows and checks its text, its exit codes, its web button and
 * the hidden spot that opens a test window. The modal tests hand runModalWith a step that runs
 * inside the dialog's own message loop: it copies what it sees into locals and then ends the
 * dialog, and the checks on those copies follow once the loop has returned. The host callback and
 * the page opener outlast a single dialog, so the tests clear or restore them afterwards.
 */
#include "dialogs/AboutDialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/api/ApiTestSupport.h"
#include "tests/dialogs/DialogTestSupport.h"

namespace {

using QELdialogs::AboutDialog;

// Converts a copy because convertTo changes the label in place; the cast to wchar_t holds only
// after that conversion.
std::wstring wide(const TLabel& text) {
  TLabel copy(text);
  copy.convertTo(QELapi::kWide);
  return reinterpret_cast<const wchar_t*>(copy.tcharText(true));
}

const std::wstring kRest =
    L"QEL Content Library\nVersion 3.17.1.0\n\nCopyright (c) the QEL content library team.  All rights "
    L"reserved.\n\nMore QEL content libraries are available from your content provider.";

TEST(AboutDialog, TheTextStartsWithTheHostsLine) {
  apitest::ApiObject api;
  struct Case {
    const char* hostLine;  // null: no host callback
    std::wstring start;
  };
  // An empty host line and no callback at all must look the same: the two line breaks stay, so the
  // text is L"\n\n" + kRest in both cases.
  const Case cases[] = {{"Scene Builder 7", L"Scene Builder 7\n\n"}, {"", L"\n\n"}, {nullptr, L"\n\n"}};
  for (const Case& c : cases) {
    apitest::HostClient host(0);
    host.label = c.hostLine ? c.hostLine : "";
    api->setHostCallback(c.hostLine ? &host : nullptr);
    AboutDialog dialog;
    dialog.setApi(api.operator->());
    EXPECT_EQ(wide(AboutDialog::aboutText(dialog.hostLine())), c.start + kRest) << (c.hostLine ? c.hostLine : "-");
  }
  api->setHostCallback(nullptr);
  AboutDialog dialog;
  dialog.setApi(nullptr);
  EXPECT_EQ(dialog.hostLine().length(), 0);
}

TEST(AboutDialog, EscapeGivesTwoExitAndEnterGiveOne) {
  qeltest::RecordingHost parent;
  struct Case {
    const char* what;
    std::function<void(HWND)> act;
    INT_PTR result;
  };
  // Keys are posted, not sent, so that they pass through the modal loop, where the dialog keyboard
  // handling turns Escape into IDCANCEL (2) and Enter into the default button, here 1. A sent
  // WM_KEYDOWN would go straight to the window procedure and skip that.
  const Case cases[] = {
      {"escape", [](HWND d) { ::PostMessageW(::GetFocus() ? ::GetFocus() : d, WM_KEYDOWN, VK_ESCAPE, 0); }, 2},
      {"enter", [](HWND d) { ::PostMessageW(::GetFocus() ? ::GetFocus() : d, WM_KEYDOWN, VK_RETURN, 0); }, 1},
      {"exit", [](HWND d) { qeltest::clickButton(d, IDOK); }, 1},
      {"close box", [](HWND d) { ::PostMessageW(d, WM_SYSCOMMAND, SC_CLOSE, 0); }, 2},
  };
  for (const Case& c : cases) {
    AboutDialog dialog;
    std::wstring title, text;
    const INT_PTR result = qeltest::runModalWith(dialog, parent.window, [&](HWND d) {
      // Both texts are read before act, which may end the dialog and take its controls away.
      title = qeltest::windowTextOf(d);
      text = qeltest::itemText(d, AboutDialog::kTextId);
      c.act(d);
    });
    EXPECT_EQ(result, c.result) << c.what;
    EXPECT_EQ(title, L"About QEL");
    // No API object was set on this dialog, so the host's line is empty and only its line breaks
    // remain.
    EXPECT_EQ(text, L"\n\n" + kRest);
    EXPECT_EQ(dialog.getHwnd(), nullptr);
  }
}

// The opener lambda captures nothing, so it records the page here instead of in a local of the
// test.
std::vector<std::wstring> g_opened;

TEST(AboutDialog, TheWebButtonOpensTheMakersPageAndStaysOpen) {
  const AboutDialog::PageOpener previous = AboutDialog::setPageOpener([](const wchar_t* page) { g_opened.push_back(page); });
  AboutDialog dialog;
  bool stillOpen = false;
  std::wstring label;
  const INT_PTR result = qeltest::runModalWith(dialog, nullptr, [&](HWND d) {
    label = qeltest::itemText(d, AboutDialog::kWebPageId);
    qeltest::clickButton(d, AboutDialog::kWebPageId);
    // clickButton sends its message, so the button's handler has already finished when this is
    // read.
    stillOpen = ::IsWindowVisible(d);
    qeltest::clickButton(d, IDCANCEL);
  });
  AboutDialog::setPageOpener(previous);
  EXPECT_EQ(result, 2);
  EXPECT_TRUE(stillOpen);
  EXPECT_EQ(g_opened, std::vector<std::wstring>{AboutDialog::kWebPage});
  EXPECT_EQ(L"https://" + label + L"/", AboutDialog::kWebPage) << "the label names the page";
}

TEST(AboutDialog, TheHiddenSpotOpensTheTestWindowWhileTheDialogWaits) {
  AboutDialog dialog;
  // The expected place is in dialog units. MapDialogRect scales each of the four numbers on its
  // own, so a width and a height can travel in right and bottom.
  RECT spot{}, client{}, expected{0, 215, 7, 7};  // x, y, width, height
  // The three flags start with the values that fail, so a test window that never opens cannot
  // pass.
  bool aboutEnabledDuring = true;
  bool testWindowShown = false;
  bool aboutEnabledAfter = false;
  const INT_PTR result = qeltest::runModalWith(dialog, nullptr, [&](HWND d) {
    HWND hidden = ::GetDlgItem(d, AboutDialog::kTestSpotId);
    ::GetWindowRect(hidden, &spot);
    ::MapWindowPoints(nullptr, d, reinterpret_cast<POINT*>(&spot), 2);
    ::GetClientRect(d, &client);
    ::MapDialogRect(d, &expected);
    // Queued before the click, because the click does not return until the test window has closed;
    // the step runs in that window's own loop.
    qeltest::whenWindow([d] { return qeltest::ownedWindowOf(d); },
                        [&, d](HWND test) {
                          testWindowShown = true;
                          aboutEnabledDuring = ::IsWindowEnabled(d);
                          ::EndDialog(test, 0);
                        });
    // The static's click as the system reports it.
    ::SendMessageW(d, WM_COMMAND, MAKEWPARAM(AboutDialog::kTestSpotId, STN_CLICKED), LPARAM(hidden));
    aboutEnabledAfter = ::IsWindowEnabled(d);
    qeltest::clickButton(d, IDOK);
  });
  EXPECT_EQ(result, 1);
  EXPECT_TRUE(testWindowShown);
  EXPECT_FALSE(aboutEnabledDuring);
  EXPECT_TRUE(aboutEnabledAfter);
  EXPECT_EQ((std::vector<LONG>{spot.left, spot.top, spot.right - spot.left, spot.bottom - spot.top}),
            (std::vector<LONG>{expected.left, expected.top, expected.right, expected.bottom}))
      << "7 x 7 dialog units";
  EXPECT_EQ(spot.left, 0);
  EXPECT_GE(spot.bottom, client.bottom - 2) << "in the lower-left corner";
}

TEST(AboutDialog, ADoubleClickOnTheSpotIsIgnored) {
  AboutDialog dialog;
  // Modeless, so the message can be sent and its answer checked without a loop to leave.
  dialog.createModeless(nullptr, false, nullptr);
  ASSERT_NE(dialog.getHwnd(), nullptr);
  HWND hidden = ::GetDlgItem(dialog.getHwnd(), AboutDialog::kTestSpotId);
  EXPECT_EQ(::SendMessageW(dialog.getHwnd(), WM_COMMAND, MAKEWPARAM(AboutDialog::kTestSpotId, STN_DBLCLK),
                           LPARAM(hidden)),
            0);
  EXPECT_EQ(qeltest::ownedWindowOf(dialog.getHwnd()), nullptr);
}

}  // namespace
