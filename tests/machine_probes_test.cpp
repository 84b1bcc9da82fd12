// The chase buffer that sortbench --machine times its loads through.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "machine_probes.hpp"

namespace {

class ChaseCycle : public testing::TestWithParam<std::size_t> {};

// From line 0 the links visit every line once and come back to it: a
// single cycle, so that a chase loads the whole buffer and not a part of it
// small enough for a faster cache. Each line is a cache line of its own.
TEST_P(ChaseCycle, VisitsEveryLineOnceAndReturnsToTheFirst) {
  const std::size_t lines = GetParam();
  for (const std::uint64_t seed : {1U, 2U, 3U}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const std::unique_ptr<ChaseLine[]> buffer = chaseCycle(lines, seed);
    const ChaseLine* const first = buffer.get();
    std::vector<bool> visited(lines);
    const ChaseLine* at = first;
    for (std::size_t step = 0; step < lines; ++step) {
      ASSERT_TRUE(at >= first && at < first + lines) << "step " << step << " leaves the buffer";
      ASSERT_EQ(reinterpret_cast<std::uintptr_t>(at) % kCacheLineBytes, 0U);
      const auto index = static_cast<std::size_t>(at - first);
      ASSERT_FALSE(visited[index]) << "line " << index << " visited twice";
      visited[index] = true;
      at = at->next;
    }
    EXPECT_EQ(at, first);
    EXPECT_EQ(chase(first, lines), first);
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, ChaseCycle, testing::Values(1, 2, 3, 64, 1000, 4096),
                         [](const testing::TestParamInfo<std::size_t>& test) {
                           return std::to_string(test.param) + "Lines";
                         });

}  // namespace
