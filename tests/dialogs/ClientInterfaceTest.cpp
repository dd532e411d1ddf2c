/*
 * Checks the client interface that the API object makes once the dialogs are registered: when show
 * puts up its connection window, when it replaces or removes it, and what close and destroy do to
 * it. In show, the interface asks its source for an API object, and the Source class here answers
 * with a chosen pointer and records the question. The tests keep raw window handles, since
 * IsWindow can still tell whether a window exists after its object has been deleted.
 */
#include "dialogs/ClientInterface.h"

#include <gtest/gtest.h>

#include "api/ClientInterfaceMaker.h"
#include "dialogs/DialogsRegistration.h"
#include "dialogs/UpdateContentWindow.h"
#include "tests/api/ConnectionTestSupport.h"
#include "tests/dialogs/DialogTestSupport.h"

namespace {

// The host's source: answers its API object, recording what it was asked.
class Source final : public QELapiEx::ClientSource {
 public:
  explicit Source(QELapi::Api* api) : m_api(api) {}
  // The tests keep their sources on the stack, so there is nothing to free here.
  void destroy(uint32_t) override {}
  void reserved() override {}
  QELapi::Api* getApi(void* parent, uint32_t mode) override {
    askedParent = parent;
    askedMode = mode;
    return m_api;
  }
  void* askedParent = nullptr;
  uint32_t askedMode = 0;

 private:
  QELapi::Api* m_api;
};

// Gives null when no implementation is registered, so callers check before use; they end the
// object with destroy(kDestroyFree).
QELapiEx::ClientInterface* newClientInterface(QELapi::Api* api) {
  return static_cast<QELapiEx::ClientInterface*>(api->newInterface(ClientInterfaceMaker::kInterfaceCode));
}

struct ClientInterfaceTest : ::testing::Test {
  // Registration has to come before newInterface, which makes nothing for this code without it.
  ClientInterfaceTest() { QELdialogs::registerDialogs(); }
  apitest::ApiObject api;
  qeltest::RecordingHost host;
};

TEST_F(ClientInterfaceTest, ModeOneShowsTheConnectionWindowInTheHostsWindowAndEachShowReplacesIt) {
  QELapiEx::ClientInterface* face = newClientInterface(api.api);
  ASSERT_NE(face, nullptr);
  auto* made = static_cast<QELdialogs::ClientInterface*>(face);
  Source source(api.api);
  face->setSource(&source);
  EXPECT_EQ(face->show(host.window, 1), 0);
  EXPECT_EQ(source.askedParent, host.window);
  EXPECT_EQ(source.askedMode, 1u);
  ASSERT_NE(made->window(), nullptr);
  HWND first = made->window()->getHwnd();
  EXPECT_EQ(::GetParent(first), host.window);
  EXPECT_TRUE(::IsWindowVisible(first));
  EXPECT_EQ(::GetWindowLongW(first, GWL_STYLE) & WS_CHILD, WS_CHILD);
  EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(first, QELdialogs::UpdateContentWindow::kWarningId)));

  // Mode 2 also answers 0, so the return value does not tell whether a window was shown; only the
  // handles do.
  EXPECT_EQ(face->show(host.window, 2), 0);
  EXPECT_TRUE(::IsWindow(first)) << "another mode leaves the window";
  EXPECT_EQ(face->show(host.window, 1), 0);
  EXPECT_FALSE(::IsWindow(first)) << "the second show replaces it";
  HWND second = made->window()->getHwnd();
  EXPECT_TRUE(::IsWindow(second));

  EXPECT_EQ(face->close(), 0);
  EXPECT_FALSE(::IsWindow(second));
  EXPECT_EQ(made->window(), nullptr);
  // Closing again with no window left is allowed and still answers 0.
  EXPECT_EQ(face->close(), 0);
  face->show(host.window, 1);
  HWND third = made->window()->getHwnd();
  face->destroy(QELapi::kDestroyFree);
  EXPECT_FALSE(::IsWindow(third)) << "the interface takes its window with it";
}

TEST_F(ClientInterfaceTest, OnlyTheLibrarysOwnApiObjectWithAClientShowsAWindow) {
  auto* face = static_cast<QELdialogs::ClientInterface*>(newClientInterface(api.api));
  ASSERT_NE(face, nullptr);
  EXPECT_EQ(face->show(host.window, 1), 0) << "no source";
  EXPECT_EQ(face->window(), nullptr);

  Source good(api.api);
  face->setSource(&good);
  face->show(host.window, 1);
  ASSERT_NE(face->window(), nullptr);
  HWND shown = face->window()->getHwnd();

  // A pointer that is not null but leads to a plain int: show has to recognise it as foreign
  // before using it as an API object.
  int notAnApi = 0;
  Source foreign(reinterpret_cast<QELapi::Api*>(&notAnApi));
  Source none(nullptr);
  for (Source* source : {&foreign, &none}) {
    face->setSource(source);
    EXPECT_EQ(face->show(host.window, 1), 0);
    EXPECT_TRUE(::IsWindow(shown)) << "a refused API object leaves the window";
  }

  // This API object is accepted but has no client. Unlike a refused one it costs the old window,
  // which shows the order in show: check the object, drop the window, then ask for the client.
  connectiontest::HostRootApi withoutClient;
  Source hostRoot(withoutClient.api);
  face->setSource(&hostRoot);
  EXPECT_EQ(face->show(host.window, 1), 0);
  EXPECT_FALSE(::IsWindow(shown)) << "the window goes before the client is asked for";
  EXPECT_EQ(face->window(), nullptr);
  face->destroy(QELapi::kDestroyFree);
}

TEST_F(ClientInterfaceTest, TheOptionsAreStoredAndAnswerZero) {
  auto* face = static_cast<QELdialogs::ClientInterface*>(newClientInterface(api.api));
  ASSERT_NE(face, nullptr);
  EXPECT_EQ(face->setOption1(11), 0);
  EXPECT_EQ(face->setOption2(22), 0);
  EXPECT_EQ(face->setOption3(33), 0);
  EXPECT_EQ(face->setOption4(44), 0);
  // Option i holds what setter i + 1 stored: option(0) is 11 and option(3) is 11 * 4 = 44.
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(face->option(i), uint32_t(11 * (i + 1)));
  face->destroy(QELapi::kDestroyFree);
}

TEST(ClientInterfaceMaker, WithoutTheDialogsCodeTwentyOneMakesNothing) {
  // The implementation is shared by the whole process, so it is kept and put back for the tests
  // that run later.
  ClientInterfaceMaker* registered = ClientInterfaceMaker::implementation();
  ClientInterfaceMaker::registerImplementation(nullptr);
  {
    apitest::ApiObject api;
    EXPECT_EQ(api->newInterface(ClientInterfaceMaker::kInterfaceCode), nullptr);
  }
  ClientInterfaceMaker::registerImplementation(registered);
}

}  // namespace
