// Content-file reading costs against plain reads of the same bytes, in the
// same run. Two files are generated into a temporary folder: 10^5 ints in
// 100 lists, and a small metadata list beside one 64 MiB entry. Measured:
// opening (the size word and the root's index), the first fetch of a deep
// entry (its list's index read and parsed), a repeated fetch (the parsed
// indexes shared through the stream), and the floors: pread of the header
// and root index, of the list's index and the entry's record, of the record
// alone, and of the 64 MiB body; and a walk of every entry of the first
// file (every index parsed, every value read), by position and by name,
// against pread of the whole file. Each floor runs just before its case,
// and the case's row carries its time over the floor's as the counter
// "ratio".
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <istream>
#include <memory>
#include <ostream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "api/APIObjectFactory.h"
#include "base/Allocation.h"
#include "base/BinaryIO.h"
#include "base/ErrorLog.h"
#include "base/FileStream.h"
#include "base/PrimParam.h"
#include "base/Synch.h"
#include "base/TLabel.h"
#include "base/Types.h"
#include "paramtree/ParamListAccessor.h"
#include "paramtree/ParamListCache.h"
#include "paramtree/StreamPtr.h"

namespace {

using QELbase::Owned;

constexpr int kLists = 100;
constexpr int kEntriesPerList = 1000;
constexpr int32_t kLargeBytes = 64 << 20;
constexpr const char* kDeepList = "list057";
constexpr const char* kDeepEntry = "entry0500";

// A body of any length read in one block: u32 n, then n bytes.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class Blob final : public QELapi::Param, public QELbase::Allocated {
 public:
  static constexpr uint32_t kTypeCode = 9001;

  Blob() = default;
  explicit Blob(uint32_t n) : m_bytes(static_cast<uint8_t*>(QELbase::allocate(n))), m_size(n) {
    std::memset(m_bytes.get(), 0x5A, n);
  }
  Blob(const Blob& other) : Blob(other.m_size) { std::memcpy(m_bytes.get(), other.m_bytes.get(), m_size); }
  ~Blob() = default;

  void destroy(uint32_t flags) override { QELbase::destroyObject(this, flags); }
  const TLabel& typeName() const override {
    static const TLabel name("Blob");
    return name;
  }
  QELapi::Param* clone() const override { return new Blob(*this); }
  bool readText(QELapi::Creator&) override { return false; }
  int32_t fromStream(std::istream& in, int32_t offset, uint32_t) override {
    uint32_t n = 0;
    int32_t r = QELbase::readField(in, offset, n);
    if (r < 0) return r;
    in.seekg(0, std::ios::end);
    if (int64_t(in.tellg()) - offset - 4 < int64_t(n)) return kStreamBeyondLimit;
    // Not zeroed first, as a byte array's buffer is not.
    m_bytes.reset(static_cast<uint8_t*>(QELbase::allocate(n)));
    m_size = n;
    if ((r = QELbase::readBlock(in, int64_t(offset) + 4, m_bytes.get(), n, 1)) < 0) return r;
    return int32_t(4 + n);
  }
  void writeText(std::ostream&, int32_t, QELapi::PrintOptions*) const override {}
  int32_t size() const override { return int32_t(4 + m_size); }
  int32_t toStream(std::ostream& out, int32_t offset) const override {
    int32_t r = QELbase::writeField(out, offset, m_size);
    if (r < 0) return r;
    if ((r = QELbase::writeBlock(out, int64_t(offset) + 4, m_bytes.get(), m_size, 1)) < 0) return r;
    return int32_t(4 + m_size);
  }
  uint32_t typeCode() const override { return kTypeCode; }

 private:
  struct Release {
    void operator()(uint8_t* bytes) const noexcept { QELbase::release(bytes); }
  };
  std::unique_ptr<uint8_t[], Release> m_bytes;
  uint32_t m_size = 0;
};
#pragma GCC diagnostic pop

QELapi::Param* makeType(int32_t code) {
  if (code == int32_t(Blob::kTypeCode)) return new Blob();
  return createAPIObject(code);
}

std::string numbered(const char* prefix, int i, int width) {
  std::string digits = std::to_string(i);
  return prefix + std::string(size_t(width) - digits.size(), '0') + digits;
}

