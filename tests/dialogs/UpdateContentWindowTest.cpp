/*
 * Checks the window that edits how a content client reaches its OBK, and the two calls that run
 * the connection dialogs. Settings make a round trip: a control's change goes to the client
 * through setConnectionSettings, and the window then reads the client again to fill its fields, so
 * tests compare both the recorded calls and what is shown. Rescans run through a scripted job that
 * calls the listening window back and notes its controls after each report. Scan windows and
 * message boxes are modal, so whoever answers them is registered with whenWindow before the action
 * that opens them.
 */
#include "dialogs/UpdateContentWindow.h"

#include <gtest/gtest.h>
#include <commctrl.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "api/APIMessages.h"
#include "dialogs/ConnectionDialogs.h"
#include "tests/api/ConnectionTestSupport.h"
#include "tests/dialogs/DialogTestSupport.h"

namespace {

using QELdialogs::UpdateContentWindow;
using W = UpdateContentWindow;

// A content client that keeps what it is told; flags 0 with one text
// changes only that text, as the connection window expects of a client.
class Client final : public clstest::ClientBase {
 public:
  // One recorded call. The defaulted comparison covers each field, so an expected call has to
  // state the unused arguments too, as empty texts and zeros.
  struct Set {
    uint32_t flags;
    std::string executable;
    std::string address;
    uint16_t port;
    bool operator==(const Set&) const = default;
  };
  void getConnectionSettings(uint32_t* m, QELapi::TString* path, QELapi::TString* a, uint16_t* p) override {
    *m = flags;
    *p = port;
    // The two text outputs may be null when the caller does not want them; flags and port are
    // written without a check.
    if (path) path->assignTyped(QELapi::TextRef(executable.c_str()));
    if (a) a->assignTyped(QELapi::TextRef(address.c_str()));
  }
  int64_t setConnectionSettings(uint32_t m, const QELapi::TextRef* path, const QELapi::TextRef* a,
                                uint16_t p) override {
    const Set set{m, connectiontest::narrow(path), connectiontest::narrow(a), p};
    sets.push_back(set);
    // Zero flags and empty texts mean no change. The port is the exception: with flags set, 0 is a
    // real value. So {64, 0} stores port 0, while an address sent with flags 0 and port 0 leaves
    // 40000 standing.
    if (m != 0) flags = m;
    if (!set.executable.empty()) executable = set.executable;
    if (!set.address.empty()) address = set.address;
    if (m != 0 || p != 0) port = p;
    return 1;
  }
  // Both jobs stay null unless a test sets them, and they remain the property of that test.
  QELcls::RescanJob* newManagerRescanJob() override { return managerJob; }
  QELcls::RescanJob* newLocalRescanJob() override { return localJob; }

  QELcls::RescanJob* managerJob = nullptr;
  QELcls::RescanJob* localJob = nullptr;
  uint32_t flags = 0;
  std::string executable;
  std::string address;
  uint16_t port = 0;
  std::vector<Set> sets;
};

// A rescan job that reports its steps when it runs, or, standing in for the
// client's start, as soon as the window listens; what the window shows at
// each report is kept.
class Job final : public QELcls::RescanJob {
 public:
  // What getProgress will report for one step; a null question means there is nothing to ask.
  struct Step {
    int32_t total, done;
    const char* question;
  };
  // The window's controls as they stand right after a report: which are visible, the text of the
  // line, and the bar's position and upper limit.
  struct Seen {
    bool update, line, bar;
    std::wstring text;
    int position, range;
    bool operator==(const Seen&) const = default;
  };
  // Does nothing because the jobs are locals of the tests; deleting one here would be fatal.
  void destroy(uint32_t) override {}
  void setListener(QELcls::Callback* callback, bool add) override {
    listener = add ? callback : nullptr;
    listens.push_back(add);
    // These reports arrive inside setListener, before it returns, so the window has to be ready
    // for them as soon as it registers.
    if (add && reportOnListen) report();
  }
  void getProgress(bool* busy, int32_t* total, int32_t* done, QELapi::TString** question) override {
    // The index is valid only during report, whose loop leaves it one past the last step. The
    // window may therefore ask for progress only from within its notification.
    const Step& step = steps[current];
    *busy = true;
    *total = step.total;
    *done = step.done;
    *question = step.question ? QEL_NEW TLabel(step.question) : nullptr;
  }
  void answerQuestion(bool yes) override { answers.push_back(yes); }
  int32_t run(bool, bool) override {
    // Needs a listener still registered: report uses the pointer unchecked, and removing the
    // listener sets it to null.
    report();
    return result;
  }
  void report() {
    // The loop counter is the member itself, so that getProgress, called back out of notify,
    // serves the step being reported.
    for (current = 0; current < steps.size(); ++current) {
      listener->notify(this, QELcls::kEventJobProgress, nullptr);
      HWND bar = ::GetDlgItem(window, W::kProgressBarId);
      // Noted after notify has returned, so a question of this step is already answered.
      // PBM_GETRANGE with FALSE returns the upper limit, which is compared with the step's total.
      seen.push_back({::IsWindowVisible(::GetDlgItem(window, W::kUpdateId)) != FALSE,
                      ::IsWindowVisible(::GetDlgItem(window, W::kProgressTextId)) != FALSE,
                      ::IsWindowVisible(bar) != FALSE, qeltest::itemText(window, W::kProgressTextId),
                      int(::SendMessageW(bar, PBM_GETPOS, 0, 0)), int(::SendMessageW(bar, PBM_GETRANGE, FALSE, 0))});
    }
  }

