// The content manager's scan and the content-file creator against plain
// file work on the same bytes, in one run, with the ratio of each pair
// printed at the end. Generated into a temporary folder: 1000 small content
// files with the metadata a content manager reads, and a description of 100
// lists of 100 entries of mixed values. Measured: opening each file, reading
// its metadata records and closing it, against pread of its header and root
// index; the creator reading the description and writing its content file,
// against writing the same bytes to a file.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "api/ContentManagerInterface.h"
#include "api/QELapiInternal.h"
#include "base/IdString.h"
#include "content/QELcreator.h"
#include "paramtree/ParamListCache.h"

namespace {

namespace fs = std::filesystem;
namespace cm = contentManager;

constexpr int kFiles = 1000;
constexpr int kLists = 100;
constexpr int kEntriesPerList = 100;

struct Setup {
  fs::path folder = fs::temp_directory_path() / ("qel-cm-bench-" + std::to_string(getpid()));
  fs::path description = folder / "item.txt";
  fs::path output = folder / "item.qel";
  fs::path copy = folder / "copy.qel";
  std::vector<std::string> files;
  std::string bytes;
  QELapi::Api* api = nullptr;

  Setup() {
    fs::create_directories(folder);
    api = QELapiInternal::getAPI(0);
    if (!api) std::abort();
    for (int i = 0; i < kFiles; ++i) {
      ParamListCache root;
      ParamListCache metadata;
      QELbase::IdString id;
      id.generate();
      metadata.add("id", &id, true);
      TLabel category("Furniture"), name(("Chair " + std::to_string(i)).c_str()), about("oak, <kind, maple>");
      metadata.add("categoryName", &category, true);
      metadata.add("contentName", &name, true);
      metadata.add("description", &about, true);
      root.add("metadata", &metadata, true);
      const fs::path path = folder / ("chair" + std::to_string(i) + ".qel");
      std::fstream out(path, std::ios::in | std::ios::out | std::ios::binary | std::ios::trunc);
      if (root.writeContentFile(out, 11) < 0) std::abort();
      files.push_back(path.string());
    }
    std::ofstream text(description);
    text << "< \"metadata\" list < \"content type\" int 5 \"contentName\" string \"Bench\" >\n";
    for (int l = 0; l < kLists; ++l) {
      text << "  \"list" << l << "\" list <";
      for (int e = 0; e < kEntriesPerList; ++e) {
        text << " \"i" << e << "\" int " << e << " \"d" << e << "\" double " << e << ".5 \"s" << e
             << "\" string \"text " << e << "\"";
      }
      text << " >\n";
    }
    text << ">\n";
    text.close();
    if (!create()) std::abort();
    std::ifstream in(output, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  ~Setup() {
    if (api) api->destroy(QELapi::kDestroyFree);
    fs::remove_all(folder);
  }
  bool create() {
    std::ostringstream console;
    QELcreator creator;
    creator.setConsole(&console);
    const std::string in = description.string(), out = output.string();
    const char* const arguments[] = {"creator", "-i", in.c_str(), "-o", out.c_str()};
    return creator.run(5, arguments);
  }
};

Setup& setup() {
  static Setup made;
  return made;
}

uint32_t u32At(int fd, int64_t at) {
  uint32_t v = 0;
  if (pread(fd, &v, 4, at) != 4) std::abort();
  return v;
}

void BM_Scan(benchmark::State& state) {
  for (auto _ : state) {
    for (const std::string& path : setup().files) {
      void* handle = nullptr;
      if (cm::openFile(QELapi::kNarrowText, path.c_str(), 0, &handle, nullptr, nullptr, nullptr) != 0)
        std::abort();
      uint32_t count = 0;
      QELapi::MetadataRecord* records = nullptr;
      cm::getMetadatas(handle, QELapi::kMetadataKeywords, &count, &records);
      benchmark::DoNotOptimize(count);
      cm::cleanMetadatas(int32_t(count), records);
      cm::closeFile(handle);
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kFiles);
}

// Opening each file and reading its header, size word and root index.
void BM_ScanFloor(benchmark::State& state) {
  std::vector<char> buffer(1 << 12);
  for (auto _ : state) {
    for (const std::string& path : setup().files) {
      const int fd = ::open(path.c_str(), O_RDONLY);
      int64_t end = 16;
      for (uint32_t i = 0, n = u32At(fd, 12); i < n; ++i) end += 4 + u32At(fd, end) + 8;
      if (pread(fd, buffer.data(), size_t(end), 0) != end) std::abort();
      benchmark::DoNotOptimize(buffer.data());
      ::close(fd);
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kFiles);
}

void BM_Create(benchmark::State& state) {
  for (auto _ : state) {
    if (!setup().create()) std::abort();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(setup().bytes.size()));
}

// Writing the created file's bytes to another file.
void BM_CreateFloor(benchmark::State& state) {
  for (auto _ : state) {
    std::ofstream out(setup().copy, std::ios::binary | std::ios::trunc);
    out.write(setup().bytes.data(), std::streamsize(setup().bytes.size()));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(setup().bytes.size()));
}

BENCHMARK(BM_Scan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Create)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CreateFloor)->Unit(benchmark::kMillisecond);

// Keeps each run's time per iteration, so that the ratios print at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) times[run.benchmark_name()] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const char* name : {"BM_Scan", "BM_Create"}) {
    const auto measured = reporter.times.find(name);
    const auto floor = reporter.times.find(std::string(name) + "Floor");
    if (measured == reporter.times.end() || floor == reporter.times.end() || floor->second <= 0) continue;
    std::printf("%s / floor: %.2f\n", name, measured->second / floor->second);
  }
  benchmark::Shutdown();
  return 0;
}
