#pragma once

#include <cstdint>

// The bubble sort benchmark: an array bubble sort against a bidirectional
// bubble sort on a doubly linked list, timed on random ints.

// Times both sorts on `dataCount` random ints and writes the four-line GBK
// report to standard output.
void compareBubbleSorts(int dataCount);

// Writes that report for the given count and times (whole milliseconds).
void writeBubbleSortReport(int dataCount, std::int64_t arrayTime, std::int64_t listTime);

struct BubbleSortObserver;

// Sorts arr[0, num) ascending; elements move only through swapValues.
void bubbleSortArray(int* arr, int num);
// The same sort, telling `observer` the end of each pass.
void bubbleSortArray(int* arr, int num, BubbleSortObserver& observer);

// Exchanges *x and *y.
void swapValues(int* x, int* y);

struct ListNode {
  int key;
  ListNode* prevNode = nullptr;
  ListNode* nextNode = nullptr;

  explicit ListNode(int k) : key(k) {}
};

// Sees the bubble sorts' passes, so that a pass can be timed and tests can
// check what the real sorts do. The timed sorts call hooks that do nothing
// and compile away. The hooks are the branch-free twins' own
// (bench/branchless_bubble_sorts.hpp), so one observer can watch a sort and
// its twin.
struct BubbleSortObserver {
  // bubbleSortArray ended its pass `pass` (1 the first), which compared the
  // num - pass pairs of arr[0, num - pass].
  virtual void passEnded(int /*pass*/) {}
  // bubbleSortList ended a pass, forward or backward, leaving the window
  // of nodes strictly between the two bounds to sort: lowerBound is the
  // sort's own temporary node before the first until a backward pass moves
  // it, and upperBound null until a forward pass moves it. The last pass
  // found nothing to exchange and left both as they were.
  virtual void passEnded(const ListNode* /*lowerBound*/, const ListNode* /*upperBound*/) {}

 protected:
  ~BubbleSortObserver() = default;
};

// Returns a new list holding arr[0, num) in array order; null when num <= 0.
ListNode* buildList(const int* arr, int num);

// Sorts the list ascending by exchanging keys; no node is relinked, so
// *headRef names the same first node afterwards, with a null prevNode.
void bubbleSortList(ListNode** headRef);
// The same sort, telling `observer` the end of each pass.
void bubbleSortList(ListNode** headRef, BubbleSortObserver& observer);

// Deletes every node from head on; a null head does nothing.
void freeList(ListNode* head);