  std::vector<Step> steps;
  bool reportOnListen = false;
  int32_t result = 1;
  HWND window = nullptr;
  QELcls::Callback* listener = nullptr;
  size_t current = 0;
  std::vector<bool> listens;
  std::vector<bool> answers;
  std::vector<Seen> seen;
};

std::wstring apiMessage(uint32_t index) {
  TLabel text(getAPIMessage(index));
  // The result is a copy, made before the local label and its buffer go.
  return reinterpret_cast<const wchar_t*>(text.wideText(true));
}

// The state of the radio buttons in the first line, the enabled fields in the second; the order
// matters to the brace lists in the tests.
struct Shown {
  bool local, network, tcp, pipe;
  bool executable, address, port;
  bool operator==(const Shown&) const = default;
};

Shown shownBy(HWND d) {
  auto checked = [d](int id) { return ::IsDlgButtonChecked(d, id) == BST_CHECKED; };
  // IsWindowEnabled looks at the control's own state, so a field counts as enabled even if the
  // user cannot see it.
  auto enabled = [d](int id) { return ::IsWindowEnabled(::GetDlgItem(d, id)) != FALSE; };
  return Shown{checked(W::kLocalRadioId), checked(W::kAddressRadioId), checked(W::kTcpRadioId),
               checked(W::kPipeRadioId),  enabled(W::kExecutableId),   enabled(W::kAddressId),
               enabled(W::kPortId)};
}

// The text as if typed: the edit field reports a change when editing ends.
void edit(HWND d, int id, const wchar_t* text) {
  // With the selection set to nothing, WM_CLEAR removes no character and the text stays as given;
  // Enter then ends the editing.
  HWND field = ::GetDlgItem(d, id);
  ::SetWindowTextW(field, text);
  ::SendMessageW(field, EM_SETSEL, 0, 0);
  ::SendMessageW(field, WM_CLEAR, 0, 0);
  ::SendMessageW(field, WM_CHAR, VK_RETURN, 0);
}

// Members are destroyed in reverse order, so the window goes before the client it points to and
// before its host. Keep window declared after both.
struct WindowFixture : ::testing::Test {
  void open(QELapiInternal* api = nullptr, bool warning = false) {
    window = std::make_unique<UpdateContentWindow>(api, &client);
    window->setShowWarning(warning);
    window->createChild(host.window, true, nullptr);
    // Stops before d is set if creation failed; d then stays null for the rest of the test.
    ASSERT_NE(window->getHwnd(), nullptr);
    d = window->getHwnd();
  }
  qeltest::RecordingHost host;
  Client client;
  std::unique_ptr<UpdateContentWindow> window;
  HWND d = nullptr;
};

TEST_F(WindowFixture, TheFlagsChooseWhatIsCheckedAndEnabled) {
  struct Case {
    uint32_t flags;
    Shown shown;
  };
  // The port field needs both network and TCP: 32 enables it, while 40 (32 + 8) is local with TCP
  // and enables the executable only. 64 + 8 = 72 does the same for the pipe. 0 and 2 check the
  // network button without a transport, and 16 and 4 leave everything unchecked and disabled.
  const Case cases[] = {
      {1, {true, false, true, false, true, false, false}},
      {0, {false, true, false, false, false, true, false}},
      {2, {false, true, false, false, false, true, false}},
      {32, {false, true, true, false, false, true, true}},
      {64, {false, true, false, true, false, true, false}},
      {40, {true, false, true, false, true, false, false}},
      {72, {true, false, false, true, true, false, false}},
      {16, {false, false, false, false, false, false, false}},
      {4, {false, false, false, false, false, false, false}},
  };
  open();
  for (const Case& c : cases) {
    client.flags = c.flags;
    // One window serves all rows, so each call must also clear what the row before it had checked
    // or enabled.
    window->showSettings();
    EXPECT_EQ(shownBy(d), c.shown) << c.flags;
  }
  // The flags are still 4 from the last row. The texts have to appear although their fields are
  // disabled.
  client.port = 40000;
  client.address = "10.0.0.9";
  client.executable = "C:\\OBK\\qelOBKapp.exe";
  window->showSettings();
  EXPECT_EQ(qeltest::itemText(d, W::kPortId), L"40000");
  EXPECT_EQ(qeltest::itemText(d, W::kAddressId), L"10.0.0.9");
  EXPECT_EQ(qeltest::itemText(d, W::kExecutableId), L"C:\\OBK\\qelOBKapp.exe");
  EXPECT_TRUE(client.sets.empty()) << "showing writes nothing";
  EXPECT_EQ(qeltest::windowTextOf(d), L"OBK Content Client");
}

TEST_F(WindowFixture, ThePortChoosesTheTransportAndTextsGoAlone) {
  client.flags = 32;
  client.port = 80;
  open();
  struct Case {
    int field;
    const wchar_t* text;
    Client::Set set;
    std::wstring shownPort;
  };
  // Port 0 selects the pipe (64), another port TCP (32). The number is cut to 16 bits: 70000 -
  // 65536 = 4464. A text that does not begin with a digit reads as 0. The rows build on each
  // other: the last two send port 0 with flags 0, so the 40000 stored before them must still be
  // shown.
  const Case cases[] = {
      {W::kPortId, L"0", {64, "", "", 0}, L"0"},
      {W::kPortId, L"70000", {32, "", "", 4464}, L"4464"},
      {W::kPortId, L"x12", {64, "", "", 0}, L"0"},
      {W::kPortId, L"40000", {32, "", "", 40000}, L"40000"},
      {W::kAddressId, L"obk.local", {0, "", "obk.local", 0}, L"40000"},
      {W::kExecutableId, L"D:\\qelOBKapp.exe", {0, "D:\\qelOBKapp.exe", "", 0}, L"40000"},
  };
  for (const Case& c : cases) {
    client.sets.clear();
    edit(d, c.field, c.text);
    // An edit makes exactly one call; refilling the fields afterwards must not count as another
    // edit.
    ASSERT_EQ(client.sets.size(), 1u) << c.text;
    EXPECT_EQ(client.sets[0], c.set) << c.text;
    EXPECT_EQ(qeltest::itemText(d, W::kPortId), c.shownPort) << "the fields show what the client kept";
  }
  client.sets.clear();
  ::SendMessageW(::GetDlgItem(d, W::kPortId), WM_CHAR, VK_RETURN, 0);
  EXPECT_TRUE(client.sets.empty()) << "an unchanged field writes nothing";
}

TEST_F(WindowFixture, EachRadioWritesTheFlagsOfAllChecks) {
  client.flags = 32;
  open();
  struct Case {
    int radio;
    uint32_t flags;
  };
  // Each click starts from the state the one before left. From network with TCP (32), local adds 8
  // for 40; the pipe replaces 32 by 64 for 72; network takes the 8 away for 64; TCP leads back to
  // 32.
  const Case cases[] = {{W::kLocalRadioId, 40}, {W::kPipeRadioId, 72}, {W::kAddressRadioId, 64},
                        {W::kTcpRadioId, 32}};
  for (const Case& c : cases) {
    client.sets.clear();
    ::SendMessageW(::GetDlgItem(d, c.radio), BM_CLICK, 0, 0);
    ASSERT_EQ(client.sets.size(), 1u) << c.radio;
    EXPECT_EQ(client.sets[0], (Client::Set{c.flags, "", "", 0})) << c.radio;
    EXPECT_EQ(client.flags, c.flags);
  }
}

TEST_F(WindowFixture, TheWarningTakesTheFrameTopAndEverythingElseMovesDown) {
  // Returns the whole rectangle in the dialog's coordinates, so heights and lower edges can be
  // taken from it as well.
  auto topOf = [](HWND dialog, int id) {
    RECT r{};
    QELwin::getWindowRectInParent(::GetDlgItem(dialog, id), &r);
    return r;
  };
  open();
  // The positions without a warning, kept as the base for the comparison with the second window.
  const RECT frame = topOf(d, W::kFrameId), update = topOf(d, W::kUpdateId), scan = topOf(d, W::kScanId);
  // The hidden progress bar, in the Update button's place, reaches lowest.
  const RECT bar = topOf(d, W::kProgressBarId);
  EXPECT_GT(bar.bottom, update.bottom);
  EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(d, W::kWarningId)));
  EXPECT_EQ(window->getClientHeight(), bar.bottom + frame.top) << "the warning is not counted";

  // A second window on the same client and host, so that only the warning makes the two layouts
  // differ.
  UpdateContentWindow warned(nullptr, &client);
  warned.setShowWarning(true);
  warned.createChild(host.window, true, nullptr);
  HWND w = warned.getHwnd();
  const RECT warning = topOf(w, W::kWarningId);
  EXPECT_TRUE(::IsWindowVisible(::GetDlgItem(w, W::kWarningId)));
  EXPECT_EQ(warning.top, frame.top);
  // Everything below the warning moves by its height and a gap of 8; a warning 30 high would shift
  // the rest by 38.
  const int32_t shift = warning.bottom - warning.top + 8;
  EXPECT_EQ(topOf(w, W::kFrameId).top, frame.top + shift);
  EXPECT_EQ(topOf(w, W::kScanId).top, scan.top + shift);
  EXPECT_EQ(topOf(w, W::kUpdateId).top, update.top + shift);
  const RECT lowest = topOf(w, W::kProgressBarId);
  EXPECT_EQ(warned.getClientHeight() - lowest.bottom, frame.top) << "the top margin again below";
}

