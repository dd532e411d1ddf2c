// The text reader, the printer and the print options' slots under failing
// allocations: the first, the second, ... allocation fails in turn. Each
// slot answers its failure value or succeeds, and every object stays
// destroyable (leaks show under the sanitizers).
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

#include "base/Allocation.h"
#include "base/PrimParam.h"
#include "paramtree/ParamListCache.h"
#include "paramtree/PrintOptions.h"
#include "tests/paramtree/ListTextTestSupport.h"

namespace {

int64_t gCountdown = 0;
bool gFailed = false;

void* failingAllocate(uint64_t size, const char*, int32_t) {
  if (gCountdown > 0 && --gCountdown == 0) {
    gFailed = true;
    return nullptr;
  }
  return std::malloc(size ? size : 1);
}

void plainFree(void* block, const char*, int32_t) { std::free(block); }

// Makes the objects with setup, then runs the slots with the n-th allocation
// failing, for n = 1, 2, ... until a run meets no failure; returns how many
// runs failed.
template <class Setup, class Slots>
int sweep(Setup setup, Slots slots) {
  int failures = 0;
  QELbase::setAllocationHooks(&failingAllocate, &plainFree);
  for (int64_t n = 1; n < 10000; ++n) {
    auto objects = setup();
    gCountdown = n;
    gFailed = false;
    slots(*objects);
    gCountdown = 0;
    gCountdown = 0;
    if (!gFailed) break;
    ++failures;
  }
  QELbase::setAllocationHooks(nullptr, nullptr);
  return failures;
}

const char* const kArguments[] = {"-c", "5", "-ex", "b", "-inj", "/m", "", "k", "list", "__QEL:/m",
                                  "-lockTexture", "t", "-suppEmpty", "-extractRGBN", "rgb"};

TEST(PrintAllocation, ParseAndSetRootFailCleanly) {
  const int failures = sweep([] { return std::make_unique<PrintOptions>(); }, [](PrintOptions& options) {
    const bool parsed = options.parse(int32_t(std::size(kArguments)), kArguments);
    EXPECT_TRUE(parsed || gFailed);
    options.setRoot(nullptr, QELapi::TextRef("c:\\content\\box"));
    EXPECT_NE(options.usage(), nullptr);
    options.reset();
  });
  EXPECT_GT(failures, 0);
}

TEST(PrintAllocation, ReadTextFailsCleanly) {
  struct Reading {
    listtext::Description d{"< \"m\" list < \"x\" int 1 \"s\" string \"text\" > \"a/b\" mlist < > >"};
    ParamListCache list;
  };
  const int failures = sweep([] { return std::make_unique<Reading>(); }, [](Reading& r) {
    const bool read = r.list.readText(r.d.creator());
    EXPECT_TRUE(read || gFailed);
  });
  EXPECT_GT(failures, 0);
}

TEST(PrintAllocation, PrintingFailsCleanly) {
  ParamListCache root;
  auto* inner = new ParamListCache();
  ASSERT_TRUE(inner->add("x", new PrimParam<int>(1), false));
  ASSERT_TRUE(inner->add("b", new TLabel("bee"), false));
  ASSERT_TRUE(root.add("m", inner, false));
  ASSERT_TRUE(root.add("e", new ParamListCache(), false));
  std::string whole;
  {
    PrintOptions options;
    options.parse(int32_t(std::size(kArguments)), kArguments);
    options.setRoot(&root, QELapi::TextRef("box"));
    std::ostringstream out;
    root.writeText(out, 0, &options);
    whole = out.str();
  }
  const auto setup = [&] {
    auto options = std::make_unique<PrintOptions>();
    options->parse(int32_t(std::size(kArguments)), kArguments);
    options->setRoot(&root, QELapi::TextRef("box"));
    return options;
  };
  const int failures = sweep(setup, [&](PrintOptions& options) {
    std::ostringstream out;
    root.writeText(out, 0, &options);
    EXPECT_EQ(options.positionAt(0), -1);
    if (!gFailed) {
      EXPECT_EQ(out.str(), whole);
    }
  });
  EXPECT_GT(failures, 0);
}

}  // namespace
