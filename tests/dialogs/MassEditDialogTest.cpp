/*
 * Drives the mass-edit dialog with the messages of a user's clicks and compares three things: the
 * rows shown, the entries behind them and the placed instances. Edits gather in each entry's edit
 * target and reach the instances and their clients only with OK, so many tests check both sides
 * before and after closing. Most tests add instances, open the dialog modeless and then send
 * commands. The last one runs it modally through MassEditInterface, with a timer acting from
 * inside the modal loop.
 */
#include "dialogs/MassEditDialog.h"

#include <gtest/gtest.h>

#include <functional>

#include "dialogs/MassEditInterface.h"
#include "tests/TestSupport.h"
#include "tests/dialogs/MassEditDialogSupport.h"

namespace {

using QELdialogs::MassEditDialog;
using qeltest::MassEditClient;
using qeltest::MassEditDialogTest;

using qeltest::Scene;
namespace ListView = QELwin::ListView;

// A plain character comparison would put "Chair 10" before "Chair 9", as 1 comes before 9; here
// the trailing numbers 9 and 10 are compared by value. The text in front decides first: "B1" comes
// after "a2" although 1 is less than 2. Each pair is also compared the other way round, since a
// sort needs both answers to agree.
TEST(MassEditNames, TrailingNumbersSortByValueAndCaseIsIgnored) {
  struct Case {
    const char* a;
    const char* b;
    int order;
  };
  const Case cases[] = {{"Chair 9", "Chair 10", -1}, {"chair 3", "Chair 4", -1}, {"Tree", "Tree 2", -1},
                        {"", "a", -1},               {"", "", 0},                {"Oak", "oak", 0},
                        {"Pine", "Oak", 1},          {"Tree 2", "Tree 2", 0},    {"B1", "a2", 1}};
  for (const Case& c : cases) {
    const int order = MassEditDialog::compareNames(TLabel(c.a), TLabel(c.b));
    // Reduced to -1, 0 or 1, because only the sign of the result matters.
    EXPECT_EQ(order < 0 ? -1 : (order > 0 ? 1 : 0), c.order) << c.a << " / " << c.b;
    const int reverse = MassEditDialog::compareNames(TLabel(c.b), TLabel(c.a));
    EXPECT_EQ(reverse < 0 ? -1 : (reverse > 0 ? 1 : 0), -c.order) << c.b << " / " << c.a;
  }
}

TEST_F(MassEditDialogTest, RowsListEveryInstanceSortedByNameWithItsFlags) {
  add("Chair 10");
  add("chair 3", 3, false, nullptr, 1);
  add("Chair 9");
  add("");
  open();
  EXPECT_EQ(rowNames(), (std::vector<std::string>{"", "chair 3", "Chair 9", "Chair 10"}));
  EXPECT_EQ(cell(1, 2), "");
  EXPECT_EQ(cell(1, 4), "B");
  EXPECT_EQ(cell(1, 5), "S");
  // The height 2.0 times the factor 100 from SetUp.
  EXPECT_EQ(cell(1, 6), "200.00");
  EXPECT_EQ(cell(1, 7), "--");
  EXPECT_EQ(cell(1, 8), "4");
  EXPECT_EQ(cell(1, 9), "--");
  EXPECT_EQ(dialog->mode(), uint32_t(MassEditDialog::kModeKey));
  ASSERT_NE(dialog->panel(), nullptr);
  EXPECT_TRUE(::IsWindowVisible(dialog->panel()->getHwnd()));
  EXPECT_EQ(::IsDlgButtonChecked(dialog->getHwnd(), MassEditDialog::kAlphabetical), BST_CHECKED);

  // The header's pictures and a filter icon's picture of its new state.
  HWND header = HWND(::SendMessageW(list, LVM_GETHEADER, 0, 0));
  EXPECT_NE(::SendMessageW(header, HDM_GETIMAGELIST, 0, 0), 0);
  HDITEMW item{};
  item.mask = HDI_IMAGE | HDI_FORMAT;
  ::SendMessageW(header, HDM_GETITEMW, 4, LPARAM(&item));
  EXPECT_TRUE(item.fmt & HDF_IMAGE);
  EXPECT_EQ(item.iImage, 3);
  // Reads the handle anew at each call, so a different value after the command means that the icon
  // got another picture.
  const auto icon = [&] {
    return ::SendDlgItemMessageW(dialog->getHwnd(), MassEditDialog::kShow3D, STM_GETIMAGE, IMAGE_BITMAP, 0);
  };
  const LRESULT shown = icon();
  EXPECT_NE(shown, 0);
  command(MassEditDialog::kShow3D);
  EXPECT_NE(icon(), 0);
  EXPECT_NE(icon(), shown);
  // All four instances have content type 3, the one this button hides.
  EXPECT_TRUE(rowNames().empty());
}

// Rocks comes before Trees, so c leads although its name is last; within Trees the names decide.
TEST_F(MassEditDialogTest, CategoryOrderComesBeforeNames) {
  add("b", 3, false, "Trees");
  add("a", 3, false, "Trees");
  add("c", 3, false, "Rocks");
  open();
  command(MassEditDialog::kCategory);
  EXPECT_EQ(rowNames(), (std::vector<std::string>{"c", "a", "b"}));
  command(MassEditDialog::kAlphabetical);
  EXPECT_EQ(rowNames(), (std::vector<std::string>{"a", "b", "c"}));

  // Row 2 is c, in category Rocks. The buffer takes four characters, so three letters and the
  // terminator fit and the text is cut to "Roc". It is filled with x beforehand, so the terminator
  // has to come from the dialog.
  NMLVGETINFOTIPW tip{};
  wchar_t buffer[4] = {L'x', L'x', L'x', L'x'};
  tip.hdr.hwndFrom = list;
  tip.hdr.idFrom = MassEditDialog::kList;
  tip.hdr.code = LVN_GETINFOTIPW;
  tip.iItem = 2;
  tip.pszText = buffer;
  tip.cchTextMax = 4;
  ::SendMessageW(dialog->getHwnd(), WM_NOTIFY, MassEditDialog::kList, LPARAM(&tip));
  EXPECT_EQ(std::wstring(buffer), L"Roc");
}

TEST_F(MassEditDialogTest, ClicksSelectRowsAndTheListNeverChangesBySelf) {
  for (const char* name : {"a", "b", "c", "d", "e"}) add(name);
  open();
  // A selection that does not come from a click the dialog handled is refused.
  ListView::setSelected(list, true, 0);
  EXPECT_TRUE(selectedRows().empty());

  // Shift without a current entry: the clicked row alone.
  click(2, 3, LVKF_SHIFT);
  EXPECT_EQ(selectedRows(), std::vector<int>{2});
  EXPECT_EQ(dialog->currentEntry(), entryOfRow(2));
  click(1);
  EXPECT_EQ(selectedRows(), std::vector<int>{1});
  click(3, 1, LVKF_CONTROL);
  EXPECT_EQ(selectedRows(), (std::vector<int>{1, 3}));
  // The range runs from the current entry, row 3 since the Control click, to the clicked row 0.
  // The current entry stays at row 3, so a further Shift click would start there again.
  click(0, 1, LVKF_SHIFT);
  EXPECT_EQ(selectedRows(), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(dialog->currentEntry(), entryOfRow(3));
  // A plain click on a flag cell of a selected row keeps the selection.
  click(2, 4);
  EXPECT_EQ(selectedRows(), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(dialog->currentEntry(), entryOfRow(2));
  command(MassEditDialog::kInvert);
  EXPECT_EQ(selectedRows(), std::vector<int>{4});
  command(MassEditDialog::kAll);
  EXPECT_EQ(selectedRows().size(), 5u);
  click(-1);
  EXPECT_TRUE(selectedRows().empty());
  // The entries keep a selected flag of their own, which has to agree with the list.
  for (int row = 0; row < 5; ++row) EXPECT_EQ(entryOfRow(row)->selected, 0);

  // A marquee lets the list select by itself until the next click.
  notify(LVN_MARQUEEBEGIN, -1, 0);
  ListView::setSelected(list, true, 4);
  EXPECT_EQ(entryOfRow(4)->selected, 1);
  // This click ends the marquee and is not taken as a selection: row 4 stays selected and row 0
  // does not become so. From then on the list refuses changes again.
  click(0);
  EXPECT_EQ(selectedRows(), std::vector<int>{4});
  ListView::setSelected(list, true, 1);
  EXPECT_EQ(selectedRows(), std::vector<int>{4});
}

// The clicked cell gives one new value for the whole selection, rather than each entry being
// toggled. Clicking b, which is 0, sets a, b and c to 1; clicking a, now 1, sets all three to 0.
// The unselected d keeps its flag.
TEST_F(MassEditDialogTest, AFlagCellSetsEverySelectedEntryToTheOppositeOfTheClickedOne) {
  add("a", 3, true, nullptr, 1);
  add("b", 3, true, nullptr, 0);
  add("c", 3, true, nullptr, 1);
  add("d", 3, false, nullptr, 1);
  open();
  activate(1, 4);
  EXPECT_EQ((std::vector<std::string>{cell(0, 4), cell(1, 4), cell(2, 4), cell(3, 4)}),
            (std::vector<std::string>{"B", "B", "B", "B"}));
  activate(0, 4);
  EXPECT_EQ((std::vector<std::string>{cell(0, 4), cell(1, 4), cell(2, 4), cell(3, 4)}),
            (std::vector<std::string>{"", "", "", "B"}));
  // The placed instances still have their first values, as the edits wait for OK.
  for (Instance* instance : {instances[0], instances[2]}) EXPECT_EQ(Scene::valueOf(instance, "Billboard"), "1");
  EXPECT_EQ(Scene::valueOf(instances[1], "Billboard"), "0");

  // An unselected row changes nothing, not even the current entry.
  MassEditDialog::Entry* current = dialog->currentEntry();
  activate(3, 4);
  EXPECT_EQ(dialog->currentEntry(), current);
  EXPECT_EQ(cell(3, 4), "B");
  // The height cell of a selected row: the height panel's mode.
  activate(1, 6);
  EXPECT_EQ(dialog->mode(), uint32_t(MassEditDialog::kModeHeight));
  EXPECT_EQ(dialog->currentEntry(), entryOfRow(1));

  command(IDOK);
  EXPECT_TRUE(qeltest::pumpUntil([&] { return dialog->getHwnd() == nullptr; }));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Scene::valueOf(instances[i], "Billboard"), "0") << i;
  EXPECT_EQ(Scene::valueOf(instances[3], "Billboard"), "1");
  // Only a net change is reported: a went from 1 to 0, while b went from 0 to 1 and back and so
  // gets no "changed" entry.
  EXPECT_EQ(clients[0]->log, (std::vector<std::string>{"changed Billboard", "selected"}));
  EXPECT_EQ(clients[1]->log, std::vector<std::string>{"selected"});
  EXPECT_EQ(clients[3]->log, std::vector<std::string>{"deselected"});
}

// Edits of flags, height, shown types and selection are all dropped. The empty logs show that the
// clients were not told of anything, and they still count as selected although None cleared the
// selection in the dialog.
TEST_F(MassEditDialogTest, CancelAfterManyEditsChangesNothing) {
  add("a", 3, true);
  add("b", 1, true);
  open();
  activate(0, 2);
  activate(0, 5);
  const PrimParam<double> tall(9.0);
  dialog->applySetValue("Height", &tall, 6);
  command(MassEditDialog::kShow2D);
  command(MassEditDialog::kNone);
  command(IDCANCEL);
  EXPECT_TRUE(qeltest::pumpUntil([&] { return dialog->getHwnd() == nullptr; }));
  for (size_t i = 0; i < instances.size(); ++i) {
    EXPECT_EQ(Scene::valueOf(instances[i], "Cast Reflections"), "0");
    EXPECT_EQ(Scene::valueOf(instances[i], "Height"), "2");
    EXPECT_TRUE(clients[i]->log.empty());
    EXPECT_TRUE(clients[i]->selected());
  }
}

// Allocations fail in turn, first while a flag cell is edited, then while
// OK writes back: a failed edit or write leaves the dialog open and every
// instance as it was; the first OK that gets through writes all of them.
TEST_F(MassEditDialogTest, RunningOutOfMemoryNeverHalfWritesTheInstances) {
  qeltest::AllocationHooks hooks;
  add("a", 3, true);
  add("b", 3, true);
  add("c", 3, true);
  open();
  // Each pass lets the nth allocation fail. Once nth exceeds the number of allocations the edit
  // makes, no failure happens and the loop ends.
  for (int64_t nth = 1; nth < 500; ++nth) {
    hooks.failAt(nth);
    activate(0, 2);
    // Switched off before anything else runs, so that only the dialog's own work meets the
    // failure.
    hooks.failAt(0);
    if (hooks.failed() == 0) break;
    hooks.reset();
  }
  bool closed = false;
  for (int64_t nth = 1; !closed && nth < 2000; ++nth) {
    hooks.failAt(nth);
    command(IDOK);
    hooks.failAt(0);
    // A closed window is the sign that OK got through; until then each instance must still hold
    // its first value.
    closed = dialog->getHwnd() == nullptr;
    if (closed) break;
    for (Instance* instance : instances) EXPECT_EQ(Scene::valueOf(instance, "Cast Reflections"), "0") << nth;
  }
  ASSERT_TRUE(closed);
  // The last edit that got through set every entry's flag to 1 or back to 0,
  // the same for all three.
  const std::string first = Scene::valueOf(instances[0], "Cast Reflections");
  for (Instance* instance : instances) EXPECT_EQ(Scene::valueOf(instance, "Cast Reflections"), first);
}

// Hiding a type deselects its entries for good: after the second command "flat" is back in row 0,
// but only rows 1 and 2 are selected. It is hidden again before OK, which shows that entries
// without a row are written back too. Type 7 is not affected by this button.
TEST_F(MassEditDialogTest, HiddenContentTypesLoseTheirSelection) {
  add("flat", 1, true);
  add("solid", 3, true);
  add("other", 7, true);
  open();
  command(MassEditDialog::kShow2D);
  EXPECT_EQ(rowNames(), (std::vector<std::string>{"other", "solid"}));
  EXPECT_FALSE(dialog->isTypeShown(1));
  command(MassEditDialog::kShow2D);
  EXPECT_EQ(rowNames(), (std::vector<std::string>{"flat", "other", "solid"}));
  EXPECT_EQ(selectedRows(), (std::vector<int>{1, 2}));
  command(MassEditDialog::kShow2D);
  command(IDOK);
  EXPECT_TRUE(qeltest::pumpUntil([&] { return dialog->getHwnd() == nullptr; }));
  EXPECT_FALSE(clients[0]->selected());
  EXPECT_TRUE(clients[1]->selected());
  EXPECT_TRUE(clients[2]->selected());
}

// Entries are numbered in the order of adding: a, b, the bare c and the unselected d. The dialog
// is the merged instance's client, and a change to a merged control is passed on to each selected
// entry that has a control of that key. Height therefore skips c, while Jitter reaches it.
TEST_F(MassEditDialogTest, MergedChangesReachEverySelectedEntryThatHasTheControl) {
  add("a", 3, true);
  add("b", 3, true);
  const auto bare = scene.addContent({"Rock"}, {qeltest::checkBox("Jitter", 0)});
  clients.push_back(std::make_unique<MassEditClient>("c", true));
  instances.push_back(scene.place(bare, clients.back().get()));
  add("d", 3, false);
  open();
  Instance* merged = dialog->buildMergedInstance();
  ASSERT_NE(merged, nullptr);
  EXPECT_EQ(dialog->mergedInstance(), merged);
  EXPECT_EQ(merged->getClientInstance(), static_cast<QELapi::ClientInstance*>(dialog.get()));
  auto* height = static_cast<RealEditControl*>(merged->getControlContainer().findByKey("Height"));
  ASSERT_NE(height, nullptr);
  // Scaling turns 2 into 4, shown as 4 * 100 = 400.00 in the cell.
  height->scaleValue(2.0);
  EXPECT_EQ(Scene::valueOf(dialog->entry(0)->getEditTarget(), "Height"), "4");
  EXPECT_EQ(Scene::valueOf(dialog->entry(1)->getEditTarget(), "Height"), "4");
  EXPECT_EQ(Scene::valueOf(dialog->entry(3)->getEditTarget(), "Height"), "2");
  EXPECT_EQ(cell(0, 6), "400.00");

  // A random range: the current entry takes the merged draw, the others
  // draw their own within the range.
  height->randomizeInRange(10.0, 20.0);
  const std::string drawn = Scene::valueOf(merged, "Height");
  EXPECT_EQ(Scene::valueOf(dialog->currentEntry()->getEditTarget(), "Height"), drawn);
  for (int i = 0; i < 2; ++i) {
    const double value = std::stod(Scene::valueOf(dialog->entry(i)->getEditTarget(), "Height"));
    EXPECT_GE(value, 10.0);
    EXPECT_LE(value, 20.0);
  }
  // A value change through the merged control.
  const PrimParam<int> on(1);
  merged->getControlContainer().findByKey("Jitter")->setValueIfEnabled(&on);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Scene::valueOf(dialog->entry(i)->getEditTarget(), "Jitter"), "1") << i;
  EXPECT_EQ(Scene::valueOf(dialog->entry(3)->getEditTarget(), "Jitter"), "0");
  for (auto& client : clients) EXPECT_TRUE(client->log.empty());
  // The dialog has to let go of the merged instance before it is destroyed, or it would keep a
  // pointer to freed memory.
  dialog->setMergedInstance(nullptr);
  merged->destroy(QELapi::kDestroyFree);
}

// The result is an instance without controls and not null, so callers can use its container as
// usual. The count starts at -1 to show that it is really written.
TEST_F(MassEditDialogTest, NoSelectionMergesIntoAnEmptyInstance) {
  add("a");
  open();
  Instance* merged = dialog->buildMergedInstance();
  int32_t count = -1;
  Control** controls = merged->getControlContainer().allControls(&count);
  EXPECT_EQ(count, 0);
  QELbase::release(controls);
  dialog->setMergedInstance(nullptr);
  merged->destroy(QELapi::kDestroyFree);
}

TEST_F(MassEditDialogTest, SwitchingTheSelectedEntriesAsksOnceForMovingContent) {
  add("a", 3, true);
  add("b", 3, false);
  open();
  const auto next = scene.addContent({"Pine", "Conifers"}, {});
  Instance* chosen = scene.place(next);
  dialog->switchContentOfSelected(chosen);
  EXPECT_EQ(qeltest::text(dialog->entry(0)->name()), "Pine");
  EXPECT_TRUE(dialog->entry(0)->isContentSwitched());
  EXPECT_FALSE(dialog->entry(1)->isContentSwitched());
  // The switched row keeps its place: sorted by name, b would come before Pine.
  EXPECT_EQ(rowNames(), (std::vector<std::string>{"Pine", "b"}));

  // Without an API object to ask, a moving content is not switched.
  const auto moving = scene.addContent({"Car", nullptr, 3, true}, {});
  dialog->switchContentOfSelected(scene.place(moving));
  EXPECT_EQ(qeltest::text(dialog->entry(0)->name()), "Pine");
}

// The mass-edit interface runs the dialog modally; a thread timer presses
// its buttons from inside the modal loop.
QELdialogs::MassEditInterface* running = nullptr;
// Kept in globals because a timer procedure gets no pointer of the caller's.
std::function<void(MassEditDialog&)> duringRun;

// Stops the timer first, so that the steps run once even if they pump messages themselves.
void CALLBACK pressDuringRun(HWND, UINT, UINT_PTR timer, DWORD) {
  ::KillTimer(nullptr, timer);
  auto* dialog = static_cast<MassEditDialog*>(running->dialog());
  ASSERT_NE(dialog, nullptr);
  qeltest::boundModal(dialog->getHwnd());
  duringRun(*dialog);
}

// Both globals must be set before run is entered, as it returns only when the dialog has closed
// and the timer fires inside its message loop. The result is the dialog's: 1 after OK and 2 after
// Cancel.
int32_t runWith(QELdialogs::MassEditInterface& face, uint32_t mode, std::function<void(MassEditDialog&)> press) {
  running = &face;
  duringRun = std::move(press);
  ::SetTimer(nullptr, 0, 10, pressDuringRun);
  return face.run(nullptr, mode);
}

TEST_F(MassEditDialogTest, TheInterfaceRunsTheDialogOverItsInstances) {
  QELdialogs::MassEditInterface face;
  EXPECT_EQ(runWith(face, 0, [](MassEditDialog& d) { ::SendMessageW(d.getHwnd(), WM_COMMAND, IDOK, 0); }), 1);
  Instance* a = add("a", 3, true);
  add("b");
  face.addInstance(a);
  face.addInstance(a);
  face.addInstance(instances[1]);
  // A client's address instead of an instance's. It is still counted, as is the second a: four
  // added and one removed leave 3, yet the dialog below makes just two entries.
  face.addInstance(reinterpret_cast<QELapi::Instance*>(clients[0].get()));
  face.removeInstance(instances[1]);
  EXPECT_EQ(face.instanceCount(), 3);
  const QELapi::TextRef cm("cm");
  EXPECT_EQ(face.setUnits(1, 2.54, &cm), 0);
  EXPECT_EQ(face.setUnits(4, 2.0, &cm), -1);
  EXPECT_EQ(face.setOption3(7), 0);
  int32_t entries = -1;
  double factor = 0.0;
  EXPECT_EQ(runWith(face, 0x10000,
                    [&](MassEditDialog& d) {
                      entries = d.entryCount();
                      // Units set while the dialog runs reach it at once: factor 2 is read back
                      // from the open dialog, beside the 2.54 set earlier.
                      face.setUnits(2, 57.3, &cm);
                      factor = d.getUnits().getFactor(2);
                      EXPECT_DOUBLE_EQ(d.getUnits().getFactor(1), 2.54);
                      ::SendMessageW(d.getHwnd(), WM_COMMAND, IDCANCEL, 0);
                    }),
            2);
  EXPECT_EQ(entries, 2);
  EXPECT_DOUBLE_EQ(factor, 57.3);
  EXPECT_EQ(face.dialog(), nullptr);
  // No timer is set for these two calls, so they must return at once without opening a dialog that
  // nobody would close.
  EXPECT_EQ(face.run(nullptr, 1), QELdialogs::MassEditInterface::kNoDialog);
  EXPECT_EQ(face.run(nullptr, 5), QELdialogs::MassEditInterface::kNoDialog);
  face.clearInstances();
  EXPECT_EQ(face.instanceCount(), 0);
}

}  // namespace
