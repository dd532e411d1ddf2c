// Lists built on several threads at once: the entry numbers that order every
// list are drawn from one process-wide counter.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "base/PrimParam.h"
#include "base/TLabel.h"
#include "paramtree/HashedParamList.h"

namespace {

TEST(ParamListConcurrency, ListsBuiltOnManyThreadsKeepTheirInsertionOrder) {
  constexpr int kThreads = 8;
  constexpr int kEntries = 3000;
  std::vector<std::vector<std::string>> orders(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &orders] {
      HashedParamList list;
      PrimParam<int> value(t);
      for (int i = 0; i < kEntries; ++i) {
        // Names that hash in no particular order.
        const std::string name = std::to_string((i * 7919) % kEntries);
        list.add(name.c_str(), &value, true);
      }
      const TLabel** names = nullptr;
      const int32_t n = list.getNames(&names);
      for (int32_t i = 0; i < n; ++i) {
        std::string text;
        for (int32_t k = 0; k < names[i]->length(); ++k) text.push_back(char(names[i]->charAt(k)));
        orders[size_t(t)].push_back(text);
      }
      QELbase::release(names);
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(orders[size_t(t)].size(), size_t(kEntries));
    for (int i = 0; i < kEntries; ++i)
      EXPECT_EQ(orders[size_t(t)][size_t(i)], std::to_string((i * 7919) % kEntries));
  }
}

}  // namespace
