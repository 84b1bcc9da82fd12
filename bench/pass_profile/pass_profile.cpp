// Where the time goes as a bubble sort runs: each pass of corvel's two
// sorts and of their branch-free twins timed, and the times added up over
// each tenth of the passes, beside the comparisons, exchanges and outcome
// changes that each tenth made. A pass of the array sort costs very
// different amounts per comparison early and late in a run on some CPUs;
// sortbench's whole-sort times cannot say where.
//
//   pass_profile [--repetitions=N] [--out=FILE] CASE...
//   pass_profile --overhead=CASE[,CASE...] [--overhead-repetitions=N]
//
// A CASE is named as sortbench names it, SORT/DATA/SIZE: SORT one of
// ArrayBubble, ListBubble, ArrayBubbleBranchless, ListBubbleBranchless;
// DATA Random or CorvelData; and the input is sortbench's first one for
// that case, sorted afresh by every repetition. --overhead times each of
// its cases whole, watched pass by pass and not, in turns: what timing the
// passes adds. The JSON goes to FILE, or to standard output.
//
// The clock is read at the end of every pass into memory reserved and
// touched before the sort starts: nothing is allocated or written out while
// a sort runs. The work is counted in a run of its own, untimed. Every
// result is checked to be sorted (exit 1 otherwise); a bad argument exits
// with 2.

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "branchless_bubble_sorts.hpp"
#include "corvel.hpp"
#include "input_shapes.hpp"
#include "pass_work.hpp"
#include "program_data.hpp"

namespace {

using Clock = std::chrono::steady_clock;

const char* const kUsage =
    "usage: pass_profile [--repetitions=N] [--out=FILE] [--overhead=CASE[,CASE...]] "
    "[--overhead-repetitions=N] [CASE...], CASE = SORT/DATA/SIZE with SORT ArrayBubble, "
    "ListBubble, ArrayBubbleBranchless or ListBubbleBranchless and DATA Random or CorvelData";

[[noreturn]] void badArgument(const std::string& why) {
  std::cerr << "pass_profile: " << why << "\n" << kUsage << "\n";
  std::exit(2);
}

[[noreturn]] void fail(const std::string& why) {
  std::cerr << "pass_profile: " << why << "\n";
  std::exit(1);
}

// Reads the clock at the start of a sort and at the end of each of its
// passes, as corvel's sort's observer or as its twin's: between two
// readings, beside the pass itself, only a call (virtual from a real sort)
// and a store into room made before the sort. A sort that makes more
// passes than there is room for is counted, not recorded.
struct PassClock final : BubbleSortObserver {
  Clock::time_point start;
  std::vector<Clock::time_point> passEnds;
  std::size_t passes = 0;

  // Written once here, so that no page of it is first touched mid-sort.
  explicit PassClock(std::size_t room) : passEnds(room) {}

  void passEnded(int /*pass*/) override { read(); }
  void passEnded(const ListNode* /*lowerBound*/, const ListNode* /*upperBound*/) override {
    read();
  }
  template <class At>
  void stepped(At /*at*/, bool /*exchanged*/) {}

 private:
  void read() {
    if (passes < passEnds.size()) {
      passEnds[passes] = Clock::now();
    }
    ++passes;
  }
};

std::int64_t nanoseconds(Clock::duration duration) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(duration).count();
}

// One of the four sorts, on arr[0, size) or on the list at *head, watched
// by a clock or not. Each way of running each sort is a function of its
// own, called through this table: inlined into one caller, the copies
// moved each other about, and a sort ran up to a fifth faster or slower
// as unrelated code there changed.
struct ProfiledSort {
  const char* name;
  bool onList;
  void (*watched)(int* arr, ListNode** head, int size, PassClock& clock);
  void (*unwatched)(int* arr, ListNode** head, int size);
};