TEST_F(WindowFixture, OnlyTheManagersExecutableIsAccepted) {
  client.flags = 40;
  client.executable = "C:\\old\\qelOBKapp.exe";
  open();
  // The file name is compared without regard to case, but the path goes to the client as it was
  // chosen. Flags 0 leave the mode at 40.
  window->executableChosen(TLabel("E:\\Tools\\QELOBKAPP.EXE"));
  ASSERT_EQ(client.sets.size(), 1u);
  EXPECT_EQ(client.sets[0], (Client::Set{0, "E:\\Tools\\QELOBKAPP.EXE", "", 0}));
  EXPECT_EQ(qeltest::itemText(d, W::kExecutableId), L"E:\\Tools\\QELOBKAPP.EXE");

  std::wstring told;
  // The window is a child, so the message box belongs to its top-level ancestor. Registered first,
  // because executableChosen does not return until the box is closed.
  qeltest::whenWindow([this] { return qeltest::ownedWindowOf(::GetAncestor(d, GA_ROOT)); },
                      [&](HWND box) {
                        told = qeltest::itemText(box, 0xFFFF);
                        ::PostMessageW(box, WM_COMMAND, IDOK, 0);
                      });
  // Begins with the right name but does not end there: the whole file name has to match.
  window->executableChosen(TLabel("E:\\Tools\\qelOBKapp.exe.bak"));
  EXPECT_EQ(client.sets.size(), 1u) << "nothing changes";
  // The 34 characters compared end with the first letter of the executable's name.
  EXPECT_EQ(told.substr(0, 34), L"The OBK Executable must be named q");
}

