#pragma once

// How sortbench and machine_probe report a case, so that the records read
// both alike.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

// Each iteration's time is the one the case measured itself, in ms, and the
// repetitions' fastest and slowest stand beside their median and spread.
inline void reportedAsTimed(benchmark::internal::Benchmark* benchmark) {
  benchmark->UseManualTime()
      ->Unit(benchmark::kMillisecond)
      ->ComputeStatistics(
          "min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
      ->ComputeStatistics("max", [](const std::vector<double>& v) {
        return *std::max_element(v.begin(), v.end());
      });
}
