// Reading and editing a content file allocates only through the hooks:
// this program counts every call of the global operator new while a section
// runs, so that a buffer that bypasses the hooks (a file stream's, an edit's)
// shows. A host that counts its memory through the hooks sees all of it.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "base/FileStream.h"
#include "base/PrimParam.h"
#include "base/TLabel.h"
#include "paramtree/IndexedList.h"
#include "paramtree/ParamListAccessor.h"
#include "paramtree/ParamListCache.h"
#include "paramtree/StreamPtr.h"
#include "tests/TestSupport.h"
#include "tests/paramtree/AccessorTestSupport.h"

namespace {

std::atomic<bool> gCounting{false};
std::atomic<int64_t> gGlobalNews{0};

}  // namespace

void* operator new(std::size_t size) {
  if (gCounting) ++gGlobalNews;
  if (void* block = std::malloc(size ? size : 1)) return block;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }

namespace {

// Counts the global allocations of its lifetime.
struct GlobalNews {
  GlobalNews() {
    gGlobalNews = 0;
    gCounting = true;
  }
  ~GlobalNews() { gCounting = false; }
  int64_t count() const { return gGlobalNews; }
};

class HookAllocation : public qeltest::Library {};

TEST_F(HookAllocation, ReadingAndEditingAContentFileUsesOnlyTheHooks) {
  qeltest::TempDir dir;
  const std::string file = (dir / "sample.qel").string();
  {
    ParamListCache root;
    root.add("a", QEL_NEW PrimParam<int>(5), false);
    root.add("b", QEL_NEW PrimParam<int>(7), false);
    std::ofstream out(file, std::ios::binary);
    ASSERT_GT(root.writeContentFile(out, 11), 0);
  }
  const TLabel path(file.c_str());
  // Longer than a short string's own room, so that an edit buffer outside
  // the hooks would allocate.
  const TLabel value("a value long enough to need a buffer of its own");
  qeltest::AllocationHooks hooks;
  int64_t globalNews = 0;
  int32_t before = 0;
  bool added = false;
  QELbase::Owned<QELapi::Param> back;
  {
    const GlobalNews counted;
    auto* stream = StreamPtr::newStream<QELbase::InOutFile>();
    const bool opened = TLabel::openInOut(*stream, path, std::ios::in | std::ios::out | std::ios::binary);
    ParamListAccessor list(stream, QELparam::kContentRootOffset, ParamListAccessor::kTypeCode, true);
    before = opened ? list.count() : -1;
    added = list.add("c", const_cast<TLabel*>(&value), true);
    back.reset(list.getParam("c"));
    globalNews = counted.count();
  }
  EXPECT_EQ(before, 2);
  EXPECT_TRUE(added);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(qeltest::text(static_cast<const TLabel&>(*back)), qeltest::text(value));
  back.reset();
  EXPECT_EQ(globalNews, 0);
  EXPECT_GT(hooks.largest(), uint64_t(QELbase::InOutFile::kBufferSize));
  EXPECT_EQ(hooks.live(), 0);
}

}  // namespace