// Selects a row of the scan window's list and presses OK.
void chooseRow(HWND scan, int row) {
  HWND list = ::FindWindowExW(scan, nullptr, L"SysListView32", nullptr);
  // The list may select its first row as it takes the focus.
  LVITEMW none{};
  // State 0 under the selected mask, sent to item -1, deselects every row at once.
  none.stateMask = LVIS_SELECTED;
  ::SendMessageW(list, LVM_SETITEMSTATE, WPARAM(-1), LPARAM(&none));
  LVITEMW item{};
  item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  item.state = LVIS_SELECTED | LVIS_FOCUSED;
  // A row of -1 leaves nothing selected, which is the way to press OK without a choice.
  if (row >= 0) ::SendMessageW(list, LVM_SETITEMSTATE, WPARAM(row), LPARAM(&item));
  // The button is found by its caption and its identifier read from it, so the helper works
  // without knowing the scan window's numbering.
  HWND ok = ::FindWindowExW(scan, nullptr, L"Button", L"OK");
  ::SendMessageW(scan, WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(ok), BN_CLICKED), LPARAM(ok));
}

TEST_F(WindowFixture, ScanConnectsToTheChosenManagerWithAnAddressAndPort) {
  connectiontest::HostRootApi api;
  // The second manager has no port. It is listed like the first but cannot be connected to.
  api.root.found = {{"one", connectiontest::kIdA, "10.0.0.1", 8080},
                    {"no port", connectiontest::kIdB, "10.0.0.2", 0}};
  client.flags = 0;
  open(api.api);
  struct Case {
    int row;
    std::vector<Client::Set> sets;
  };
  // Neither no selection nor the manager without a port writes anything. Row 0 comes last because
  // the checks after the loop look at the settings it leaves.
  const Case cases[] = {{-1, {}}, {1, {}}, {0, {{32, "", "10.0.0.1", 8080}}}};
  for (const Case& c : cases) {
    client.sets.clear();
    size_t rows = 0;
    qeltest::whenWindow([this] { return qeltest::ownedWindowOf(::GetAncestor(d, GA_ROOT)); },
                        [&](HWND scan) {
                          // Counted while the scan window is still open; chooseRow closes it.
                          rows = size_t(::SendMessageW(::FindWindowExW(scan, nullptr, L"SysListView32", nullptr),
                                                       LVM_GETITEMCOUNT, 0, 0));
                          chooseRow(scan, c.row);
                        });
    qeltest::clickButton(d, W::kScanId);
    EXPECT_EQ(rows, 2u);
    EXPECT_EQ(client.sets, c.sets) << c.row;
  }
  EXPECT_EQ(qeltest::itemText(d, W::kAddressId), L"10.0.0.1");
  // The client began with flags 0, where the port field is disabled; the TCP flag written by the
  // choice enables it.
  EXPECT_EQ(shownBy(d).port, true);
}

