// The stream table and the holders in it, as the list accessors use them: a
// holder points to the state its lists share, so a holder that goes (its last
// reference dropped, or the table shut down under its lists) must never be
// written through that state afterwards, and a new holder, wherever it lies,
// starts with no state of an earlier one.
#include "paramtree/StreamTable.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/FileStream.h"
#include "paramtree/ParamListAccessor.h"
#include "paramtree/StreamPtr.h"
#include "tests/paramtree/AccessorTestSupport.h"

namespace {

using namespace qeltest;

class StreamTableTest : public Library {};

// Two lists deep, each level with a value that tells the file apart.
Bytes fileOf(int32_t v) {
  return contentFile(indexed({intChild("v", v), listChild("a", {intChild("w", v + 1), listChild("b", {intChild("x", v + 2)})})}));
}

TEST_F(StreamTableTest, ListsOutliveTheTableThatHeldTheirHolder) {
  std::stringstream file = memoryStream(fileOf(10));
  auto root = std::make_unique<ParamListAccessor>(&file, 8, 11, false);
  Owned<ParamListAccessor> inner = sublist(*root, "a/b");
  ASSERT_TRUE(inner);
  ASSERT_EQ(intAt(*inner, "x"), 12);
  // The holder goes with the table while both lists still share its state;
  // leaving that state afterwards must not reach the holder.
  StreamAccessor::initStreamTable(false);
  StreamAccessor::initStreamTable(true);
  EXPECT_FALSE(root->streamPtr());
  EXPECT_EQ(root->count(), 0);
  EXPECT_EQ(intAt(*inner, "x"), kNoInt);
  inner.reset();
  // Bound again in the new table: a state of its own, nothing of the old one.
  std::stringstream other = memoryStream(fileOf(20));
  root->bindAt(&other, 8);
  EXPECT_EQ(intAt(*root, "a/b/x"), 22);
  EXPECT_EQ(intAt(*root, "v"), 20);
  root.reset();
  EXPECT_EQ(StreamTable::entryCount(), 0);
}

// Each rebinding drops the last reference to the holder bound before, in
// each of the ways a list is bound; the list reads the new stream only.
struct RebindCase {
  const char* name;
  void (*rebind)(ParamListAccessor& list, std::stringstream& next);
};

class RebindTest : public StreamTableTest, public ::testing::WithParamInterface<RebindCase> {};

TEST_P(RebindTest, AListAloneOnItsStreamMovesToTheNext) {
  std::vector<std::unique_ptr<std::stringstream>> files;
  files.push_back(std::make_unique<std::stringstream>(memoryStream(fileOf(100))));
  ParamListAccessor list(files.back().get(), 8, 11, false);
  ASSERT_EQ(intAt(list, "a/b/x"), 102);
  for (int32_t round = 1; round <= 4; ++round) {
    files.push_back(std::make_unique<std::stringstream>(memoryStream(fileOf(100 * (round + 1)))));
    GetParam().rebind(list, *files.back());
    EXPECT_EQ(StreamTable::entryCount(), 1) << round;
    EXPECT_EQ(list.streamPtr()->count(), 1) << round;
    EXPECT_EQ(intAt(list, "a/b/x"), 100 * (round + 1) + 2) << round;
    EXPECT_EQ(intAt(list, "v"), 100 * (round + 1)) << round;
  }
}

const RebindCase kRebinds[] = {
    {"BindAt", [](ParamListAccessor& list, std::stringstream& next) { list.bindAt(&next, 8); }},
    {"SetStream", [](ParamListAccessor& list, std::stringstream& next) { list.setStream(&next, 8, false); }},
    {"FromStream", [](ParamListAccessor& list, std::stringstream& next) { EXPECT_GT(list.fromStream(next, 8, 17), 0); }},
    {"ThroughNothing",
     [](ParamListAccessor& list, std::stringstream& next) {
       list.setStream(nullptr, 0, false);
       EXPECT_EQ(list.count(), 0);
       list.bindAt(&next, 8);
     }},
};

INSTANTIATE_TEST_SUITE_P(Ways, RebindTest, ::testing::ValuesIn(kRebinds),
                         [](const ::testing::TestParamInfo<RebindCase>& c) { return std::string(c.param.name); });

// More lists at once than a state keeps inside, let go in scattered orders:
// each reads its own entries, and the holder counts every one.
TEST_F(StreamTableTest, ManyListsOfOneStreamComeAndGoInAnyOrder) {
  std::vector<Child> lists;
  for (int32_t i = 0; i < 24; ++i) lists.push_back(listChild("l" + std::to_string(i), {intChild("n", i)}));
  std::stringstream file = memoryStream(contentFile(indexed(lists)));
  ParamListAccessor root(&file, 8, 11, false);
  const StreamPtr* holder = root.streamPtr();
  for (const size_t stride : {size_t(1), size_t(5), size_t(7)}) {
    std::vector<Owned<ParamListAccessor>> held(lists.size());
    for (size_t i = 0; i < held.size(); ++i) {
      held[i] = sublist(root, "l" + std::to_string(i));
      ASSERT_TRUE(held[i]) << i;
    }
    EXPECT_EQ(holder->count(), int32_t(held.size()) + 1);
    for (size_t k = 0, i = 0; k < held.size(); ++k, i = (i + stride) % held.size()) {
      while (!held[i]) i = (i + 1) % held.size();
      EXPECT_EQ(intAt(*held[i], "n"), int32_t(i)) << stride << " " << i;
      held[i].reset();
      for (size_t j = 0; j < held.size(); ++j) {
        if (held[j]) {
          EXPECT_EQ(intAt(*held[j], "n"), int32_t(j)) << stride << " " << j;
        }
      }
    }
    EXPECT_EQ(holder->count(), 1);
  }
}

// The parsed indexes of as many lists as a walk meets are kept while the
// file is open: a second pass over them reads no index again.
TEST_F(StreamTableTest, EveryListIndexReadOnceWhileTheFileIsOpen) {
  for (const int32_t count : {1, 2, 3, 9}) {
    std::vector<Child> lists;
    for (int32_t i = 0; i < count; ++i) {
      lists.push_back(listChild("l" + std::to_string(i), {intChild("pad", 0), intChild("n", i)}));
    }
    RecordingStream file(contentFile(indexed(lists)));
    ParamListAccessor root(&file, 8, 11, false);
    std::vector<size_t> firstReads;
    for (int32_t i = 0; i < count; ++i) {
      file.reads().clear();
      EXPECT_EQ(intAt(root, "l" + std::to_string(i) + "/n"), i);
      firstReads.push_back(file.reads().size());
    }
    for (int32_t i = 0; i < count; ++i) {
      file.reads().clear();
      EXPECT_EQ(intAt(root, "l" + std::to_string(i) + "/n"), i) << count;
      EXPECT_LT(file.reads().size(), firstReads[size_t(i)]) << count << " " << i;
    }
  }
}

// Content files opened as the API opens them, each an owned input file. A
// file closed by its last list is kept for the next open, at the same
// address: that holder is new in the table and reads only its own file,
// while a file still held by a list stays apart from it.
TEST_F(StreamTableTest, AnInputFileKeptFromAClosedFileReadsOnlyTheNextFile) {
  TempDir dir;
  for (int32_t v : {10, 20, 30}) writeFileBytes(dir / (std::to_string(v) + ".qel"), fileOf(v));
  const auto open = [&](int32_t v) {
    auto* stream = StreamPtr::newStream<QELbase::InFile>();
    EXPECT_TRUE(stream->open((dir / (std::to_string(v) + ".qel")).u16string().c_str()));
    return std::make_unique<ParamListAccessor>(stream, 8, 11, true);
  };
  auto first = open(10);
  const std::ios* firstStream = first->streamPtr()->stream();
  Owned<ParamListAccessor> inner = sublist(*first, "a");
  first.reset();
  auto second = open(20);
  EXPECT_NE(second->streamPtr()->stream(), firstStream);
  EXPECT_EQ(StreamTable::entryCount(), 2);
  EXPECT_EQ(intAt(*inner, "b/x"), 12);
  inner.reset();
  EXPECT_EQ(StreamTable::entryCount(), 1);
  auto third = open(30);
  EXPECT_EQ(third->streamPtr()->stream(), firstStream);
  EXPECT_EQ(third->streamPtr()->count(), 1);
  EXPECT_EQ(StreamTable::entryCount(), 2);
  EXPECT_EQ(intAt(*third, "v"), 30);
  EXPECT_EQ(intAt(*third, "a/b/x"), 32);
  EXPECT_EQ(intAt(*second, "a/w"), 21);
  third.reset();
  second.reset();
  EXPECT_EQ(StreamTable::entryCount(), 0);
}

// Files opened, read, rebound and closed on several threads at once: their
// holders come and go, and a new one often lies where another just was. Each
// list must read its own file, never an index of one that went before.
TEST_F(StreamTableTest, HoldersMadeAndFreedOnManyThreadsKeepTheirListsApart) {
  constexpr int kThreads = 6;
  constexpr int kRounds = 80;
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&wrong, t] {
      for (int round = 0; round < kRounds; ++round) {
        const int32_t v = (t * kRounds + round) * 10;
        std::stringstream first = memoryStream(fileOf(v));
        std::stringstream second = memoryStream(fileOf(v + 5));
        ParamListAccessor list(&first, 8, 11, false);
        if (intAt(list, "a/b/x") != v + 2 || intAt(list, "v") != v) ++wrong;
        Owned<ParamListAccessor> inner = sublist(list, "a");
        list.bindAt(&second, 8);
        if (intAt(list, "a/w") != v + 6 || !inner || intAt(*inner, "w") != v + 1) ++wrong;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(StreamTable::entryCount(), 0);
}

}  // namespace