const ProfiledSort kSorts[] = {
    {"ArrayBubble", false,
     [](int* arr, ListNode** /*head*/, int size, PassClock& clock) {
       bubbleSortArray(arr, size, clock);
     },
     [](int* arr, ListNode** /*head*/, int size) { bubbleSortArray(arr, size); }},
    {"ListBubble", true,
     [](int* /*arr*/, ListNode** head, int /*size*/, PassClock& clock) {
       bubbleSortList(head, clock);
     },
     [](int* /*arr*/, ListNode** head, int /*size*/) { bubbleSortList(head); }},
    {"ArrayBubbleBranchless", false,
     [](int* arr, ListNode** /*head*/, int size, PassClock& clock) {
       bubbleSortArrayBranchless(arr, size, clock);
     },
     [](int* arr, ListNode** /*head*/, int size) { bubbleSortArrayBranchless(arr, size); }},
    {"ListBubbleBranchless", true,
     [](int* /*arr*/, ListNode** head, int /*size*/, PassClock& clock) {
       bubbleSortListBranchless(head, clock);
     },
     [](int* /*arr*/, ListNode** head, int /*size*/) { bubbleSortListBranchless(head); }},
};

struct Case {
  std::string name;
  const ProfiledSort* sort;
  const InputShape* data;
  int size;
};

// "SORT/DATA/SIZE" as a case, or a usage error.
Case parseCase(const std::string& name) {
  const std::size_t firstSlash = name.find('/');
  const std::size_t secondSlash =
      firstSlash == std::string::npos ? std::string::npos : name.find('/', firstSlash + 1);
  if (secondSlash == std::string::npos) {
    badArgument("a case is SORT/DATA/SIZE, not " + name);
  }
  const std::string sortName = name.substr(0, firstSlash);
  const std::string dataName = name.substr(firstSlash + 1, secondSlash - firstSlash - 1);
  const std::string sizeText = name.substr(secondSlash + 1);
  Case parsed{name, nullptr, nullptr, 0};
  for (const ProfiledSort& sort : kSorts) {
    if (sortName == sort.name) {
      parsed.sort = &sort;
    }
  }
  if (dataName == kCorvelData.name) {
    parsed.data = &kCorvelData;
  } else if (dataName == "Random") {
    parsed.data = findShape("Random");
  }
  const bool digits = !sizeText.empty() && sizeText.size() <= 9 &&
                      sizeText.find_first_not_of("0123456789") == std::string::npos;
  parsed.size = digits ? std::atoi(sizeText.c_str()) : 0;
  if (parsed.sort == nullptr || parsed.data == nullptr || parsed.size < 1) {
    badArgument("unknown case " + name);
  }
  return parsed;
}

// sortbench's first input for the case: its engine is seeded by the size.
std::vector<int> inputOf(const Case& c) {
  std::mt19937 gen(static_cast<unsigned>(c.size));
  return c.data->make(c.size, gen);
}

// At most as many passes as the sort can make: the array sort's passes
// shorten by one pair each, and each list pass that exchanges moves a
// bound at least one node in.
std::size_t mostPasses(const Case& c) { return static_cast<std::size_t>(c.size) + 1; }

std::vector<int> keysOf(const ListNode* head) {
  std::vector<int> keys;
  for (; head != nullptr; head = head->nextNode) {
    keys.push_back(head->key);
  }
  return keys;
}

// Sorts `input` afresh (a copy, or a list built from it) as the case's sort
// does, watched by `clock` or not, and returns the ns of the whole sort.
// The input is made and the result checked outside the clock's readings.
std::int64_t sortOnce(const Case& c, const std::vector<int>& input, PassClock* clock) {
  const ProfiledSort& sort = *c.sort;
  std::vector<int> values = sort.onList ? std::vector<int>() : input;
  ListNode* head = sort.onList ? buildList(input.data(), c.size) : nullptr;
  const Clock::time_point start = Clock::now();
  if (clock != nullptr) {
    clock->start = start;
    sort.watched(values.data(), &head, c.size, *clock);
  } else {
    sort.unwatched(values.data(), &head, c.size);
  }
  const Clock::time_point end = Clock::now();
  if (sort.onList) {
    values = keysOf(head);
    freeList(head);
  }
  if (!std::is_sorted(values.begin(), values.end()) || values.size() != input.size()) {
    fail(c.name + " left its input unsorted");
  }
  return nanoseconds(end - start);
}