TEST(UpdateContentWindow, UpdateRestartsTheClientAndShiftCtrlOffersToDisconnect) {
  apitest::ApiObject api;
  QELcls::ContentClient* client = api->getContentClient(true);
  ASSERT_NE(client, nullptr);
  const QELapi::TextRef folder("C:\\nowhere"), empty("");
  // Local mode with a folder that serves as the executable's place. Writing the settings alone
  // does not connect, which the first check on isConnected confirms.
  client->setConnectionSettings(QELcls::kModeLocal, &folder, &empty, 0);
  qeltest::RecordingHost host;
  UpdateContentWindow window(api.operator->(), client);
  window.createChild(host.window, true, nullptr);
  HWND d = window.getHwnd();
  EXPECT_FALSE(client->isConnected());
  // The click returns when the restart is over, so the progress controls are expected to be hidden
  // again and the button back.
  qeltest::clickButton(d, W::kUpdateId);
  EXPECT_TRUE(client->isConnected());
  EXPECT_TRUE(::IsWindowVisible(::GetDlgItem(d, W::kUpdateId)));
  EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(d, W::kProgressBarId)));

  BYTE keys[256] = {}, saved[256] = {};
  ::GetKeyboardState(saved);
  std::copy(std::begin(saved), std::end(saved), keys);
  // The high bit of a key's byte marks it as held down. The altered table is in force only around
  // the click, and the saved one is restored so that later clicks are plain.
  keys[VK_SHIFT] = keys[VK_CONTROL] = 0x80;
  // No comes first: the client stays connected, so the second round has a connection to end.
  for (int answer : {IDNO, IDYES}) {
    std::wstring question;
    qeltest::whenWindow([&host] { return qeltest::ownedWindowOf(host.window); },
                        [&](HWND box) {
                          question = qeltest::itemText(box, 0xFFFF);
                          ::PostMessageW(box, WM_COMMAND, answer, 0);
                        });
    ::SetKeyboardState(keys);
    qeltest::clickButton(d, W::kUpdateId);
    ::SetKeyboardState(saved);
    EXPECT_EQ(question, L"Do you want to disconnect from the OBK?");
    EXPECT_EQ(client->isConnected(), answer == IDNO);
  }
}

