#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "api/ApiDialogs.h"
#include "api/QELapiInternal.h"
#include "api/SelectionDialogTable.h"
#include "tests/api/ApiTestSupport.h"

namespace {

using apitest::ApiObject;

// A selection dialog that records its refreshes in a shared log and may act
// on the table while it refreshes.
class Dialog final : public RefreshableDialog {
 public:
  // The log is borrowed and shared by several dialogs, which is how one vector shows the order
  // across them.
  Dialog(std::string name, std::vector<std::string>* log) : m_name(std::move(name)), m_log(log) {}
  void refresh() override {
    m_log->push_back(m_name);
    if (during) during();
  }
  // Runs after the name is logged, so the dialog counts as refreshed whatever the callback does to
  // the table.
  std::function<void()> during;

 private:
  std::string m_name;
  std::vector<std::string>* m_log;
};

// The second registration of a and the null are ignored, so five calls leave three entries and a
// keeps its first place. Removing b twice is harmless too.
TEST(SelectionDialogs, EachRegisteredDialogRefreshesOnceInOrder) {
  ApiObject api;
  std::vector<std::string> log;
  Dialog a("a", &log), b("b", &log), c("c", &log);
  api->registerSelectionDialog(&a);
  api->registerSelectionDialog(&b);
  api->registerSelectionDialog(&a);
  api->registerSelectionDialog(nullptr);
  api->registerSelectionDialog(&c);
  EXPECT_EQ(api->selectionDialogs().count(), 3);
  api->refreshSelectionDialogs();
  EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "c"}));
  api->unregisterSelectionDialog(&b);
  api->unregisterSelectionDialog(&b);
  log.clear();
  api->refreshSelectionDialogs();
  EXPECT_EQ(log, (std::vector<std::string>{"a", "c"}));
}

// A round must cope with changes made from inside it. While a refreshes, b leaves and late joins:
// b is skipped although its turn had not come, and late is first refreshed in the second round.
TEST(SelectionDialogs, ARefreshThatChangesTheTableNeverReachesARemovedDialog) {
  ApiObject api;
  std::vector<std::string> log;
  Dialog a("a", &log), b("b", &log), c("c", &log), late("late", &log);
  // a closes b and opens another dialog while it refreshes.
  a.during = [&] {
    api->unregisterSelectionDialog(&b);
    api->registerSelectionDialog(&late);
  };
  for (Dialog* dialog : {&a, &b, &c}) api->registerSelectionDialog(dialog);
  api->refreshSelectionDialogs();
  EXPECT_EQ(log, (std::vector<std::string>{"a", "c"})) << "the new dialog waits for the next round";
  // Without this the second round would run the callback again and change the table once more.
  a.during = nullptr;
  log.clear();
  api->refreshSelectionDialogs();
  EXPECT_EQ(log, (std::vector<std::string>{"a", "c", "late"}));
}

// The dialogs' content-update window, recorded.
class UpdateWindow final : public ApiDialogs {
 public:
  // Holds addresses for comparison only; nothing here is owned.
  struct Shown {
    QELapiInternal* api;
    QELcls::ContentClient* client;
    void* parent;
  };
  // Registration lasts as long as this object, and the destructor sets it back to null. Copying is
  // deleted because a destroyed copy would unregister the original.
  UpdateWindow() { registerImplementation(this); }
  ~UpdateWindow() { registerImplementation(nullptr); }
  UpdateWindow(const UpdateWindow&) = delete;
  UpdateWindow& operator=(const UpdateWindow&) = delete;
  void runUpdateContentWindow(QELapiInternal& api, QELcls::ContentClient& client, void* parent) override {
    shown.push_back({&api, &client, parent});
  }
  std::vector<Shown> shown;
};

// The window is declared before the object, so it is still registered when the object shuts down.
TEST(ApiControlCodes, SevenRunsTheUpdateWindowOverTheParentForTheContentClient) {
  UpdateWindow window;
  ApiObject api;
  int parent = 0;
  EXPECT_EQ(api->control(7, static_cast<void*>(&parent)), 0);
  ASSERT_EQ(window.shown.size(), 1u);
  EXPECT_EQ(window.shown[0].api, api.operator->());
  EXPECT_NE(window.shown[0].client, nullptr);
  EXPECT_EQ(window.shown[0].client, api->getContentClient(false)) << "the content client, made on demand";
  EXPECT_EQ(window.shown[0].parent, &parent);
}

// With no implementation registered the code still returns 0 and leaves a content client behind.
TEST(ApiControlCodes, SevenWithoutTheDialogsStillMakesTheContentClient) {
  ApiObject api;
  int parent = 0;
  EXPECT_EQ(api->control(7, static_cast<void*>(&parent)), 0);
  EXPECT_NE(api->getContentClient(false), nullptr);
}

// The return value is 0 for known and unknown codes alike, so only the flag tells whether a code
// had an effect.
TEST(ApiControlCodes, SixArmsDiscoveryAndOthersLeaveIt) {
  ApiObject api;
  EXPECT_FALSE(api->discoveryArmed());
  for (int32_t code : {0, 8, -1, 4, 5}) {
    EXPECT_EQ(api->control(code), 0);
    EXPECT_FALSE(api->discoveryArmed()) << code;
  }
  EXPECT_EQ(api->control(6), 0);
  EXPECT_TRUE(api->discoveryArmed());
}

}  // namespace
