// Placing instances against plain reads of the bytes they need, in one run,
// with the ratio printed at the end. Generated into a temporary folder: 10
// content files that the content-client library scans. Measured: 1000
// instances, 100 per content, each set to its content and asked for its
// name, type and version, against pread of each file's header and root
// index, 1000 times.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "api/QELapiInternal.h"
#include "base/IdString.h"
#include "base/PrimParam.h"
#include "base/TLabel.h"
#include "bench/BenchSupport.h"
#include "content/Instance.h"
#include "paramtree/ParamListCache.h"
#include "qel/Api.h"

namespace {

namespace fs = std::filesystem;
using QELbase::Owned;

constexpr int kContents = 10;
constexpr int kInstances = 1000;

struct Setup : qelbench::ContentFolder {
  std::vector<std::string> files;
  std::vector<QELbase::IdString> ids;

  Setup() : ContentFolder("qel-instance-bench-") {
    for (int i = 0; i < kContents; ++i) {
      ParamListCache file, metadata, properties;
      QELbase::IdString id;
      id.generate();
      ids.push_back(id);
      TLabel name(("Lamp " + std::to_string(i)).c_str());
      PrimParam<int> type(5), version(11);
      metadata.add("id", &id, true);
      metadata.add("contentName", &name, true);
      metadata.add("content type", &type, true);
      metadata.add("version", &version, true);
      file.add("metadata", &metadata, true);
      file.add("object properties", &properties, true);
      const fs::path path = content / ("lamp" + std::to_string(i) + ".qel");
      std::fstream out(path, std::ios::in | std::ios::out | std::ios::binary | std::ios::trunc);
      if (file.writeContentFile(out, 11) < 0) std::abort();
      files.push_back(path.string());
    }
  }
};

Setup& setup() {
  static Setup made;
  return made;
}

void BM_Instances(benchmark::State& state) {
  auto* api = static_cast<QELapiInternal*>(setup().api);
  std::vector<Instance*> instances(kInstances);
  for (auto _ : state) {
    for (int i = 0; i < kInstances; ++i) {
      Instance* instance = api->newInstance();
      if (!instance->setContent(&setup().ids[size_t(i % kContents)])) std::abort();
      const Owned<QELapi::TString> name(instance->getContentName());
      benchmark::DoNotOptimize(name.get());
      benchmark::DoNotOptimize(instance->getContentType() + instance->getContentVersion());
      instances[size_t(i)] = instance;
    }
    for (Instance* instance : instances) instance->destroy(QELapi::kDestroyFree);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kInstances);
}

// Opening a file and reading its header, size word and root index, once per instance.
void BM_InstancesFloor(benchmark::State& state) {
  std::vector<int64_t> ends;
  for (const std::string& path : setup().files) ends.push_back(qelbench::rootIndexEnd(path));
  std::vector<char> buffer(4096);
  for (auto _ : state) {
    for (int i = 0; i < kInstances; ++i) {
      const size_t f = size_t(i % kContents);
      const int fd = ::open(setup().files[f].c_str(), O_RDONLY);
      if (pread(fd, buffer.data(), size_t(ends[f]), 0) != ends[f]) std::abort();
      benchmark::DoNotOptimize(buffer.data());
      ::close(fd);
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kInstances);
}

BENCHMARK(BM_Instances)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InstancesFloor)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return qelbench::runWithRatios(argc, argv, {"BM_Instances"}); }