TEST(ConnectionDialogs, TheUpdateWindowRunsAtThePositionWithTheWarningAndClosesByItsBox) {
  Client client;
  // With these flags no radio button is checked and no field enabled, yet the window has to open
  // and close normally.
  client.flags = 16;
  bool warningShown = false;
  RECT placed{};
  HWND seen = nullptr;
  qeltest::whenWindow(
      [&] {
        // No owner is passed, so the window is found by the standard dialog class and its title.
        // Waiting until it is visible makes sure that position and warning are settled.
        HWND w = ::FindWindowW(L"#32770", L"OBK Content Client");
        return w && ::IsWindowVisible(w) ? w : nullptr;
      },
      [&](HWND w) {
        seen = w;
        warningShown = ::IsWindowVisible(::GetDlgItem(w, W::kWarningId));
        ::GetWindowRect(w, &placed);
        ::PostMessageW(w, WM_SYSCOMMAND, SC_CLOSE, 0);
      });
  // Returns only after the posted SC_CLOSE has ended the window, so the values noted by the
  // callback can be read right after it.
  QELdialogs::ConnectionDialogs::instance().updateContent(nullptr, &client, true, 40, 30, nullptr);
  ASSERT_NE(seen, nullptr);
  EXPECT_FALSE(::IsWindow(seen));
  EXPECT_TRUE(warningShown);
  EXPECT_EQ(placed.left, 40);
  EXPECT_EQ(placed.top, 30);
  // Closing by the box must not write settings back.
  EXPECT_TRUE(client.sets.empty());
}

TEST(ConnectionDialogs, TheChoiceAmongManagersGivesTheSelectedIndex) {
  const TLabel names[2] = {TLabel("first"), TLabel("second")};
  const TLabel ids[2] = {TLabel(connectiontest::kIdA), TLabel(connectiontest::kIdA)};
  const TLabel addresses[2] = {TLabel("10.0.0.1"), TLabel("10.0.0.2")};
  // The entries only point to the labels, so the three arrays have to live until chooseManager
  // returns.
  const ConnectionWindows::Manager managers[2] = {{&names[0], &ids[0], &addresses[0], 80},
                                                  {&names[1], &ids[1], &addresses[1], 81}};
  for (int row : {-1, 0, 1}) {
    size_t rows = 0;
    qeltest::whenWindow(
        [] {
          HWND w = ::FindWindowW(L"#32770", L"Available OBKs");
          return w && ::IsWindowVisible(w) ? w : nullptr;
        },
        [&](HWND scan) {
          rows = size_t(
              ::SendMessageW(::FindWindowExW(scan, nullptr, L"SysListView32", nullptr), LVM_GETITEMCOUNT, 0, 0));
          chooseRow(scan, row);
        });
    // The result is the index in the array passed in, and -1 when OK is pressed without a
    // selection.
    EXPECT_EQ(QELdialogs::ConnectionDialogs::instance().chooseManager(managers, 2, 20, 20, nullptr), row);
    EXPECT_EQ(rows, 2u) << "the same ID twice: no ID column, both listed";
  }
}

}  // namespace

