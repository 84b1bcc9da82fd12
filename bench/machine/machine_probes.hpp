#pragma once

// What sortbench --machine measures the machine with, so that a sort's time
// per exchange or comparison can be read in cycles, loads and branches: a
// chain of dependent additions, one cycle each, for the clock; a chain of
// dependent loads through one random cycle over a buffer's cache lines, for
// the latency of the cache level the buffer fits in; and a loop with a
// branch on each of a run of outcomes, for what a mispredicted branch costs.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <random>
#include <utility>

// Whether the chain and the branch survive the optimiser: only GNU asm (GCC
// and Clang, on every target) can stop it from folding the chain into one
// addition and turning the branch into a select.
#if defined(__GNUC__)
constexpr bool kProbesMeasure = true;
#else
constexpr bool kProbesMeasure = false;
#endif

// An empty statement that the compiler must assume reads `value` and
// changes it in a register: it costs no instruction, but nothing before it
// can be combined with anything after it, and it cannot be run on a path
// where the source does not run it.
template <class T>
void opaqueInRegister(T& value) {
#if defined(__GNUC__)
  asm volatile("" : "+r"(value));
#else
  static_cast<void>(value);
#endif
}

// Dependent additions in each turn of additionChain's loop: enough that the
// loop's own counter and branch, which do not wait on the chain, run beside
// it rather than in it.
constexpr int kAdditionsPerTurn = 100;

template <std::size_t... Step>
void addInChain(std::uint64_t& x, std::index_sequence<Step...> /*steps*/) {
  ((static_cast<void>(Step), x += 1, opaqueInRegister(x)), ...);
}

// `x` after turns × kAdditionsPerTurn additions of 1, each waiting on the one
// before: one cycle each on every current x86-64 and arm64 core, so their
// rate is the clock.
inline std::uint64_t additionChain(std::uint64_t x, std::uint64_t turns) {
  for (std::uint64_t turn = 0; turn < turns; ++turn) {
    addInChain(x, std::make_index_sequence<kAdditionsPerTurn>());
  }
  return x;
}

constexpr std::size_t kCacheLineBytes = 64;

// One cache line of a chase, its first word the line to load next. A
// pointer rather than an index, so that each step of the chase is one load
// and no address arithmetic.
struct alignas(kCacheLineBytes) ChaseLine {
  const ChaseLine* next = nullptr;
};
static_assert(sizeof(ChaseLine) == kCacheLineBytes, "one chase line per cache line");

// `lines` cache lines linked into a single cycle that visits each of them
// once, in a random order that no prefetcher follows. Sattolo's variant of
// the shuffle makes every permutation it can produce one cycle, where a
// plain shuffle would leave short cycles that fit in a smaller cache than
// the buffer. It shuffles the links in place: a 256 MiB buffer needs no
// second array of its size in indices.
inline std::unique_ptr<ChaseLine[]> chaseCycle(std::size_t lines, std::uint64_t seed) {
  auto buffer = std::make_unique<ChaseLine[]>(lines);
  for (std::size_t i = 0; i < lines; ++i) {
    buffer[i].next = &buffer[i];
  }
  std::mt19937_64 gen(seed);
  for (std::size_t i = lines; i > 1; --i) {
    std::uniform_int_distribution<std::size_t> earlier(0, i - 2);
    std::swap(buffer[i - 1].next, buffer[earlier(gen)].next);
  }
  return buffer;
}

// Follows `loads` links from `from`, each load waiting on the one before,
// and returns the line it stopped at, for the next chase to go on from.
inline const ChaseLine* chase(const ChaseLine* from, std::uint64_t loads) {
  for (; loads > 0; --loads) {
    from = from->next;
  }
  return from;
}

// How many of outcomes[0, count) are nonzero, decided by a branch on each:
// the empty asm in the taken arm may run only where the source runs it, so
// the compiler can make neither a select nor vector code of the loop.
inline std::size_t takenBranches(const std::uint8_t* outcomes, std::size_t count) {
  std::size_t taken = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (outcomes[i] != 0) {
      ++taken;
      opaqueInRegister(taken);
    }
  }
  return taken;
}
