#pragma once

// What machine_probe measures the machine with, so that a sort's time per
// exchange or comparison can be read in cycles, loads and branches: two
// chains of dependent register operations of known latency, for the clock
// and its check; a chain of dependent loads through one random cycle over
// a buffer's cache lines, at sizes from the L1d to far past the last
// level, for the curve of load latency against size; and a loop with a
// branch on each of a run of outcomes, for what a mispredicted branch costs.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <istream>
#include <memory>
#include <new>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

// Whether the chains and the branch survive the optimiser: only GNU asm
// (GCC and Clang, on every target) can stop it from folding a chain into
// one operation and turning the branch into a select.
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

// Cycles of one 64-bit multiplication that waits on the one before, as the
// vendors' optimisation guides give it: the clock's check.
#if defined(__aarch64__)
// MUL (MADD, X form): 2 cycles on Arm's Neoverse N1, N2, V1 and V2.
constexpr double kMultiplyCycles = 2;
#else
// IMUL r64, r64: 3 cycles on every Intel and AMD core of the last decade.
constexpr double kMultiplyCycles = 3;
#endif

// Dependent operations in each turn of a chain's loop: enough that the
// loop's own counter and branch, which do not wait on the chain, run beside
// it rather than in it.
constexpr int kOperationsPerTurn = 100;

template <class Operation, std::size_t... Step>
void inChain(std::uint64_t& x, Operation operation, std::index_sequence<Step...> /*steps*/) {
  ((static_cast<void>(Step), x = operation(x), opaqueInRegister(x)), ...);
}

// `x` after turns × kOperationsPerTurn applications of `operation` to it,
// each waiting on the one before. The operand passes through an opaque
// register, so the compiler emits register-to-register operations: recent
// Intel cores resolve a chain of small immediate additions at register
// rename, several a cycle, which a value unknown until it is computed
// cannot be.
template <class Operation>
std::uint64_t operationChain(std::uint64_t x, std::uint64_t operand, std::uint64_t turns,
                             Operation operation) {
  opaqueInRegister(operand);
  for (std::uint64_t turn = 0; turn < turns; ++turn) {
    inChain(
        x, [operand, operation](std::uint64_t value) { return operation(value, operand); },
        std::make_index_sequence<kOperationsPerTurn>());
  }
  return x;
}

// One cycle an addition, on every current x86-64 and arm64 core: their rate
// is the clock.
inline std::uint64_t additionChain(std::uint64_t x, std::uint64_t addend, std::uint64_t turns) {
  return operationChain(x, addend, turns, [](std::uint64_t a, std::uint64_t b) { return a + b; });
}

// kMultiplyCycles a multiplication: a clock of its own to check the first.
inline std::uint64_t multiplicationChain(std::uint64_t x, std::uint64_t factor,
                                         std::uint64_t turns) {
  return operationChain(x, factor, turns, [](std::uint64_t a, std::uint64_t b) { return a * b; });
}

constexpr std::size_t kCacheLineBytes = 64;
// A huge page, which every chase buffer is aligned to and asked to be
// backed by: loads then stay clear of the page walks that a buffer of 4 KiB
// pages larger than the TLB's reach mixes into every level past the L2.
constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;

// One cache line of a chase, its first word the line to load next. A
// pointer rather than an index, so that each step of the chase is one load
// and no address arithmetic.
struct alignas(kCacheLineBytes) ChaseLine {
  const ChaseLine* next = nullptr;
};
static_assert(sizeof(ChaseLine) == kCacheLineBytes, "one chase line per cache line");

struct HugePageFree {
  void operator()(ChaseLine* lines) const {
    ::operator delete[](lines, std::align_val_t{kHugePageBytes});
  }
};
using ChaseLines = std::unique_ptr<ChaseLine[], HugePageFree>;

