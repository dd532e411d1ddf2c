// The API object's opener and the content-client library's scan against
// plain reads of the same bytes, in one run, with the ratio of each pair
// printed at the end. Generated into a temporary folder: a content file of
// 10^5 ints in 100 lists (as the content-file benchmark makes it), and 1000
// small content files with the metadata a scan reads. Measured: reading a
// content file through the API object (open, version check, root index)
// against pread of its header and root index; a scan of the 1000 files
// through the client library against reading each file's first 16 KiB.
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
#include "base/Allocation.h"
#include "base/IdString.h"
#include "base/PrimParam.h"
#include "base/TLabel.h"
#include "bench/BenchSupport.h"
#include "paramtree/ParamListCache.h"
#include "qel/Api.h"
#include "qel/Cls.h"

namespace {

namespace fs = std::filesystem;
using QELbase::Owned;

constexpr int kLists = 100;
constexpr int kEntriesPerList = 1000;
constexpr int kScanFiles = 1000;
constexpr int64_t kScanHead = 16 << 10;

std::string numbered(const char* prefix, int i) {
  char text[32];
  std::snprintf(text, sizeof(text), "%s%04d", prefix, i);
  return text;
}

void write(const ParamListCache& root, const fs::path& file) {
  std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary | std::ios::trunc);
  if (root.writeContentFile(out, 11) < 0) std::abort();
}

// The API object, the files, and the working folder whose "QELcls.ini"
// names the scanned folder.
struct Setup : qelbench::ContentFolder {
  fs::path many = folder / "many.qel";
  std::vector<std::string> scanned;

  Setup() : ContentFolder("qel-api-bench-") {
    ParamListCache root;
    for (int l = 0; l < kLists; ++l) {
      ParamListCache list;
      for (int e = 0; e < kEntriesPerList; ++e) {
        PrimParam<int> value(l * kEntriesPerList + e);
        list.add(numbered("entry", e).c_str(), &value, true);
      }
      root.add(numbered("list", l).c_str(), &list, true);
    }
    write(root, many);
    for (int i = 0; i < kScanFiles; ++i) {
      ParamListCache file;
      ParamListCache metadata;
      QELbase::IdString id;
      id.generate();
      metadata.add("id", &id, true);
      TLabel category("Furniture"), name(numbered("Chair ", i).c_str()), language("en-us");
      metadata.add("categoryName", &category, true);
      metadata.add("contentName", &name, true);
      metadata.add("language", &language, true);
      file.add("metadata", &metadata, true);
      const fs::path path = content / (std::to_string(i % 10)) / (numbered("chair", i) + ".qel");
      fs::create_directories(path.parent_path());
      write(file, path);
      scanned.push_back(path.string());
    }
  }
};

Setup& setup() {
  static Setup made;
  return made;
}

void BM_ReadContentFile(benchmark::State& state) {
  const std::string path = setup().many.string();
  const QELapi::TextRef ref(path.c_str());
  for (auto _ : state) {
    const Owned<QELapi::ParamList> root(setup().api->readContentFile(&ref));
    benchmark::DoNotOptimize(root->count());
  }
}

// Opening the file and reading its header, size word and root index.
void BM_ReadContentFileFloor(benchmark::State& state) {
  const std::string path = setup().many.string();
  const int64_t end = qelbench::rootIndexEnd(path);
  std::vector<char> buffer(static_cast<size_t>(end));
  for (auto _ : state) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (pread(fd, buffer.data(), buffer.size(), 0) != end) std::abort();
    benchmark::DoNotOptimize(buffer.data());
    ::close(fd);
  }
}

void BM_Scan(benchmark::State& state) {
  ClientRoot* root = static_cast<QELapiInternal*>(setup().api)->getClientRoot();
  if (!root) {
    state.SkipWithError("the content-client library did not load");
    return;
  }
  const Owned<QELapi::BaseObject> made(root->createObject(QELcls::kContentClientCode));
  auto* client = static_cast<QELcls::ContentClient*>(made.get());
  for (auto _ : state) client->start();
  state.SetItemsProcessed(int64_t(state.iterations()) * kScanFiles);
}

// Opening each file and reading its first 16 KiB.
void BM_ScanFloor(benchmark::State& state) {
  std::vector<char> buffer(static_cast<size_t>(kScanHead));
  for (auto _ : state) {
    for (const std::string& path : setup().scanned) {
      const int fd = ::open(path.c_str(), O_RDONLY);
      benchmark::DoNotOptimize(pread(fd, buffer.data(), buffer.size(), 0));
      ::close(fd);
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kScanFiles);
}

BENCHMARK(BM_ReadContentFile)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadContentFileFloor)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Scan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanFloor)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return qelbench::runWithRatios(argc, argv, {"BM_ReadContentFile", "BM_Scan"});
}
