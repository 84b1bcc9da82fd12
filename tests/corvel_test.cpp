/*
 * Runs corvel's array and list bubble sorts and their branch-free twins against std::sort on every
 * input shape, then checks finer rules: the list sorts move only keys, the list twin's window and
 * exchanges follow the index model in cocktailPasses, and each twin's steps equal the comparison
 * counts that sortbench divides by. The rest pins down edge cases of buildList, bubbleSortList,
 * bubbleSortArray on a subrange and swapValues, and the exact bytes of the report.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstddef>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "branchless_bubble_sorts.hpp"
#include "corvel.hpp"
#include "reports.hpp"
#include "sort_inputs.hpp"
#include "sort_work.hpp"
#include "sorts_match_std_sort.hpp"

namespace {

// Follows nextNode from head; a null head gives an empty vector.
std::vector<int> keysOf(const ListNode* head) {
  std::vector<int> keys;
  for (const ListNode* node = head; node != nullptr; node = node->nextNode) {
    keys.push_back(node->key);
  }
  return keys;
}

// Node addresses in list order, so a test can tell relinked nodes from moved keys.
std::vector<const ListNode*> nodesOf(const ListNode* head) {
  std::vector<const ListNode*> nodes;
  for (const ListNode* node = head; node != nullptr; node = node->nextNode) {
    nodes.push_back(node);
  }
  return nodes;
}

// Each node's prevNode is the node before it; the head's is null.
bool linksConsistent(const ListNode* head) {
  // Starting from null means the head itself must have a null prevNode.
  const ListNode* before = nullptr;
  for (const ListNode* node = head; node != nullptr; node = node->nextNode) {
    if (node->prevNode != before) {
      return false;
    }
    before = node;
  }
  return true;
}

// Sorts a copy, so the caller's input stays as it was for comparison with sortedCopy.
std::vector<int> sortedByArray(const std::vector<int>& input) {
  std::vector<int> values = input;
  bubbleSortArray(values.data(), static_cast<int>(values.size()));
  return values;
}

// Each call builds its own list and frees it after reading the keys, so a case leaks nothing.
std::vector<int> sortedByList(const std::vector<int>& values) {
  ListNode* head = buildList(values.data(), static_cast<int>(values.size()));
  bubbleSortList(&head);
  std::vector<int> keys = keysOf(head);
  freeList(head);
  return keys;
}

std::vector<int> sortedByBranchlessArray(const std::vector<int>& input) {
  std::vector<int> values = input;
  bubbleSortArrayBranchless(values.data(), static_cast<int>(values.size()));
  return values;
}

std::vector<int> sortedByBranchlessList(const std::vector<int>& values) {
  ListNode* head = buildList(values.data(), static_cast<int>(values.size()));
  bubbleSortListBranchless(&head);
  std::vector<int> keys = keysOf(head);
  freeList(head);
  return keys;
}

// The SortsMatchStdSort suite runs each of these four against every input shape, naming each case
// by the sorter's name and the shape.
const Sorter kSorters[] = {
    {"Array", sortedByArray},
    {"List", sortedByList},
    {"BranchlessArray", sortedByBranchlessArray},
    {"BranchlessList", sortedByBranchlessList},
};

INSTANTIATE_TEST_SUITE_P(BubbleSorts, SortsMatchStdSort,
                         testing::Combine(testing::ValuesIn(kSorters),
                                          testing::ValuesIn(inputShapes())),
                         SorterShapeName());

class ListSortStructure : public testing::TestWithParam<InputShape> {};

// Only keys move: the same nodes stay in the same order, correctly linked,
// in the real sort and in its branch-free twin.
TEST_P(ListSortStructure, KeepsNodesAndLinks) {
  // One fixed-seed generator serves both sorts and all sizes, so every run draws new input and a
  // failure repeats.
  std::mt19937 gen(7);
  // The unary plus turns the captureless lambda into a plain function pointer, so both sorts fit
  // one loop over void (*)(ListNode**).
  for (void (*sort)(ListNode**) :
       {bubbleSortList, +[](ListNode** head) { bubbleSortListBranchless(head); }}) {
    for (const int size : testSizes()) {
      SCOPED_TRACE("size " + std::to_string(size));
      const std::vector<int> input = GetParam().make(size, gen);
      ListNode* head = buildList(input.data(), size);
      const std::vector<const ListNode*> nodesBefore = nodesOf(head);
      ASSERT_TRUE(linksConsistent(head));

      sort(&head);

      // The same addresses in the same order mean no node was relinked and the head is unchanged.
      EXPECT_EQ(nodesOf(head), nodesBefore);
      EXPECT_TRUE(linksConsistent(head));
      EXPECT_EQ(keysOf(head), sortedCopy(input));
      freeList(head);
    }
  }
}

// What the list twin reports: its bounds by index, and its exchanges.
struct PassRecorder {
  // Positions of the nodes, with nullptr mapped to the size; a node not in the map, such as the
  // sort's temporary node before the first, reads as -1.
  std::map<const ListNode*, int> index;
  std::vector<std::pair<int, int>> bounds;
  double exchanges = 0;

  void stepped(const ListNode* /*at*/, bool exchanged) { exchanges += exchanged ? 1 : 0; }
  void passEnded(const ListNode* lowerBound, const ListNode* upperBound) {
    const auto at = [this](const ListNode* node) {
      const auto found = index.find(node);
      return found == index.end() ? -1 : found->second;
    };
    bounds.emplace_back(at(lowerBound), at(upperBound));
  }
};

