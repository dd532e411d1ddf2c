// The mass-edit dialog over placed instances with host clients, made as a
// modeless window, and the messages a user's clicks send it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dialogs/MassEditDialog.h"
#include "tests/dialogs/MassEditTestSupport.h"
#include "tests/win/WindowTestSupport.h"
#include "win/ListView.h"

namespace qeltest {

// Instances of named trees with four flag controls and a height, each with
// a host client; the dialog over them, made as a modeless window.
class MassEditDialogTest : public ::testing::Test {
 public:
  // With this factor a height of 2.0 is shown as 200.00 in the list.
  void SetUp() override { units.set(1, 100.0, "cm"); }

  // More controls (adopted) may follow the common ones.
  Instance* add(const char* name, int contentType = 3, bool selected = false, const char* category = nullptr,
                int billboard = 0, const std::vector<Control*>& more = {}) {
    std::vector<Control*> controls = {qeltest::checkBox("Cast Reflections", 0), qeltest::checkBox("Jitter", 0),
                                      qeltest::checkBox("Billboard", billboard), qeltest::checkBox("Cast Shadows", 1),
                                      qeltest::realEdit("Height", 2.0, 1), qeltest::integerEdit("Cycle Start Frame", 4)};
    controls.insert(controls.end(), more.begin(), more.end());
    const auto id = scene.addContent({"Tree", category, contentType}, controls);
    // Each client is allocated on its own, so the raw pointer given to the scene stays valid when
    // the vector grows.
    clients.push_back(std::make_unique<MassEditClient>(name, selected));
    instances.push_back(scene.place(id, clients.back().get()));
    return instances.back();
  }

  // Call it after the last add, since the dialog is given the array and its length as they are
  // now. A failed ASSERT leaves only this helper, not the test that called it.
  void open() {
    dialog = std::make_unique<QELdialogs::MassEditDialog>(&units, instances.data(), int32_t(instances.size()));
    dialog->createModeless(host.window, true, nullptr);
    ASSERT_NE(dialog->getHwnd(), nullptr);
    list = dialog->listView();
    ASSERT_NE(list, nullptr);
  }

  // Names in the order shown, read from column 1.
  std::vector<std::string> rowNames() const {
    std::vector<std::string> names;
    for (int row = 0; row < QELwin::ListView::getItemCount(list); ++row) names.push_back(qeltest::text(TLabel(QELwin::ListView::getItemText(list, row, 1))));
    return names;
  }
  std::string cell(int row, int column) const { return qeltest::text(TLabel(QELwin::ListView::getItemText(list, row, column))); }
  std::vector<int> selectedRows() const {
    std::vector<int> rows;
    for (int row = 0; row < QELwin::ListView::getItemCount(list); ++row) {
      if (QELwin::ListView::isSelected(list, row)) rows.push_back(row);
    }
    return rows;
  }
  // A row's item data is its entry's address, which ties a row to its entry whatever the sort
  // order.
  QELdialogs::MassEditDialog::Entry* entryOfRow(int row) const {
    return reinterpret_cast<QELdialogs::MassEditDialog::Entry*>(QELwin::ListView::getItemData(list, row));
  }

  // Sends the notification the list would send its parent, without any mouse input. SendMessage
  // returns after the dialog has handled it, so a test can check the outcome at once. Row -1
  // stands for a click beside the rows.
  void notify(UINT code, int row, int column, UINT keys = 0) {
    NMITEMACTIVATE item{};
    item.hdr.hwndFrom = list;
    item.hdr.idFrom = QELdialogs::MassEditDialog::kList;
    item.hdr.code = code;
    item.iItem = row;
    item.iSubItem = column;
    item.uKeyFlags = keys;
    ::SendMessageW(dialog->getHwnd(), WM_NOTIFY, QELdialogs::MassEditDialog::kList, LPARAM(&item));
  }
  void click(int row, int column = 1, UINT keys = 0) { notify(NM_CLICK, row, column, keys); }
  void activate(int row, int column) { notify(LVN_ITEMACTIVATE, row, column); }
  void command(int id) { ::SendMessageW(dialog->getHwnd(), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }

  // The data the dialog works on is declared before it. Members are destroyed in reverse order, so
  // the dialog goes first, while units, instances, clients and host window still exist.
  Units units;
  Scene scene;
  std::vector<std::unique_ptr<MassEditClient>> clients;
  std::vector<Instance*> instances;
  qeltest::RecordingHost host;
  std::unique_ptr<QELdialogs::MassEditDialog> dialog;
  HWND list = nullptr;
};

}  // namespace qeltest
