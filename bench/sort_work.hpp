#pragma once

// The work behind a sort's time, counted outside the timing, and the list
// that a long-running program's nodes make: shared by sortbench and
// work_counts, so that both divide by the same units, and checked by the
// tests against the sorts themselves.

#include <algorithm>
#include <cstddef>
#include <random>
#include <utility>
#include <vector>

#include "corvel.hpp"
#include "dunmark.hpp"

// Pairs i < j with values[i] > values[j], by merge sort in O(n log n). Both
// bubble sorts exchange only neighbours strictly out of order, which removes
// exactly one inversion, until none is left: this is their exchange count.
inline double inversions(std::vector<int> values) {
  double count = 0;
  std::vector<int> merged(values.size());
  for (std::size_t width = 1; width < values.size(); width *= 2) {
    for (std::size_t lo = 0; lo < values.size(); lo += 2 * width) {
      const std::size_t mid = std::min(lo + width, values.size());
      const std::size_t hi = std::min(lo + 2 * width, values.size());
      std::size_t left = lo;
      std::size_t right = mid;
      std::size_t out = lo;
      while (left < mid && right < hi) {
        if (values[right] < values[left]) {
          count += static_cast<double>(mid - left);
          merged[out++] = values[right++];
        } else {
          merged[out++] = values[left++];
        }
      }
      std::copy(values.begin() + static_cast<std::ptrdiff_t>(left),
                values.begin() + static_cast<std::ptrdiff_t>(mid),
                merged.begin() + static_cast<std::ptrdiff_t>(out));
      std::copy(values.begin() + static_cast<std::ptrdiff_t>(right),
                values.begin() + static_cast<std::ptrdiff_t>(hi),
                merged.begin() + static_cast<std::ptrdiff_t>(out + mid - left));
    }
    values.swap(merged);
  }
  return count;
}

// bubbleSortArray's comparisons on `values`, in O(n log n). Pass i compares
// num - i pairs, and each pass moves every element that has a greater one
// before it one place left (the largest before it, carried right, passes it),
// so the sort is done after D passes, D the most greater elements before any
// one element, and makes one more to find nothing to exchange: D + 1 passes
// (where D = num - 1 its loop stops a pass earlier, one that would compare
// nothing). A Fenwick tree over the values' ranks counts, for each element,
// the elements before it that are no greater.
inline double arrayBubbleComparisons(const std::vector<int>& values) {
  if (values.size() < 2) {
    return 0;
  }
  std::vector<int> distinct = values;
  std::sort(distinct.begin(), distinct.end());
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  std::vector<std::size_t> seenByRank(distinct.size() + 1);
  std::size_t mostGreaterBefore = 0;
  for (std::size_t i = 0; i < values.size(); ++i) {
    const auto rank = static_cast<std::size_t>(
        std::lower_bound(distinct.begin(), distinct.end(), values[i]) - distinct.begin() + 1);
    std::size_t noGreater = 0;
    for (std::size_t at = rank; at > 0; at &= at - 1) {
      noGreater += seenByRank[at];
    }
    mostGreaterBefore = std::max(mostGreaterBefore, i - noGreater);
    for (std::size_t at = rank; at < seenByRank.size(); at += at & (~at + 1)) {
      ++seenByRank[at];
    }
  }
  const auto passes = static_cast<double>(mostGreaterBefore + 1);
  return passes * static_cast<double>(values.size()) - passes * (passes + 1) / 2;
}

// What bubbleSortList does to a list of `values`, by index: the window
// bounds after every pass (-1 the sentinel before the first node, n the
// end), its exchanges and its comparisons. The list sort's comparisons have
// no closed form: its bounds follow the last exchange of each pass. A
// forward pass compares the pairs strictly inside the window, a backward
// pass those up to and with the upper bound, each counted a pass at a time.
//
// The key a pass moves along is carried in a local, as the array sort
// carries its. Exchanged in place instead, each pair became one 8-byte load
// and store (GCC vectorises the swap), every load waited on the store
// before it, and the model took 3.5 times as long as the list sort; now it
// takes less.
struct CocktailWork {
  std::vector<std::pair<int, int>> bounds;
  double exchanges = 0;
  double comparisons = 0;
};

inline CocktailWork cocktailPasses(std::vector<int> values) {
  CocktailWork work;
  std::size_t exchanges = 0;
  int* const keys = values.data();
  int lower = -1;
  int upper = static_cast<int>(values.size());
  for (bool swapped = values.size() > 1; swapped;) {
    int last = -1;
    swapped = false;
    work.comparisons += upper - lower - 2;
    int largest = keys[lower + 1];
    int c = lower + 1;
    for (; c + 1 != upper; ++c) {
      const int next = keys[c + 1];
      if (next < largest) {
        keys[c] = next;
        last = c + 1;
        swapped = true;
        ++exchanges;
      } else {
        keys[c] = largest;
        largest = next;
      }
    }
    keys[c] = largest;
    if (swapped) {
      upper = last;
    }
    work.bounds.emplace_back(lower, upper);
    if (!swapped) {
      break;
    }
    swapped = false;
    work.comparisons += upper - lower - 1;
    int smallest = keys[upper];
    c = upper;
    for (; c - 1 != lower; --c) {
      const int prev = keys[c - 1];
      if (smallest < prev) {
        keys[c] = prev;
        last = c - 1;
        swapped = true;
        ++exchanges;
      } else {
        keys[c] = smallest;
        smallest = prev;
      }
    }
    keys[c] = smallest;
    if (swapped) {
      lower = last;
    }
    work.bounds.emplace_back(lower, upper);
  }
  work.exchanges = static_cast<double>(exchanges);
  return work;
}

// Counts the steps of either quicksort through its observer seam; the timed
// sorts run without it.
struct QuickSortWork final : QuickSortObserver {
  double partitions = 0;
  double pivotComparisons = 0;
  double smallRanges = 0;
  double heapSortedElements = 0;
  int maxDepth = 0;

  // Every element of the range but the pivot is compared with the pivot.
  void partitioned(StackFrame range, int /*pivot*/) override {
    ++partitions;
    pivotComparisons += range.hi - range.lo;
  }
  void recursed(int depth) override { maxDepth = std::max(maxDepth, depth); }
  void pushed(StackFrame /*part*/, int inUse) override { maxDepth = std::max(maxDepth, inUse); }
  void sortedSmall(StackFrame /*range*/) override { ++smallRanges; }
  void heapSorted(StackFrame range) override { heapSortedElements += range.hi - range.lo + 1; }
};

// A list of `values` in order whose nodes lie in memory in the order that
// `layout` shuffles them to, so that each step goes to a random place among
// them: a list that has lived in a long-running program. Null when empty.
inline ListNode* scatteredList(const std::vector<int>& values, std::mt19937& layout) {
  if (values.empty()) {
    return nullptr;
  }
  std::vector<ListNode*> nodes(values.size());
  for (ListNode*& node : nodes) {
    node = new ListNode(0);
  }
  std::shuffle(nodes.begin(), nodes.end(), layout);
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    nodes[i]->key = values[i];
    nodes[i]->prevNode = i == 0 ? nullptr : nodes[i - 1];
    nodes[i]->nextNode = i + 1 == nodes.size() ? nullptr : nodes[i + 1];
  }
  return nodes.front();
}
