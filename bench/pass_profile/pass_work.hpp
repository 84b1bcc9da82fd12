#pragma once

// What pass_profile reports beside each tenth of a bubble sort's passes:
// which passes a tenth holds, and the work they did, counted pass by pass
// through a branch-free twin's steps, which are the real sort's comparisons
// with the same outcomes. The counts hold on every CPU; only the times the
// profiler reads beside them do not.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "corvel.hpp"

inline constexpr int kTenths = 10;

// Passes [firstPass, firstPass + passes) of a sort.
struct Tenth {
  std::int64_t firstPass;
  std::int64_t passes;
};

// Passes 0 to passes - 1 in ten runs, tenth t from pass t * passes / 10
// (rounded down) to the next tenth's first: every pass in exactly one
// tenth, their sizes at most one apart. Fewer than ten passes leave some
// tenths empty.
inline std::vector<Tenth> tenthsOf(std::int64_t passes) {
  std::vector<Tenth> tenths;
  for (std::int64_t t = 0; t < kTenths; ++t) {
    const std::int64_t first = t * passes / kTenths;
    tenths.push_back({first, (t + 1) * passes / kTenths - first});
  }
  return tenths;
}

// The sums of `perPass` (one value per pass, added with +=) over each tenth.
template <class Value>
std::vector<Value> sumsByTenth(const std::vector<Value>& perPass) {
  std::vector<Value> sums;
  for (const Tenth& tenth : tenthsOf(static_cast<std::int64_t>(perPass.size()))) {
    Value sum{};
    for (std::int64_t pass = tenth.firstPass; pass < tenth.firstPass + tenth.passes; ++pass) {
      sum += perPass[static_cast<std::size_t>(pass)];
    }
    sums.push_back(sum);
  }
  return sums;
}

// A pass's comparisons, its exchanges, and its outcome changes: the
// comparisons whose outcome, exchange or not, differs from the one the
// sort made just before, in that pass or the one before it. A branch on
// the outcome can be predicted from the outcomes before it only as well as
// they run in streaks.
struct PassWork {
  std::int64_t comparisons = 0;
  std::int64_t exchanges = 0;
  std::int64_t outcomeChanges = 0;

  PassWork& operator+=(const PassWork& other) {
    comparisons += other.comparisons;
    exchanges += other.exchanges;
    outcomeChanges += other.outcomeChanges;
    return *this;
  }
};

// Counts each pass's work as a twin (branchless_bubble_sorts.hpp) reports
// its steps and pass ends; one counter watches one sort from its start.
struct PassCounter {
  std::vector<PassWork> passes;
  PassWork current;
  bool compared = false;
  bool lastExchanged = false;

  // The first comparison of the sort changes nothing: it has no outcome
  // before it.
  template <class At>
  void stepped(At /*at*/, bool exchanged) {
    ++current.comparisons;
    current.exchanges += exchanged ? 1 : 0;
    current.outcomeChanges += compared && exchanged != lastExchanged ? 1 : 0;
    compared = true;
    lastExchanged = exchanged;
  }
  void passEnded(int /*pass*/) { endPass(); }
  void passEnded(const ListNode* /*lowerBound*/, const ListNode* /*upperBound*/) { endPass(); }

 private:
  void endPass() {
    passes.push_back(current);
    current = PassWork{};
  }
};