void write(const ParamListCache& root, const std::filesystem::path& file) {
  std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary | std::ios::trunc);
  if (root.writeContentFile(out, 11) < 0) std::abort();
}

// The library's state and the two files, made on first use.
struct Files {
  std::filesystem::path folder;
  std::filesystem::path many;
  std::filesystem::path large;

  Files() {
    QELbase::Synch::initMonitors(true);
    QELbase::errorLog = new QELbase::ErrorLog;
    StreamAccessor::initStreamTable(true);
    QELbase::Types::registerFactory(&makeType, true);
    folder = std::filesystem::temp_directory_path() / ("qel-content-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    many = folder / "many.qel";
    large = folder / "large.qel";
    ParamListCache root;
    for (int l = 0; l < kLists; ++l) {
      ParamListCache list;
      for (int e = 0; e < kEntriesPerList; ++e) {
        PrimParam<int> value(l * kEntriesPerList + e);
        list.add(numbered("entry", e, 4).c_str(), &value, true);
      }
      root.add(numbered("list", l, 3).c_str(), &list, true);
    }
    write(root, many);
    ParamListCache big;
    ParamListCache metadata;
    PrimParam<int> version(11);
    metadata.add("version", &version, true);
    big.add("metadata", &metadata, true);
    Blob payload(kLargeBytes);
    big.add("payload", &payload, true);
    write(big, large);
  }
  ~Files() { std::filesystem::remove_all(folder); }
};

const Files& files() {
  static const Files made;
  return made;
}

// A content file opened as the API object opens it: an owned input file
// stream of ours, the root at offset 8.
// The name comes as a host hands it over, already UTF-16: its conversion
// is no part of an open.
Owned<ParamListAccessor> open(const std::u16string& name) {
  auto* stream = StreamPtr::newStream<QELbase::InFile>();
  stream->open(name.c_str());
  return Owned<ParamListAccessor>(new ParamListAccessor(stream, 8, 11, true));
}

Owned<ParamListAccessor> open(const std::filesystem::path& file) { return open(file.u16string()); }

Owned<QELapi::Param> fetch(const ParamListAccessor& root, const TLabel& path) {
  return Owned<QELapi::Param>(root.getParam(QELapi::TextRef(), static_cast<const QELapi::TString*>(&path)));
}

TLabel deepPath() { return TLabel((std::string(kDeepList) + "/" + kDeepEntry).c_str()); }

// Byte ranges of the file that a reader needs, for the pread floors.
struct Range {
  int64_t at;
  int64_t count;
};

uint32_t u32At(int fd, int64_t at) {
  uint32_t v = 0;
  if (pread(fd, &v, 4, at) != 4) std::abort();
  return v;
}

// The header, the root's size word and its index.
Range rootHead(int fd) {
  int64_t at = 8 + 4 + 4;
  const uint32_t n = u32At(fd, 12);
  for (uint32_t i = 0; i < n; ++i) at += 4 + u32At(fd, at) + 8;
  return {0, at};
}

// The bytes pread needs to read the deep entry: the list's record and
// index, and the entry's record.
std::vector<Range> deepRanges(const ParamListAccessor& root) {
  const Owned<QELapi::Param> list = fetch(root, TLabel(kDeepList));
  const ParamListAccessor* deep = ParamListAccessor::fromApi(list.get());
  if (!deep) std::abort();
  const int64_t listRecord = root.recordOffsetOf(kDeepList);
  const int64_t listBody = deep->offset();
  int fd = ::open(files().many.c_str(), O_RDONLY);
  int64_t indexEnd = listBody + 8;
  const uint32_t n = u32At(fd, listBody + 4);
  for (uint32_t i = 0; i < n; ++i) indexEnd += 4 + u32At(fd, indexEnd) + 8;
  ::close(fd);
  const int64_t entry = deep->recordOffsetOf(kDeepEntry);
  return {{listRecord, listBody - listRecord + 4}, {listBody, indexEnd - listBody}, {entry, 4 + 9 + 4 + 4}};
}

void readRanges(int fd, const std::vector<Range>& ranges, std::vector<char>& buffer) {
  for (const Range& r : ranges) {
    if (buffer.size() < size_t(r.count)) buffer.resize(size_t(r.count));
    if (pread(fd, buffer.data(), size_t(r.count), r.at) != r.count) std::abort();
  }
  benchmark::DoNotOptimize(buffer.data());
}

enum class Which { kMany, kLarge };

const std::filesystem::path& pathOf(Which which) {
  return which == Which::kMany ? files().many : files().large;
}

void BM_Open(benchmark::State& state, Which which) {
  const std::u16string name = pathOf(which).u16string();
  for (auto _ : state) {
    const Owned<ParamListAccessor> root = open(name);
    benchmark::DoNotOptimize(root->count());
  }
}

// Opening the file and one pread of its header and root index.
void BM_OpenFloor(benchmark::State& state, Which which) {
  const std::filesystem::path& file = pathOf(which);
  int fd = ::open(file.c_str(), O_RDONLY);
  const Range head = rootHead(fd);
  ::close(fd);
  std::vector<char> buffer;
  for (auto _ : state) {
    fd = ::open(file.c_str(), O_RDONLY);
    readRanges(fd, {head}, buffer);
    ::close(fd);
  }
}

// Each fetch on a stream of its own: no index of it has been read yet. The
// streams are opened and closed in batches outside the timing, since
// pausing the timer around every fetch costs clock readings that would
// count towards it.
void BM_FirstDeepFetch(benchmark::State& state) {
  constexpr size_t kBatch = 64;
  const TLabel path = deepPath();
  std::vector<Owned<ParamListAccessor>> roots;
  size_t next = 0;
  for (auto _ : state) {
    if (next == roots.size()) {
      state.PauseTiming();
      roots.clear();
      for (size_t k = 0; k < kBatch; ++k) roots.push_back(open(files().many));
      next = 0;
      state.ResumeTiming();
    }
    benchmark::DoNotOptimize(fetch(*roots[next++], path).get());
  }
}

void BM_FirstDeepFetchFloor(benchmark::State& state) {
  const Owned<ParamListAccessor> root = open(files().many);
  const std::vector<Range> ranges = deepRanges(*root);
  const int fd = ::open(files().many.c_str(), O_RDONLY);
  std::vector<char> buffer;
  for (auto _ : state) readRanges(fd, ranges, buffer);
  ::close(fd);
}

void BM_RepeatedDeepFetch(benchmark::State& state) {
  const Owned<ParamListAccessor> root = open(files().many);
  const TLabel path = deepPath();
  for (auto _ : state) benchmark::DoNotOptimize(fetch(*root, path).get());
}

void BM_RepeatedDeepFetchFloor(benchmark::State& state) {
  const Owned<ParamListAccessor> root = open(files().many);
  const std::vector<Range> ranges = deepRanges(*root);
  const int fd = ::open(files().many.c_str(), O_RDONLY);
  std::vector<char> buffer;
  for (auto _ : state) readRanges(fd, {ranges[0], ranges[2]}, buffer);
  ::close(fd);
}

void BM_LargeFetch(benchmark::State& state) {
  const Owned<ParamListAccessor> root = open(files().large);
  const TLabel path("payload");
  for (auto _ : state) benchmark::DoNotOptimize(fetch(*root, path).get());
  state.SetBytesProcessed(int64_t(state.iterations()) * kLargeBytes);
}

// pread of the body into a buffer made for it, as the fetch makes one.
void BM_LargeFetchFloor(benchmark::State& state) {
  const Owned<ParamListAccessor> root = open(files().large);
  const int64_t body = root->recordOffsetOf("payload") + 4 + 7 + 4 + 4;
  const int fd = ::open(files().large.c_str(), O_RDONLY);
  for (auto _ : state) {
    const std::unique_ptr<char[]> buffer(new char[kLargeBytes]);
    if (pread(fd, buffer.get(), kLargeBytes, body) != kLargeBytes) std::abort();
    benchmark::DoNotOptimize(buffer.get());
  }
  ::close(fd);
  state.SetBytesProcessed(int64_t(state.iterations()) * kLargeBytes);
}

// Every list of the root, every entry of every list, each read as a value,
// as a reader walks a list: by position, with no names, every number read
// in place and anything else made as getChild makes it.
void BM_Walk(benchmark::State& state) {
  for (auto _ : state) {
    const Owned<ParamListAccessor> root = open(files().many);
    const int32_t n = root->count();
    int64_t sum = 0;
    for (int32_t l = 0; l < n; ++l) {
      const Owned<QELapi::Param> child(root->getChildAt(l));
      const ParamListAccessor* list = ParamListAccessor::fromApi(child.get());
      if (!list) std::abort();
      const int32_t m = list->count();
      for (int32_t e = 0; e < m; ++e) {
        int number = 0;
        if (list->readNumberAt(e, &number)) {
          sum += number;
          continue;
        }
        const Owned<QELapi::Param> value(list->getChildAt(e));
        if (!value || value->typeCode() != PrimParam<int>::kTypeCode) std::abort();
        sum += static_cast<const PrimParam<int>*>(value.get())->get();
      }
    }
    if (sum != int64_t(kLists) * kEntriesPerList * (kLists * kEntriesPerList - 1) / 2) std::abort();
  }
}

// The same walk through the names: every list's names handed out, each
// entry fetched by its name and made as a new object.
void BM_WalkByName(benchmark::State& state) {
  for (auto _ : state) {
    const Owned<ParamListAccessor> root = open(files().many);
    const TLabel** lists = nullptr;
    const int32_t n = root->getNames(&lists);
    int64_t sum = 0;
    for (int32_t l = 0; l < n; ++l) {
      const Owned<QELapi::Param> child(root->getChild(*lists[l]));
      const ParamListAccessor* list = ParamListAccessor::fromApi(child.get());
      if (!list) std::abort();
      const TLabel** entries = nullptr;
      const int32_t m = list->getNames(&entries);
      for (int32_t e = 0; e < m; ++e) {
        const Owned<QELapi::Param> value(list->getChild(*entries[e]));
        if (!value) std::abort();
        sum += static_cast<const PrimParam<int>*>(value.get())->get();
      }
      QELbase::release(entries);
    }
    QELbase::release(lists);
    if (sum != int64_t(kLists) * kEntriesPerList * (kLists * kEntriesPerList - 1) / 2) std::abort();
  }
}

// Opening the file and one pread of all of it.
void BM_WalkFloor(benchmark::State& state) {
  const auto size = int64_t(std::filesystem::file_size(files().many));
  std::vector<char> buffer;
  for (auto _ : state) {
    const int fd = ::open(files().many.c_str(), O_RDONLY);
    readRanges(fd, {{0, size}}, buffer);
    ::close(fd);
  }
}

void BM_WalkByNameFloor(benchmark::State& state) { BM_WalkFloor(state); }

void BM_SmallBesideLarge(benchmark::State& state) {
  const Owned<ParamListAccessor> root = open(files().large);
  const TLabel path("metadata/version");
  for (auto _ : state) benchmark::DoNotOptimize(fetch(*root, path).get());
}

// Each floor first: the reporter pairs a case with the floor reported before it.
BENCHMARK_CAPTURE(BM_OpenFloor, many, Which::kMany)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Open, many, Which::kMany)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_OpenFloor, large, Which::kLarge)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Open, large, Which::kLarge)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FirstDeepFetchFloor)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FirstDeepFetch)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RepeatedDeepFetchFloor)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RepeatedDeepFetch)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LargeFetchFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LargeFetch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalkFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Walk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalkByNameFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalkByName)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SmallBesideLarge)->Unit(benchmark::kMicrosecond);

// The console report with "ratio" beside every case that has a floor: its
// time over the floor's, row for row (each repetition, the mean, the median).
class RatioReporter final : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    std::vector<Run> shown = runs;
    for (Run& run : shown) {
      if (run.aggregate_name == "stddev" || run.aggregate_name == "cv") continue;
      std::string name = run.benchmark_name();
      const size_t floor = name.find("Floor");
      if (floor != std::string::npos) {
        name.erase(floor, 5);
        m_floors[name].push_back(run.GetAdjustedRealTime());
        continue;
      }
      auto found = m_floors.find(name);
      if (found == m_floors.end() || found->second.empty()) continue;
      const double floorTime = found->second.front();
      found->second.erase(found->second.begin());
      if (floorTime > 0) run.counters["ratio"] = benchmark::Counter(run.GetAdjustedRealTime() / floorTime);
    }
    ConsoleReporter::ReportRuns(shown);
  }

 private:
  // The floors' times by their case's name, in the order reported.
  std::map<std::string, std::vector<double>> m_floors;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