// Each pass's work on the case's input, counted through the twin of the
// case's structure, which makes its real sort's comparisons with the same
// outcomes. A real sort and its twin share the count.
const std::vector<PassWork>& passWorkOf(const Case& c, const std::vector<int>& input) {
  static std::map<std::string, std::vector<PassWork>> counted;
  const std::string key = std::string(c.sort->onList ? "list/" : "array/") + c.data->name + "/" +
                          std::to_string(c.size);
  auto found = counted.find(key);
  if (found == counted.end()) {
    PassCounter counter;
    if (c.sort->onList) {
      ListNode* head = buildList(input.data(), c.size);
      bubbleSortListBranchless(&head, counter);
      freeList(head);
    } else {
      std::vector<int> values = input;
      bubbleSortArrayBranchless(values.data(), c.size, counter);
    }
    found = counted.emplace(key, std::move(counter.passes)).first;
  }
  return found->second;
}

struct Profile {
  std::vector<PassWork> tenthsWork;
  PassWork total;
  std::int64_t passes = 0;
  std::vector<std::vector<std::int64_t>> tenthsNs;
  std::vector<std::int64_t> wholeNs;
};

Profile profile(const Case& c, int repetitions) {
  const std::vector<int> input = inputOf(c);
  const std::vector<PassWork>& work = passWorkOf(c, input);
  Profile result;
  result.passes = static_cast<std::int64_t>(work.size());
  result.tenthsWork = sumsByTenth(work);
  for (const PassWork& tenth : result.tenthsWork) {
    result.total += tenth;
  }
  for (int repetition = 0; repetition < repetitions; ++repetition) {
    PassClock clock(work.size());
    sortOnce(c, input, &clock);
    if (clock.passes != work.size()) {
      fail(c.name + " made " + std::to_string(clock.passes) + " passes where its twin made " +
           std::to_string(work.size()));
    }
    std::vector<std::int64_t> passNs;
    Clock::time_point before = clock.start;
    for (const Clock::time_point end : clock.passEnds) {
      passNs.push_back(nanoseconds(end - before));
      before = end;
    }
    result.tenthsNs.push_back(sumsByTenth(passNs));
    result.wholeNs.push_back(nanoseconds(before - clock.start));
  }
  return result;
}

struct Overhead {
  std::vector<double> watchedMs;
  std::vector<double> unwatchedMs;
};

// Watched and unwatched in turns, so that drift on a shared machine moves
// both alike.
Overhead overhead(const Case& c, int repetitions) {
  const std::vector<int> input = inputOf(c);
  Overhead result;
  for (int repetition = 0; repetition < repetitions; ++repetition) {
    PassClock clock(mostPasses(c));
    result.watchedMs.push_back(static_cast<double>(sortOnce(c, input, &clock)) / 1e6);
    result.unwatchedMs.push_back(static_cast<double>(sortOnce(c, input, nullptr)) / 1e6);
  }
  return result;
}

template <class Number>
std::string jsonList(const std::vector<Number>& values) {
  std::ostringstream list;
  list << std::fixed << std::setprecision(3) << "[";
  for (std::size_t i = 0; i < values.size(); ++i) {
    list << (i == 0 ? "" : ", ") << values[i];
  }
  list << "]";
  return list.str();
}

