// Pieces the benchmark programs share: a temporary folder of content files
// that the content-client library scans, with the API object that reads
// them; the plain-read floor of a content file's root index; and the
// console reporter that prints, after the runs, the ratio of each benchmark
// to the floor measured beside it (its name with "Floor" appended).
#pragma once

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "api/QELapiInternal.h"
#include "qel/Api.h"

namespace qelbench {

// A folder of its own, made the working folder, whose "QELcls.ini" names
// the scanned folder "content" in it; the API object reads through it.
struct ContentFolder {
  std::filesystem::path folder;
  std::filesystem::path content;
  QELapi::Api* api = nullptr;

  explicit ContentFolder(const char* name)
      : folder(std::filesystem::temp_directory_path() / (std::string(name) + std::to_string(getpid()))),
        content(folder / "content") {
    std::filesystem::create_directories(content);
    std::ofstream(folder / "QELcls.ini") << "CONTENT_FOLDER\t" << content.string() << "\n";
    std::filesystem::current_path(folder);
    api = QELapiInternal::getAPI(0);
    if (!api) std::abort();
  }
  ~ContentFolder() {
    if (api) api->destroy(QELapi::kDestroyFree);
    std::filesystem::current_path(std::filesystem::temp_directory_path());
    std::filesystem::remove_all(folder);
  }
  ContentFolder(const ContentFolder&) = delete;
  ContentFolder& operator=(const ContentFolder&) = delete;
};

inline uint32_t u32At(int fd, int64_t at) {
  uint32_t v = 0;
  if (pread(fd, &v, 4, at) != 4) std::abort();
  return v;
}

// The bytes of a content file up to the end of its root index: the header,
// the root list's size word and count, and each index entry.
inline int64_t rootIndexEnd(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  int64_t end = 16;
  for (uint32_t i = 0, n = u32At(fd, 12); i < n; ++i) end += 4 + u32At(fd, end) + 8;
  ::close(fd);
  return end;
}

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) times[run.benchmark_name()] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }

  // "name / floor: ratio" for each named benchmark that ran with its floor.
  void printRatios(std::initializer_list<const char*> names) const {
    for (const char* name : names) {
      const auto measured = times.find(name);
      const auto floor = times.find(std::string(name) + "Floor");
      if (measured == times.end() || floor == times.end() || floor->second <= 0) continue;
      std::printf("%s / floor: %.2f\n", name, measured->second / floor->second);
    }
  }

  std::map<std::string, double> times;
};

// Runs the program's benchmarks and prints the ratios of the named ones.
inline int runWithRatios(int argc, char** argv, std::initializer_list<const char*> names) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printRatios(names);
  benchmark::Shutdown();
  return 0;
}

}  // namespace qelbench
