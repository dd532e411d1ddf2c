// The console reporter that keeps each run's time per iteration, so that a
// program prints, after its runs, the ratio of each benchmark to the floor
// measured beside it (the benchmark's name with "Floor" appended).
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

namespace qelbench {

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
