// What the running library lends the layers above it: the window toolkit's
// common-control set-up.
#include <gtest/gtest.h>

#include "api/LibraryPlatform.h"
#include "api/QELapiInternal.h"
#include "tests/api/ApiTestSupport.h"

namespace {

using apitest::ApiObject;

int g_setUps = 0;
void countSetUp() { ++g_setUps; }

TEST(LibraryPorts, EveryStartUpRunsTheRegisteredCommonControlSetUp) {
  g_setUps = 0;
  { ApiObject api; }
  EXPECT_EQ(g_setUps, 0) << "nothing registered, nothing run";
  libraryPlatform::registerCommonControlsInit(&countSetUp);
  {
    ApiObject first;
    ApiObject second;
    EXPECT_EQ(g_setUps, 1) << "only the first object starts the library";
  }
  { ApiObject again; }
  libraryPlatform::registerCommonControlsInit(nullptr);
  EXPECT_EQ(g_setUps, 2);
}

}  // namespace
