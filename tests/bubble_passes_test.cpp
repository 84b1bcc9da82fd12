// corvel's two bubble sorts watched pass by pass, against the counts that
// sortbench divides by and against their twins, whose steps pass_profile
// counts each pass's work from; and pass_profile's tenths of the passes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <numeric>
#include <ostream>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "branchless_bubble_sorts.hpp"
#include "corvel.hpp"
#include "pass_work.hpp"
#include "sort_inputs.hpp"
#include "sort_work.hpp"

namespace {

std::vector<int> keysOf(const ListNode* head) {
  std::vector<int> keys;
  for (; head != nullptr; head = head->nextNode) {
    keys.push_back(head->key);
  }
  return keys;
}

// What a watched sort reports, with its keys after every pass: the array
// pass numbers, or the list bounds as indices (-1 the node before the
// first, the size the end).
struct PassRecorder final : BubbleSortObserver {
  const std::vector<int>* array = nullptr;
  const ListNode* head = nullptr;
  std::map<const ListNode*, int> index;
  std::vector<int> arrayPasses;
  std::vector<std::pair<int, int>> bounds;
  std::vector<std::vector<int>> states;

  void passEnded(int pass) override {
    arrayPasses.push_back(pass);
    states.push_back(*array);
  }
  void passEnded(const ListNode* lowerBound, const ListNode* upperBound) override {
    const auto at = [this](const ListNode* node) {
      const auto found = index.find(node);
      return found == index.end() ? -1 : found->second;
    };
    bounds.emplace_back(at(lowerBound), at(upperBound));
    states.push_back(keysOf(head));
  }
  template <class At>
  void stepped(At /*at*/, bool /*exchanged*/) {}
};

// Sorts `input` with the real sort or its twin, watched by `recorder`, or
// with the real sort unwatched; returns the sorted keys.
enum class Run { Watched, Twin, Unwatched };

std::vector<int> sortedByArray(const std::vector<int>& input, Run run, PassRecorder& recorder) {
  std::vector<int> values = input;
  recorder.array = &values;
  const int size = static_cast<int>(values.size());
  if (run == Run::Watched) {
    bubbleSortArray(values.data(), size, recorder);
  } else if (run == Run::Twin) {
    bubbleSortArrayBranchless(values.data(), size, recorder);
  } else {
    bubbleSortArray(values.data(), size);
  }
  return values;
}

std::vector<int> sortedByList(const std::vector<int>& input, Run run, PassRecorder& recorder) {
  ListNode* head = buildList(input.data(), static_cast<int>(input.size()));
  recorder.head = head;
  recorder.index[nullptr] = static_cast<int>(input.size());
  int i = 0;
  for (const ListNode* node = head; node != nullptr; node = node->nextNode) {
    recorder.index[node] = i++;
  }
  if (run == Run::Watched) {
    bubbleSortList(&head, recorder);
  } else if (run == Run::Twin) {
    bubbleSortListBranchless(&head, recorder);
  } else {
    bubbleSortList(&head);
  }
  std::vector<int> keys = keysOf(head);
  freeList(head);
  return keys;
}

// The comparisons each reported pass made: an array pass p compares
// size - p pairs; a forward list pass the pairs strictly inside the window
// before it, a backward one those from its upper bound down to the node
// after its lower bound.
std::vector<std::int64_t> arrayPassComparisons(const PassRecorder& recorder, int size) {
  std::vector<std::int64_t> comparisons;
  for (const int pass : recorder.arrayPasses) {
    comparisons.push_back(size - pass);
  }
  return comparisons;
}

std::vector<std::int64_t> listPassComparisons(const PassRecorder& recorder, int size) {
  std::vector<std::int64_t> comparisons;
  std::pair<int, int> before(-1, size);
  for (std::size_t pass = 0; pass < recorder.bounds.size(); ++pass) {
    const bool forward = pass % 2 == 0;
    const int upper = forward ? before.second : recorder.bounds[pass].second;
    comparisons.push_back(upper - before.first - (forward ? 2 : 1));
    before = recorder.bounds[pass];
  }
  return comparisons;
}

// Each pass's comparisons as pass_profile counts them, from the twin's steps.
template <void (*twinSort)(const std::vector<int>& input, PassCounter& counter)>
std::vector<std::int64_t> countedComparisons(const std::vector<int>& input) {
  PassCounter counter;
  twinSort(input, counter);
  std::vector<std::int64_t> comparisons;
  for (const PassWork& pass : counter.passes) {
    comparisons.push_back(pass.comparisons);
  }
  return comparisons;
}

void countArrayTwin(const std::vector<int>& input, PassCounter& counter) {
  std::vector<int> values = input;
  bubbleSortArrayBranchless(values.data(), static_cast<int>(values.size()), counter);
}

void countListTwin(const std::vector<int>& input, PassCounter& counter) {
  ListNode* head = buildList(input.data(), static_cast<int>(input.size()));
  bubbleSortListBranchless(&head, counter);
  freeList(head);
}

struct WatchedSort {
  const char* name;
  std::vector<int> (*sorted)(const std::vector<int>& input, Run run, PassRecorder& recorder);
  std::vector<std::int64_t> (*passComparisons)(const PassRecorder& recorder, int size);
  std::vector<std::int64_t> (*counted)(const std::vector<int>& input);
  // The sort's comparisons by the count that sortbench divides by.
  double (*comparisons)(const std::vector<int>& input);
};

const WatchedSort kWatchedSorts[] = {
    {"Array", sortedByArray, arrayPassComparisons, countedComparisons<countArrayTwin>,
     arrayBubbleComparisons},
    {"List", sortedByList, listPassComparisons, countedComparisons<countListTwin>,
     [](const std::vector<int>& input) { return cocktailPasses(input).comparisons; }},
};

void PrintTo(const WatchedSort& sort, std::ostream* out) { *out << sort.name; }

class WatchedBubbleSort : public testing::TestWithParam<std::tuple<WatchedSort, InputShape>> {};

// Every pass is reported, in order, and the comparisons the reports imply
// are, pass by pass, the twin's steps that pass_profile counts, and in all
// the sort's own count. The real sort, watched, leaves what it leaves
// unwatched, and its twin the same keys after every pass.
TEST_P(WatchedBubbleSort, ReportsEveryPassAsItsTwinMakesIt) {
  const auto& [sort, shape] = GetParam();
  std::mt19937 gen(23);
  for (const int size : testSizes()) {
    if (size > 300) {
      continue;
    }
    SCOPED_TRACE("size " + std::to_string(size));
    const std::vector<int> input = shape.make(size, gen);
    PassRecorder real;
    PassRecorder twin;
    PassRecorder none;
    const std::vector<int> sorted = sort.sorted(input, Run::Watched, real);
    EXPECT_EQ(sorted, sort.sorted(input, Run::Unwatched, none));
    EXPECT_EQ(sorted, sortedCopy(input));
    EXPECT_EQ(sort.sorted(input, Run::Twin, twin), sorted);
    EXPECT_EQ(real.states, twin.states);
    EXPECT_EQ(real.bounds, twin.bounds);
    EXPECT_EQ(real.arrayPasses, twin.arrayPasses);

    const std::vector<std::int64_t> implied = sort.passComparisons(real, size);
    EXPECT_EQ(implied, sort.counted(input));
    EXPECT_EQ(static_cast<double>(std::accumulate(implied.begin(), implied.end(), 0LL)),
              sort.comparisons(input));
  }
}

INSTANTIATE_TEST_SUITE_P(BubbleSorts, WatchedBubbleSort,
                         testing::Combine(testing::ValuesIn(kWatchedSorts),
                                          testing::ValuesIn(inputShapes())),
                         SorterShapeName());

// Every pass in one tenth, the tenths in order and at most one pass apart
// in size; with fewer than ten passes, one pass in each of that many.
TEST(TenthsOf, SplitsEveryPassIntoTenTenths) {
  for (const std::int64_t passes : {0, 1, 3, 9, 10, 11, 19, 978, 99875}) {
    SCOPED_TRACE("passes " + std::to_string(passes));
    const std::vector<Tenth> tenths = tenthsOf(passes);
    ASSERT_EQ(tenths.size(), 10U);
    std::int64_t next = 0;
    int nonEmpty = 0;
    for (const Tenth& tenth : tenths) {
      EXPECT_EQ(tenth.firstPass, next);
      EXPECT_GE(tenth.passes, passes / 10);
      EXPECT_LE(tenth.passes, passes / 10 + 1);
      next += tenth.passes;
      nonEmpty += tenth.passes > 0 ? 1 : 0;
    }
    EXPECT_EQ(next, passes);
    EXPECT_EQ(nonEmpty, std::min<std::int64_t>(passes, 10));

    std::vector<std::int64_t> perPass(static_cast<std::size_t>(passes));
    std::iota(perPass.begin(), perPass.end(), 1);
    const std::vector<std::int64_t> sums = sumsByTenth(perPass);
    EXPECT_EQ(std::accumulate(sums.begin(), sums.end(), std::int64_t{0}),
              passes * (passes + 1) / 2);
  }
  const std::vector<Tenth> three = tenthsOf(3);
  EXPECT_EQ(three[3].firstPass, 0);
  EXPECT_EQ(three[6].firstPass, 1);
  EXPECT_EQ(three[9].firstPass, 2);
}

std::vector<std::tuple<std::int64_t, std::int64_t, std::int64_t>> workOf(
    const PassCounter& counter) {
  std::vector<std::tuple<std::int64_t, std::int64_t, std::int64_t>> work;
  for (const PassWork& pass : counter.passes) {
    work.emplace_back(pass.comparisons, pass.exchanges, pass.outcomeChanges);
  }
  return work;
}

// Worked by hand, as (comparisons, exchanges, outcome changes) per pass.
// 2 1 4 3 in an array: exchange, keep, exchange; then keep, keep. The
// second pass's first comparison changes the outcome the first pass ended
// with. 2 3 1 in a list: forward keep, exchange; backward from the upper
// bound keep, exchange; then a forward pass over a window of one node.
TEST(PassCounter, CountsOutcomeChangesAcrossPasses) {
  std::vector<int> array = {2, 1, 4, 3};
  PassCounter arrayCounter;
  bubbleSortArrayBranchless(array.data(), 4, arrayCounter);
  using Work = std::vector<std::tuple<std::int64_t, std::int64_t, std::int64_t>>;
  EXPECT_EQ(workOf(arrayCounter), (Work{{3, 2, 2}, {2, 0, 1}}));

  const int keys[] = {2, 3, 1};
  ListNode* head = buildList(keys, 3);
  PassCounter listCounter;
  bubbleSortListBranchless(&head, listCounter);
  EXPECT_EQ(workOf(listCounter), (Work{{2, 1, 1}, {2, 1, 2}, {0, 0, 0}}));
  freeList(head);
}

}  // namespace