// Same window, pass by pass, and the same exchanges: the twin decides
// without a branch but makes the real sort's comparisons.
TEST_P(ListSortStructure, BranchlessTwinMovesItsWindowAsTheRealSortDoes) {
  std::mt19937 gen(11);
  for (const int size : testSizes()) {
    if (size > 100) {
      continue;
    }
    SCOPED_TRACE("size " + std::to_string(size));
    const std::vector<int> input = GetParam().make(size, gen);
    ListNode* head = buildList(input.data(), size);
    PassRecorder recorder;
    const std::vector<const ListNode*> nodes = nodesOf(head);
    for (int i = 0; i < size; ++i) {
      recorder.index[nodes[static_cast<std::size_t>(i)]] = i;
    }
    // An upperBound still null after a pass thus reads as the end, as in the model's bounds.
    recorder.index[nullptr] = size;
    bubbleSortListBranchless(&head, recorder);
    // cocktailPasses replays the list sort on indices; its bounds and exchange count must equal
    // the twin's, pass by pass.
    const CocktailWork model = cocktailPasses(input);
    EXPECT_EQ(recorder.bounds, model.bounds);
    EXPECT_EQ(recorder.exchanges, model.exchanges);
    EXPECT_EQ(keysOf(head), sortedByList(input));
    freeList(head);
  }
}

INSTANTIATE_TEST_SUITE_P(AllShapes, ListSortStructure, testing::ValuesIn(inputShapes()),
                         ShapeName());

// What either twin reports: one step per comparison.
struct ComparisonCounter {
  // One count per stepped call, whether or not it exchanged, so the total is comparisons made.
  double comparisons = 0;

  // The template takes whatever position type a twin passes, so one counter watches both the array
  // twin and the list twin.
  template <class At>
  void stepped(At /*at*/, bool /*exchanged*/) {
    ++comparisons;
  }
  void passEnded(int /*pass*/) {}
  void passEnded(const ListNode* /*lowerBound*/, const ListNode* /*upperBound*/) {}
};

class BubbleComparisons : public testing::TestWithParam<InputShape> {};

// The comparisons that sortbench divides the bubble sorts' times by, the
// array sort's from its number of passes and the list sort's from its index
// model, are those the twins make, which make their real sorts' own.
TEST_P(BubbleComparisons, CountsMatchTheTwinsSteps) {
  std::mt19937 gen(19);
  for (const int size : testSizes()) {
    if (size > 300) {
      continue;
    }
    SCOPED_TRACE("size " + std::to_string(size));
    const std::vector<int> input = GetParam().make(size, gen);
    std::vector<int> values = input;
    ComparisonCounter arraySteps;
    bubbleSortArrayBranchless(values.data(), size, arraySteps);
    // arrayBubbleComparisons works the count out from the number of passes, not from watching a
    // sort.
    EXPECT_EQ(arrayBubbleComparisons(input), arraySteps.comparisons);

    ListNode* head = buildList(input.data(), size);
    ComparisonCounter listSteps;
    bubbleSortListBranchless(&head, listSteps);
    EXPECT_EQ(cocktailPasses(input).comparisons, listSteps.comparisons);
    freeList(head);
  }
}

INSTANTIATE_TEST_SUITE_P(AllShapes, BubbleComparisons, testing::ValuesIn(inputShapes()),
                         ShapeName());

TEST(BuildList, KeepsArrayOrderAndLinks) {
  // The repeated 3 shows equal keys keep their places, and INT_MAX an extreme key.
  const int values[] = {3, -1, 3, INT_MAX};
  ListNode* head = buildList(values, 4);
  EXPECT_EQ(keysOf(head), std::vector<int>(std::begin(values), std::end(values)));
  EXPECT_TRUE(linksConsistent(head));
  freeList(head);
}