namespace {

TEST_F(WindowFixture, AnUpdateShowsTheRescanProgressAndPassesItsQuestionOn) {
  apitest::ApiObject api;
  open(api.operator->());
  Job job;
  job.window = d;
  // Lets the reports come at registration, as if the client's own start had produced them; the
  // update does not have to call run for them.
  job.reportOnListen = true;
  // Three stages: no total yet, part of the way with 3 of 8, and the end with a question that has
  // to be answered before the report returns.
  job.steps = {{0, 0, nullptr}, {8, 3, nullptr}, {8, 8, "Keep the old lists?"}};
  client.localJob = &job;
  std::wstring question;
  qeltest::whenWindow([this] { return qeltest::ownedWindowOf(host.window); },
                      [&](HWND box) {
                        question = qeltest::itemText(box, 0xFFFF);
                        ::PostMessageW(box, WM_COMMAND, IDYES, 0);
                      });
  qeltest::clickButton(d, W::kUpdateId);
  const std::wstring local = apiMessage(23);
  ASSERT_EQ(job.seen.size(), 3u);
  EXPECT_TRUE(job.seen[0].update && !job.seen[0].line && !job.seen[0].bar) << "nothing done yet shows nothing";
  // Once there is a total, the line and bar replace the Update button. The line is the message
  // text, a colon, two spaces and done / total, so 3 of 8 gives ":  3 / 8".
  EXPECT_EQ(job.seen[1], (Job::Seen{false, true, true, local + L":  3 / 8", 3, 8}));
  EXPECT_EQ(job.seen[2], (Job::Seen{false, true, true, local + L":  8 / 8", 8, 8}));
  EXPECT_EQ(question, L"Keep the old lists?");
  EXPECT_EQ(job.answers, std::vector<bool>{true});
  // Registered once and removed again; a listener left behind would be called after the window is
  // gone.
  EXPECT_EQ(job.listens, (std::vector<bool>{true, false}));
  EXPECT_TRUE(::IsWindowVisible(::GetDlgItem(d, W::kUpdateId)));
  EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(d, W::kProgressTextId)));
  EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(d, W::kProgressBarId)));
}

TEST_F(WindowFixture, ShiftAddsTheManagersRescanWhenTheUserAgrees) {
  apitest::ApiObject api;
  open(api.operator->());
  Job manager;
  manager.window = d;
  manager.steps = {{4, 1, nullptr}};
  // 0 is the result that makes the window report a failed rescan. As reportOnListen stays false,
  // the one step is reported from run.
  manager.result = 0;
  client.managerJob = &manager;
  BYTE keys[256] = {}, saved[256] = {};
  ::GetKeyboardState(saved);
  std::copy(std::begin(saved), std::end(saved), keys);
  keys[VK_SHIFT] = 0x80;
  // With No the manager's job must not even report, so its records are still empty when the Yes
  // round begins and hold that round alone.
  for (int answer : {IDNO, IDYES}) {
    std::vector<std::wstring> boxes;
    qeltest::whenWindow([this] { return qeltest::ownedWindowOf(host.window); },
                        [&](HWND box) {
                          boxes.push_back(qeltest::itemText(box, 0xFFFF));
                          ::PostMessageW(box, WM_COMMAND, answer, 0);
                          // Only after Yes is there a second box, the one about the failure. Its
                          // watcher is registered from inside the first callback, so the first box
                          // is not taken for it.
                          if (answer == IDYES)
                            qeltest::whenWindow([this] { return qeltest::ownedWindowOf(host.window); }, [&](HWND failed) {
                              boxes.push_back(qeltest::itemText(failed, 0xFFFF));
                              ::PostMessageW(failed, WM_COMMAND, IDOK, 0);
                            });
                        });
    ::SetKeyboardState(keys);
    qeltest::clickButton(d, W::kUpdateId);
    ::SetKeyboardState(saved);
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes[0], apiMessage(16));
    if (answer == IDNO) {
      EXPECT_TRUE(manager.seen.empty());
      continue;
    }
    ASSERT_EQ(manager.seen.size(), 1u);
    // The manager's rescan has a message of its own in front of the count; the format is otherwise
    // that of the local one.
    EXPECT_EQ(manager.seen[0].text, apiMessage(22) + L":  1 / 4");
    ASSERT_EQ(boxes.size(), 2u) << "a failed rescan is reported";
    EXPECT_EQ(boxes[1], apiMessage(24));
    EXPECT_EQ(manager.listens, (std::vector<bool>{true, false}));
  }
}

}  // namespace