// `lines` cache lines, aligned to a huge page and, where the kernel takes
// the hint, backed by huge pages: the hint must come before a page is
// touched.
inline ChaseLines hugePageLines(std::size_t lines) {
  const std::size_t bytes =
      (lines * kCacheLineBytes + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
  void* raw = ::operator new[](bytes, std::align_val_t{kHugePageBytes});
#if defined(__linux__)
  madvise(raw, bytes, MADV_HUGEPAGE);
#endif
  auto* first = static_cast<ChaseLine*>(raw);
  std::uninitialized_default_construct_n(first, lines);
  return ChaseLines(first);
}

// `lines` cache lines linked into a single cycle that visits each of them
// once, in a random order that no prefetcher follows. Sattolo's variant of
// the shuffle makes every permutation it can produce one cycle, where a
// plain shuffle would leave short cycles that fit in a smaller cache than
// the buffer. It shuffles the links in place: a 256 MiB buffer needs no
// second array of its size in indices.
inline ChaseLines chaseCycle(std::size_t lines, std::uint64_t seed) {
  ChaseLines buffer = hugePageLines(lines);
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

// The share of `bytes` from `address` that the kernel backs with huge
// pages, read from its map of a process's memory (/proc/self/smaps): the
// AnonHugePages of the mapping that holds the address; 0 where it says
// nothing.
inline double hugePageShare(std::istream& smaps, std::uintptr_t address, std::size_t bytes) {
  bool inside = false;
  for (std::string line; std::getline(smaps, line);) {
    std::istringstream fields(line);
    std::uintptr_t begin = 0;
    std::uintptr_t end = 0;
    char dash = 0;
    std::string rest;
    // A mapping's first line is its range, "begin-end perms ...", where a
    // field line is "Name:   value kB".
    if (fields >> std::hex >> begin >> dash >> end >> rest && dash == '-') {
      inside = begin <= address && address < end;
    } else if (inside && line.rfind("AnonHugePages:", 0) == 0) {
      std::istringstream kilobytes(line.substr(line.find(':') + 1));
      double huge = 0;
      kilobytes >> huge;
      return std::min(1.0, huge * 1024 / static_cast<double>(bytes));
    }
  }
  return 0;
}

inline double hugePageShare(const void* at, std::size_t bytes) {
  std::ifstream smaps("/proc/self/smaps");
  return hugePageShare(smaps, reinterpret_cast<std::uintptr_t>(at), bytes);
}

// Follows `loads` links from `from`, each load waiting on the one before,
// and returns the line it stopped at, for the next chase to go on from.
inline const ChaseLine* chase(const ChaseLine* from, std::uint64_t loads) {
  for (; loads > 0; --loads) {
    from = from->next;
  }
  return from;
}

// The curve's smallest buffer: 64 lines, inside every L1d.
constexpr std::size_t kSmallestChaseBytes = std::size_t{4} << 10;
// Its largest, before the caps: far enough past the L2 that every larger
// level, and memory, has a plateau of its own,
constexpr std::size_t kChaseL2Multiple = 64;
// and past the tens of MiB of today's last-level caches.
constexpr std::size_t kChaseBytesAtLeast = std::size_t{256} << 20;
// Never more than this, nor a quarter of the memory available, whatever
// size the machine reports for its caches: a virtual machine may report a
// last level of hundreds of MiB.
constexpr std::size_t kChaseBytesAtMost = std::size_t{1} << 30;
constexpr std::size_t kChaseShareOfAvailable = 4;

// The largest buffer of the curve, for an L2 of `l2Bytes` and `available`
// bytes of memory.
inline std::size_t largestChaseBytes(std::size_t l2Bytes, std::size_t available) {
  const std::size_t wanted = std::max(kChaseL2Multiple * l2Bytes, kChaseBytesAtLeast);
  return std::max(kSmallestChaseBytes,
                  std::min({wanted, kChaseBytesAtMost, available / kChaseShareOfAvailable}));
}

// The curve's sizes up to `largest`: from kSmallestChaseBytes, three to a
// doubling (× 1, 1.25, 1.5 of each power of two, whole cache lines each),
// so that a step between two levels shows as more than one point.
inline std::vector<std::size_t> chaseSizes(std::size_t largest) {
  std::vector<std::size_t> sizes;
  for (std::size_t power = kSmallestChaseBytes; power <= largest; power *= 2) {
    for (const std::size_t quarters : {std::size_t{4}, std::size_t{5}, std::size_t{6}}) {
      const std::size_t bytes = power / 4 * quarters;
      if (bytes <= largest) {
        sizes.push_back(bytes);
      }
    }
  }
  return sizes;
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
