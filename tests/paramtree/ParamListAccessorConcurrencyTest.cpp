// The state that the accessors of a stream share (the live accessors, the
// edit generation and the cache of parsed indexes) sits in one process-wide
// table: files used on different threads, and readers of one file on
// several threads, must not disturb each other.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <shared_mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/PrimParam.h"
#include "tests/paramtree/AccessorTestSupport.h"

namespace {

using namespace qeltest;

constexpr int kThreads = 6;
constexpr int kRounds = 60;

class AccessorConcurrencyTest : public Library {};

template <class Work>
void onThreads(Work work) {
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) threads.emplace_back(work, t);
  for (std::thread& thread : threads) thread.join();
}

Bytes tree() {
  return contentFile(
      indexed({listChild("a", {intChild("x", 1), listChild("b", {intChild("y", 2)})}), intChild("c", 3)}));
}

TEST_F(AccessorConcurrencyTest, EachThreadEditsAFileOfItsOwn) {
  std::atomic<int> wrong{0};
  onThreads([&](int t) {
    std::stringstream file = memoryStream(tree());
    ParamListAccessor root(&file, 8, 11, false);
    for (int round = 0; round < kRounds; ++round) {
      const std::string name = "a/b/n" + std::to_string(round);
      if (!addInt(root, name, t * 1000 + round) || intAt(root, name) != t * 1000 + round) ++wrong;
      if (intAt(root, "a/b/y") != 2 || intAt(root, "c") != 3) ++wrong;
      if (round % 3 == 0 && !removeAt(root, name)) ++wrong;
    }
    const Bytes bytes = bytesOf(file);
    if (!checkLayout(bytes, 8, bytes.size()).empty()) ++wrong;
  });
  EXPECT_EQ(wrong.load(), 0);
}

TEST_F(AccessorConcurrencyTest, ThreadsReadOneFileThroughAccessorsOfTheirOwn) {
  std::stringstream file = memoryStream(tree());
  std::atomic<int> wrong{0};
  onThreads([&](int) {
    for (int round = 0; round < kRounds; ++round) {
      ParamListAccessor root(&file, 8, 11, false);
      if (intAt(root, "a/b/y") != 2 || intAt(root, "a/x") != 1 || root.count() != 2) ++wrong;
    }
  });
  EXPECT_EQ(wrong.load(), 0);
}

// A walk by position reads numbers in place through a view of the records
// that the stream's accessors share; an edit through any accessor moves the
// records and must end every other accessor's view.
constexpr int32_t kWalked = 24;
constexpr int kWalkReads = 300;
constexpr int kReadsPerEdit = 20;

// What entry i of the walked list holds: an int, or a double after an edit
// that grew its record.
struct Held {
  bool isInt = true;
  double value = 0;
};

std::vector<Held> walkedModel() {
  std::vector<Held> model;
  for (int32_t e = 0; e < kWalked; ++e) model.push_back({true, double(100 + e)});
  return model;
}

Bytes walkedFile() {
  std::vector<Child> entries;
  for (int32_t e = 0; e < kWalked; ++e) entries.push_back(intChild("e" + std::to_string(e), 100 + e));
  return contentFile(indexed({listChild("w", entries), intChild("c", 3)}));
}

// Entry i as a walk reads it, in place, against what it should hold.
bool walkedMatches(const ParamListAccessor& list, int32_t i, const Held& held) {
  int number = 0;
  double real = 0;
  if (held.isInt) return list.readNumberAt(i, &number) && number == int(held.value);
  return !list.readNumberAt(i, &number) && list.readNumberAt(i, &real) && real == held.value;
}

// Edit k: entry k % kWalked becomes an int of the same size (the index
// stays) or a double (its record and those behind it move).
void editWalked(ParamListAccessor& root, int k, std::vector<Held>* model) {
  const int32_t e = k % kWalked;
  const std::string path = "w/e" + std::to_string(e);
  bool done = false;
  if (k % 2 == 0) {
    done = replaceInt(root, path, 1000 + k);
    (*model)[size_t(e)] = {true, double(1000 + k)};
  } else {
    PrimParam<double> value(k + 0.5);
    done = root.replace(QELapi::TextRef(path.c_str()), &value, true);
    (*model)[size_t(e)] = {false, k + 0.5};
  }
  EXPECT_TRUE(done) << path;
}

struct WalkCase {
  const char* name;
  int walkers;
  bool editor;
};

// Readers of one stream read side by side; an edit of it waits for them,
// the lock the library asks its users to hold around edits.
TEST_F(AccessorConcurrencyTest, ThreadsWalkOneFileByPositionThroughAccessorsOfTheirOwn) {
  constexpr WalkCase kCases[] = {
      {"walkers alone", kThreads, false},
      {"walkers and an editor", kThreads - 1, true},
  };
  for (const WalkCase& c : kCases) {
    SCOPED_TRACE(c.name);
    std::stringstream file = memoryStream(walkedFile());
    std::vector<Held> model = walkedModel();
    std::shared_mutex lock;
    std::atomic<int> reads{0};
    std::atomic<int> edits{0};
    std::atomic<int> walking{c.walkers};
    std::atomic<int> wrong{0};
    const auto walker = [&](int t) {
      // Binding reads the lists, so it too waits for an edit.
      std::shared_lock setUp(lock);
      ParamListAccessor root(&file, 8, 11, false);
      const Owned<QELapi::Param> child(root.getChildAt(0));
      const ParamListAccessor* walked = ParamListAccessor::fromApi(child.get());
      setUp.unlock();
      for (int step = 0; walked && step < kWalkReads; ++step) {
        // In step with the editor, so that every walk meets edits.
        while (c.editor && edits.load() < step / kReadsPerEdit) std::this_thread::yield();
        const int32_t i = (t * 7 + step) % kWalked;
        std::shared_lock shared(lock);
        if (walked->count() != kWalked || !walkedMatches(*walked, i, model[size_t(i)])) ++wrong;
        ++reads;
      }
      if (!walked) ++wrong;
      --walking;
    };
    const auto editor = [&] {
      ParamListAccessor root(&file, 8, 11, false);
      for (int k = 0; walking.load() > 0; ++k) {
        while (reads.load() < k * kReadsPerEdit && walking.load() > 0) std::this_thread::yield();
        std::unique_lock exclusive(lock);
        editWalked(root, k, &model);
        ++edits;
      }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < c.walkers; ++t) threads.emplace_back(walker, t);
    if (c.editor) threads.emplace_back(editor);
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);

    const Bytes bytes = bytesOf(file);
    EXPECT_EQ(checkLayout(bytes, 8, bytes.size()), "");
    ParamListAccessor root(&file, 8, 11, false);
    const Owned<ParamListAccessor> walked = sublist(root, "w");
    ASSERT_TRUE(walked);
    for (int32_t i = 0; i < kWalked; ++i) EXPECT_TRUE(walkedMatches(*walked, i, model[size_t(i)])) << i;
    EXPECT_EQ(intAt(root, "c"), 3);
  }
}

}  // namespace
