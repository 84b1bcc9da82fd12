// The machine that sortbench's times are read against, measured under
// Google Benchmark so that its cases come with repetitions, medians and
// ranges like the sorts':
//
//   Machine/Clock        the clock in GHz by a chain of additions (ghz),
//                        checked by one of multiplications (ghz_by_multiply)
//   Machine/Load/<bytes> ns a load takes through a buffer of that size, and
//                        the share of it on huge pages: the latency curve
//   Machine/Mispredict   ns a mispredicted branch costs
//
// Only nanoseconds are reported: the record turns every one of them into
// cycles with one clock, the median of all its readings.
//
//   machine_probe                              everything
//   machine_probe --benchmark_filter=Clock     the clock alone

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "machine_probes.hpp"
#include "memory_limit.hpp"
#include "reported_as_timed.hpp"

namespace {

template <class Work>
double secondsFor(Work work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  const auto end = std::chrono::steady_clock::now();
  return std::chrono::duration<double>(end - start).count();
}

// Turns of a chain in one reading: 10^8 additions, a few tens of ms on
// current cores, long enough that the clock's own reading costs nothing
// beside them; a third as many multiplications, which take about as long.
constexpr std::uint64_t kAdditionTurns = 1000000;
constexpr std::uint64_t kMultiplicationTurns = kAdditionTurns / 3;

// Both chains in each iteration, one after the other, so that a clock that
// changes moves both readings alike.
void runClock(benchmark::State& state) {
  std::uint64_t x = 1;
  double addSeconds = 0;
  double multiplySeconds = 0;
  for (auto _ : state) {
    const double overAdditions = secondsFor([&x] { x = additionChain(x, 1, kAdditionTurns); });
    const double overMultiplications =
        secondsFor([&x] { x = multiplicationChain(x | 1, 3, kMultiplicationTurns); });
    state.SetIterationTime(overAdditions + overMultiplications);
    addSeconds += overAdditions;
    multiplySeconds += overMultiplications;
  }
  benchmark::DoNotOptimize(x);
  const auto iterations = static_cast<double>(state.iterations());
  const double additions = iterations * kAdditionTurns * kOperationsPerTurn;
  const double multiplications = iterations * kMultiplicationTurns * kOperationsPerTurn;
  state.counters["ghz"] = additions / (addSeconds * 1e9);
  state.counters["ghz_by_multiply"] = multiplications * kMultiplyCycles / (multiplySeconds * 1e9);
  state.counters["multiply_cycles"] = kMultiplyCycles;
}

// Loads timed at a time: a ms in the L1d, a tenth of a second from memory.
constexpr std::uint64_t kLoadsPerIteration = std::uint64_t{1} << 20;
constexpr std::uint64_t kChaseSeed = 1;

// The chase buffer of `bytes`, built when the size measured last was
// another: once for all of a size's repetitions, which run in a row, the
// last size's freed before the next one's is built.
struct CurrentBuffer {
  ChaseLines lines;
  std::size_t bytes = 0;
  double hugePages = 0;
};

const CurrentBuffer& chaseBuffer(std::size_t bytes) {
  static CurrentBuffer current;
  if (bytes != current.bytes) {
    current.lines.reset();
    current.lines = chaseCycle(bytes / kCacheLineBytes, kChaseSeed);
    current.bytes = bytes;
    current.hugePages = hugePageShare(current.lines.get(), bytes);
  }
  return current;
}

// The time per load of a chase through a buffer of `bytes`, after one walk
// through all of it, which fills whatever cache it fits in.
void runLoads(benchmark::State& state, std::size_t bytes) {
  const CurrentBuffer& buffer = chaseBuffer(bytes);
  const ChaseLine* at = chase(buffer.lines.get(), bytes / kCacheLineBytes);
  double seconds = 0;
  for (auto _ : state) {
    const double chaseSeconds = secondsFor([&at] { at = chase(at, kLoadsPerIteration); });
    state.SetIterationTime(chaseSeconds);
    seconds += chaseSeconds;
  }
  benchmark::DoNotOptimize(at);
  const double loads = static_cast<double>(state.iterations()) * kLoadsPerIteration;
  state.counters["bytes"] = static_cast<double>(bytes);
  state.counters["ns_per_load"] = seconds * 1e9 / loads;
  state.counters["huge_pages"] = buffer.hugePages;
}

// Outcomes of the branch in one walk: a million random bits are more than
// any predictor's tables can hold, so none learns them.
constexpr std::size_t kOutcomes = std::size_t{1} << 20;

std::vector<std::uint8_t> randomOutcomes() {
  std::mt19937 gen(1);
  std::vector<std::uint8_t> outcomes(kOutcomes);
  for (std::uint8_t& outcome : outcomes) {
    outcome = static_cast<std::uint8_t>(gen() & 1);
  }
  return outcomes;
}

// Random outcomes against constant ones, with the same branch: a predictor
// mispredicts about half of the random ones and none of the others. The
// constant time is the mean of a walk where every branch is taken and one
// where none is: between them each arm runs half of the time, as in the
// random walk, so that only the mispredictions differ.
void runMispredict(benchmark::State& state) {
  static const std::vector<std::uint8_t> random = randomOutcomes();
  static const std::vector<std::uint8_t> taken(kOutcomes, 1);
  static const std::vector<std::uint8_t> notTaken(kOutcomes, 0);
  std::size_t counted = 0;
  const auto walk = [&counted](const std::vector<std::uint8_t>& outcomes) {
    return secondsFor([&] { counted += takenBranches(outcomes.data(), outcomes.size()); });
  };
  double randomSeconds = 0;
  double constantSeconds = 0;
  for (auto _ : state) {
    const double overRandom = walk(random);
    const double overConstant = (walk(taken) + walk(notTaken)) / 2;
    state.SetIterationTime(overRandom + 2 * overConstant);
    randomSeconds += overRandom;
    constantSeconds += overConstant;
  }
  benchmark::DoNotOptimize(counted);
  const double mispredicts =
      static_cast<double>(state.iterations()) * static_cast<double>(kOutcomes) / 2;
  state.counters["ns_per_mispredict"] = (randomSeconds - constantSeconds) * 1e9 / mispredicts;
}

// The L2 of one core as the machine reports it; none where it reports no
// caches (some virtual machines hide them), which leaves the curve at its
// least largest size.
std::size_t l2Bytes() {
  for (const benchmark::CPUInfo::CacheInfo& cache : benchmark::CPUInfo::Get().caches) {
    if (cache.level == 2 && cache.type != "Instruction" && cache.size > 0) {
      return static_cast<std::size_t>(cache.size);
    }
  }
  return 0;
}

// The memory this run may take without pushing out other work: the
// kernel's estimate of what is available, under this process's limit.
std::size_t availableBytes() {
  std::size_t available = std::numeric_limits<std::size_t>::max();
  std::ifstream meminfo("/proc/meminfo");
  for (std::string name; meminfo >> name;) {
    std::size_t kilobytes = 0;
    if (name == "MemAvailable:" && meminfo >> kilobytes) {
      available = kilobytes * 1024;
      break;
    }
    meminfo.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
  }
  if (const std::optional<std::int64_t> limit = systemMemoryLimit()) {
    available = std::min(available, static_cast<std::size_t>(*limit));
  }
  return available;
}

// Each size's repetitions of at least this long: the curve has some fifty
// sizes, and a chase of a million loads is steady in far less.
constexpr double kLoadMinSeconds = 0.05;

void registerCases() {
  reportedAsTimed(benchmark::RegisterBenchmark("Machine/Clock", runClock));
  for (const std::size_t bytes : chaseSizes(largestChaseBytes(l2Bytes(), availableBytes()))) {
    reportedAsTimed(
        benchmark::RegisterBenchmark(("Machine/Load/" + std::to_string(bytes)).c_str(),
                                     [bytes](benchmark::State& state) { runLoads(state, bytes); })
            ->MinTime(kLoadMinSeconds));
  }
  reportedAsTimed(benchmark::RegisterBenchmark("Machine/Mispredict", runMispredict));
}

}  // namespace

int main(int argc, char** argv) {
  if (!kProbesMeasure) {
    std::fprintf(stderr, "machine_probe: needs a compiler with GNU asm\n");
    return 2;
  }
  // Three repetitions of each case, in order, so that a size's buffer is
  // built once for all three; later flags on the command line win.
  std::string defaults[] = {"--benchmark_repetitions=3", "--benchmark_min_time=0.3",
                            "--benchmark_display_aggregates_only=true"};
  std::vector<char*> args = {argv[0]};
  for (std::string& flag : defaults) {
    args.push_back(flag.data());
  }
  args.insert(args.end(), argv + 1, argv + argc);
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) {
    return 2;
  }
  registerCases();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