TEST(BuildList, EmptyOrNegativeCountGivesEmptyList) {
  const int value = 1;
  // A count of zero or less gives null without reading the array, even when that is null;
  // freeList(nullptr) must then do nothing.
  EXPECT_EQ(buildList(&value, 0), nullptr);
  EXPECT_EQ(buildList(&value, -5), nullptr);
  EXPECT_EQ(buildList(nullptr, 0), nullptr);
  freeList(nullptr);
}

TEST(BubbleSortList, EmptyAndSingleNodeListsAreUntouched) {
  ListNode* empty = nullptr;
  bubbleSortList(&empty);
  EXPECT_EQ(empty, nullptr);

  // Built by hand, so both links start null; the sort must return the same node with its key and
  // links untouched.
  auto* single = new ListNode(-4);
  ListNode* const original = single;
  bubbleSortList(&single);
  EXPECT_EQ(single, original);
  EXPECT_EQ(single->key, -4);
  EXPECT_EQ(single->prevNode, nullptr);
  EXPECT_EQ(single->nextNode, nullptr);
  freeList(single);
}

// 2, 3, 1 needs the backward pass to reach the first two nodes; negative
// keys must not meet the sentinel's key 0.
TEST(BubbleSortList, HandCheckedLists) {
  EXPECT_EQ(sortedByList({2, 3, 1}), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(sortedByList({-1, -3, -2}), (std::vector<int>{-3, -2, -1}));
  EXPECT_EQ(sortedByList({0, -1, 1, 0}), (std::vector<int>{-1, 0, 0, 1}));
}

TEST(BubbleSortArray, LeavesElementsOutsideTheRangeAlone) {
  std::vector<int> values = {9, 5, 4, 3, 2, 1, -9};
  // Sorts only values[1, 6); 9 and -9 are the largest and smallest, so a read past either end of
  // the range would pull one of them inside.
  bubbleSortArray(values.data() + 1, 5);
  EXPECT_EQ(values, (std::vector<int>{9, 1, 2, 3, 4, 5, -9}));
}

TEST(SwapValues, ExchangesAndToleratesOneAddress) {
  int x = INT_MIN;
  int y = INT_MAX;
  // The two extreme ints must come through unchanged.
  swapValues(&x, &y);
  EXPECT_EQ(x, INT_MAX);
  EXPECT_EQ(y, INT_MIN);
  // The same address on both sides must leave the value as it was.
  swapValues(&x, &x);
  EXPECT_EQ(x, INT_MAX);
}

// The difference is the list time minus the array time, signed.
TEST(WriteBubbleSortReport, WritesTheGivenTimesExactly) {
  const std::string head =
      hexBytes("c5 c5 d0 f2 cb e3 b7 a8 d0 d4 c4 dc b1 c8 bd cf 20 28 ca fd be dd c1 bf 3a 20");
  const std::string arrayLabel = hexBytes("ca fd d7 e9 c3 b0 c5 dd c5 c5 d0 f2 ca b1 bc e4 3a 20");
  const std::string listLabel =
      hexBytes("cb ab cf f2 c1 b4 b1 ed c3 b0 c5 dd c5 c5 d0 f2 ca b1 bc e4 3a 20");
  const std::string differenceLabel = hexBytes("ca b1 bc e4 b2 ee 3a 20");
  const std::string unit = hexBytes("20 ba c1 c3 eb") + "\n";
  // The difference printed is 11521 - 9732 = 1789.
  EXPECT_EQ(capturedStdout([] { writeBubbleSortReport(100000, 9732, 11521); }),
            head + "100000):\n" + arrayLabel + "9732" + unit + listLabel + "11521" + unit +
                differenceLabel + "1789" + unit);
  // With times 30 and 0 the difference 0 - 30 = -30 keeps its minus sign, and a count of 0 is
  // still written into the heading.
  EXPECT_EQ(capturedStdout([] { writeBubbleSortReport(0, 30, 0); }),
            head + "0):\n" + arrayLabel + "30" + unit + listLabel + "0" + unit + differenceLabel +
                "-30" + unit);
}

TEST(CompareBubbleSorts, ReportsExactBytesForSmallCounts) {
  // Small counts keep the timed sorts short; expectCorvelReport gets the captured output and the
  // count it should name.
  for (const int dataCount : {0, 1, 2, 50, 3000}) {
    SCOPED_TRACE("dataCount " + std::to_string(dataCount));
    expectCorvelReport(capturedStdout([dataCount] { compareBubbleSorts(dataCount); }), dataCount);
  }
}

}  // namespace
