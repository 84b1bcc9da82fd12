// The chase buffer that machine_probe times its loads through, and the
// sizes of the latency curve.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <sstream>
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
    const ChaseLines buffer = chaseCycle(lines, seed);
    const ChaseLine* const first = buffer.get();
    ASSERT_EQ(reinterpret_cast<std::uintptr_t>(first) % kHugePageBytes, 0U);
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

constexpr std::size_t kKiB = std::size_t{1} << 10;
constexpr std::size_t kMiB = std::size_t{1} << 20;
constexpr std::size_t kGiB = std::size_t{1} << 30;

// The largest buffer reaches 64 L2s and at least 256 MiB, but never past
// 1 GiB nor a quarter of what is available, whatever cache a virtual
// machine reports: one that reported a 480 MiB L3 once had its probe take
// 3.9 GB.
TEST(LargestChaseBytes, ReachesPastTheL2AndStaysUnderTheCaps) {
  EXPECT_EQ(largestChaseBytes(kMiB, 24 * kGiB), 256 * kMiB);
  EXPECT_EQ(largestChaseBytes(0, 24 * kGiB), 256 * kMiB);
  EXPECT_EQ(largestChaseBytes(8 * kMiB, 24 * kGiB), 512 * kMiB);
  EXPECT_EQ(largestChaseBytes(480 * kMiB, 24 * kGiB), kGiB);
  EXPECT_EQ(largestChaseBytes(2 * kMiB, 400 * kMiB), 100 * kMiB);
  EXPECT_EQ(largestChaseBytes(2 * kMiB, 0), 4 * kKiB);
}

// Three sizes a doubling from 4 KiB, rising, whole cache lines, the last
// no larger than asked.
TEST(ChaseSizes, ThreeADoublingInWholeLinesUpToTheLargest) {
  const std::vector<std::size_t> sizes = chaseSizes(256 * kMiB);
  ASSERT_EQ(sizes.size(), 3U * 16 + 1);
  EXPECT_EQ(sizes.front(), 4 * kKiB);
  EXPECT_EQ(sizes.back(), 256 * kMiB);
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    EXPECT_EQ(sizes[i] % kCacheLineBytes, 0U) << sizes[i];
    if (i > 0) {
      EXPECT_GT(sizes[i], sizes[i - 1]);
    }
    if (i >= 3) {
      EXPECT_EQ(sizes[i], 2 * sizes[i - 3]);
    }
  }
  EXPECT_EQ(chaseSizes(6 * kKiB).back(), 6 * kKiB);
}

// The huge pages of a buffer, from the kernel's map: the AnonHugePages of
// the mapping that holds it, and no other's.
TEST(HugePageShare, ReadsTheMappingThatHoldsTheBuffer) {
  const std::string smaps =
      "55d0a0000000-55d0a0021000 rw-p 00000000 00:00 0    [heap]\n"
      "Size:                132 kB\n"
      "AnonHugePages:      2048 kB\n"
      "7f0000000000-7f0010200000 rw-p 00000000 00:00 0\n"
      "Size:             264192 kB\n"
      "Rss:              262144 kB\n"
      "AnonHugePages:    196608 kB\n"
      "VmFlags: rd wr mr mw me ac hg\n";
  const auto share = [&smaps](std::uintptr_t address, std::size_t bytes) {
    std::istringstream in(smaps);
    return hugePageShare(in, address, bytes);
  };
  EXPECT_DOUBLE_EQ(share(0x7f0000200000, 256 * kMiB), 0.75);
  EXPECT_DOUBLE_EQ(share(0x7f0000200000, 64 * kMiB), 1.0);
  EXPECT_DOUBLE_EQ(share(0x7f0020000000, 4 * kKiB), 0.0);  // in no mapping
  std::istringstream empty;
  EXPECT_DOUBLE_EQ(hugePageShare(empty, 0x7f0000200000, kMiB), 0.0);
}

}  // namespace