std::string profileJson(const Profile& p) {
  std::ostringstream json;
  json << "{\"passes\": " << p.passes << ", \"comparisons\": " << p.total.comparisons
       << ", \"exchanges\": " << p.total.exchanges << ",\n    \"tenths\": [";
  const std::vector<Tenth> tenths = tenthsOf(p.passes);
  for (std::size_t t = 0; t < tenths.size(); ++t) {
    const PassWork& work = p.tenthsWork[t];
    json << (t == 0 ? "" : ",\n               ") << "{\"first_pass\": " << tenths[t].firstPass
         << ", \"passes\": " << tenths[t].passes << ", \"comparisons\": " << work.comparisons
         << ", \"exchanges\": " << work.exchanges
         << ", \"outcome_changes\": " << work.outcomeChanges << "}";
  }
  json << "],\n    \"ns\": [";
  for (std::size_t r = 0; r < p.tenthsNs.size(); ++r) {
    json << (r == 0 ? "" : ",\n           ") << jsonList(p.tenthsNs[r]);
  }
  json << "],\n    \"whole_ns\": " << jsonList(p.wholeNs) << "}";
  return json.str();
}

struct Options {
  int repetitions = 1;
  int overheadRepetitions = 10;
  std::string out;
  std::vector<Case> cases;
  std::vector<Case> overheadCases;
};

// The N of "--name=N", at least 1.
int countOf(const std::string& arg, const std::string& prefix) {
  const std::string text = arg.substr(prefix.size());
  const bool digits = !text.empty() && text.size() <= 6 &&
                      text.find_first_not_of("0123456789") == std::string::npos;
  const int count = digits ? std::atoi(text.c_str()) : 0;
  if (count < 1) {
    badArgument("not a count of at least 1: " + arg);
  }
  return count;
}

void addCase(std::vector<Case>& cases, const std::string& name) {
  for (const Case& c : cases) {
    if (c.name == name) {
      badArgument(name + " given twice");
    }
  }
  cases.push_back(parseCase(name));
}

Options parseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const auto takes = [&arg](const std::string& prefix) { return arg.rfind(prefix, 0) == 0; };
    if (takes("--repetitions=")) {
      options.repetitions = countOf(arg, "--repetitions=");
    } else if (takes("--overhead-repetitions=")) {
      options.overheadRepetitions = countOf(arg, "--overhead-repetitions=");
    } else if (takes("--out=") && arg.size() > 6) {
      options.out = arg.substr(6);
    } else if (takes("--overhead=")) {
      std::istringstream list(arg.substr(11));
      for (std::string name; std::getline(list, name, ',');) {
        addCase(options.overheadCases, name);
      }
    } else if (takes("-")) {
      badArgument("unknown option " + arg);
    } else {
      addCase(options.cases, arg);
    }
  }
  if (options.cases.empty() && options.overheadCases.empty()) {
    badArgument("no case given");
  }
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = parseOptions(argc, argv);
  std::ostringstream json;
  json << "{\"context\": {\"tenths\": " << kTenths << ", \"clock\": \"steady_clock\"},\n"
       << " \"profiles\": {";
  for (std::size_t i = 0; i < options.cases.size(); ++i) {
    const Case& c = options.cases[i];
    std::cerr << "pass_profile: " << c.name << ", " << options.repetitions << " repetition(s)"
              << std::endl;
    json << (i == 0 ? "\n  " : ",\n  ") << "\"" << c.name
         << "\": " << profileJson(profile(c, options.repetitions));
  }
  json << "},\n \"overhead\": {";
  for (std::size_t i = 0; i < options.overheadCases.size(); ++i) {
    const Case& c = options.overheadCases[i];
    std::cerr << "pass_profile: overhead of " << c.name << ", " << options.overheadRepetitions
              << " turn(s)" << std::endl;
    const Overhead measured = overhead(c, options.overheadRepetitions);
    json << (i == 0 ? "\n  " : ",\n  ") << "\"" << c.name
         << "\": {\"watched_ms\": " << jsonList(measured.watchedMs)
         << ", \"unwatched_ms\": " << jsonList(measured.unwatchedMs) << "}";
  }
  json << "}}\n";
  if (options.out.empty()) {
    std::cout << json.str() << std::flush;
    return std::cout ? 0 : 1;
  }
  std::ofstream file(options.out);
  file << json.str();
  file.close();
  if (!file) {
    fail("could not write " + options.out);
  }
  return 0;
}
