// Hashed list costs: lookups by paths of several depths given as string
// objects (with the allocations per lookup counted through the hooks), and
// writing and reading the plain form of a list of 10^5 entries.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <sstream>
#include <string>

#include "base/Allocation.h"
#include "base/PrimParam.h"
#include "base/TLabel.h"
#include "base/Types.h"
#include "paramtree/HashedParamList.h"

namespace {

std::atomic<uint64_t> g_allocations{0};

void* countingAllocate(uint64_t size, const char* file, int32_t line) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  return QELbase::defaultAllocate(size, file, line);
}

// Installed before any library object exists; blocks of either pair are
// released by the same C library function.
const bool g_hooked = (QELbase::setAllocationHooks(&countingAllocate, nullptr), true);

const bool g_registered = (QELbase::Types::registerFactory(&QELparam::createParamList, true), true);

constexpr int kSiblings = 16;

// Lists nested depth deep, each holding kSiblings - 1 values and the next
// list; the path names the value at the bottom.
struct Tree {
  HashedParamList root;
  TLabel path;

  explicit Tree(int depth) {
    std::string text;
    QELapi::ParamList* level = &root;
    for (int d = 0; d < depth; ++d) {
      PrimParam<int> value(d);
      for (int i = 0; i < kSiblings - 1; ++i) level->add(("value" + std::to_string(i)).c_str(), &value, true);
      if (d + 1 == depth) {
        text += "value7";
        break;
      }
      level->add("level", new HashedParamList(), false);
      level = static_cast<QELapi::ParamList*>(level->getParamRef("level"));
      text += "level/";
    }
    path = text.c_str();
  }
};

void BM_PathLookup(benchmark::State& state) {
  const Tree tree(int(state.range(0)));
  auto& root = const_cast<HashedParamList&>(tree.root);
  const QELapi::TString* path = &tree.path;
  const uint64_t before = g_allocations.load();
  for (auto _ : state) benchmark::DoNotOptimize(root.getParamRef(QELapi::TextRef(), path));
  state.counters["allocs/lookup"] =
      benchmark::Counter(double(g_allocations.load() - before) / double(state.iterations()));
}
BENCHMARK(BM_PathLookup)->Arg(1)->Arg(4)->Arg(8);

// The same lookup through a format that has to be expanded first.
void BM_PathLookupFormatted(benchmark::State& state) {
  const Tree tree(int(state.range(0)));
  auto& root = const_cast<HashedParamList&>(tree.root);
  for (auto _ : state)
    benchmark::DoNotOptimize(root.getParamRef("%Ts", static_cast<const QELapi::TString*>(&tree.path)));
}
BENCHMARK(BM_PathLookupFormatted)->Arg(1)->Arg(8);

constexpr int kLargeCount = 100000;

void fillLarge(HashedParamList& list) {
  PrimParam<int> value(0);
  for (int i = 0; i < kLargeCount; ++i) {
    value.setValue(i);
    list.add(("entry" + std::to_string(i)).c_str(), &value, true);
  }
}

void BM_WritePlain(benchmark::State& state) {
  HashedParamList list;
  fillLarge(list);
  std::stringstream out(std::ios::in | std::ios::out | std::ios::binary);
  int32_t bytes = 0;
  for (auto _ : state) {
    out.str(std::string());
    bytes = list.toStream(out, 0);
    benchmark::DoNotOptimize(bytes);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
  state.counters["entries"] = kLargeCount;
}
BENCHMARK(BM_WritePlain)->Unit(benchmark::kMillisecond);

void BM_ReadPlain(benchmark::State& state) {
  HashedParamList source;
  fillLarge(source);
  std::stringstream out(std::ios::in | std::ios::out | std::ios::binary);
  source.toStream(out, 0);
  std::istringstream in(out.str(), std::ios::binary);
  int32_t bytes = 0;
  HashedParamList list;
  for (auto _ : state) {
    // The entries of the last round are deleted outside the measured time.
    state.PauseTiming();
    list.clear();
    state.ResumeTiming();
    bytes = list.fromStream(in, 0, HashedParamList::kTypeCode);
    benchmark::DoNotOptimize(bytes);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
  state.counters["entries"] = kLargeCount;
}
BENCHMARK(BM_ReadPlain)->Unit(benchmark::kMillisecond);

// Floor for the write: copying the same number of bytes into a string stream.
void BM_StreamCopyFloor(benchmark::State& state) {
  HashedParamList list;
  fillLarge(list);
  const std::string bytes(size_t(list.size()), 'x');
  std::stringstream out(std::ios::in | std::ios::out | std::ios::binary);
  for (auto _ : state) {
    out.str(std::string());
    out.write(bytes.data(), std::streamsize(bytes.size()));
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_StreamCopyFloor)->Unit(benchmark::kMillisecond);

// One name among 10^5: the table keeps its 128 buckets, so a probe walks one
// long bucket.
void BM_LookupInLargeList(benchmark::State& state) {
  HashedParamList list;
  fillLarge(list);
  const TLabel name("entry54321");
  for (auto _ : state) benchmark::DoNotOptimize(list.getParamRef(QELapi::TextRef(), &name));
}
BENCHMARK(BM_LookupInLargeList);

}  // namespace
