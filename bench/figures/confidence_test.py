#!/usr/bin/env python3
"""The rank test and its intervals: their exact levels, a quotient's
interval on data whose answer is known, and the calibration of every rule
that calls figures different, on simulated repetitions shaped like a
shared machine's."""

import math
import pathlib
import random
import sys
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1]))
from model.confidence import (ACROSS, LEVEL, Sample, at_most, differ,  # noqa: E402
                              extremes_level, ratio)

DRAWS = 4000


def repetitions(rng, median, count, spread=0.03, outliers=0.15):
    """`count` times about `median` as a shared machine gives them: a few per
    cent of noise, and now and then a repetition slowed by other work by up
    to 30%, never sped up."""
    return [median * math.exp(rng.gauss(0, spread))
            * (1 + rng.uniform(0, 0.3) if rng.random() < outliers else 1)
            for _ in range(count)]


class ExactLevels(unittest.TestCase):
    def test_the_orderings_and_the_levels_they_allow(self):
        # 2 of the 20 orders of 3 against 3 put one set wholly below the other.
        self.assertAlmostEqual(at_most(0, 3, 3), 1 / 20)
        self.assertAlmostEqual(extremes_level(3, 3), 0.9)
        self.assertAlmostEqual(extremes_level(5, 5), 1 - 2 / 252)
        self.assertAlmostEqual(at_most(2, 5, 5), 4 / 252)  # U = 0, 1, 2 twice

    def test_three_against_three_never_reaches_95_and_five_against_five_does(self):
        few = ratio(Sample.of([1, 2, 3]), Sample.of([10, 11, 12]))
        self.assertEqual((few.kind, round(few.level, 3)), ("rank", 0.9))
        self.assertFalse(few.excludes(1))  # wholly apart, yet 3 against 3 cannot say it
        five = ratio(Sample.of([1, 2, 3, 4, 5]), Sample.of([10, 11, 12, 13, 14]))
        self.assertTrue(five.sure() and five.excludes(1))
        self.assertAlmostEqual(five.level, 1 - 2 * 4 / 252)  # k = 3, the narrowest at 95%


class QuotientIntervals(unittest.TestCase):
    def test_a_shifted_copy_gives_its_factor_exactly(self):
        times = [100, 103, 98, 120, 101, 99]
        found = ratio(Sample.of(times), Sample.of([t * 0.6 for t in times]))
        self.assertAlmostEqual(found.value, 0.6)
        self.assertLess(found.low, 0.6)
        self.assertGreater(found.high, 0.6)

    def test_the_interval_is_of_the_pairwise_ratios_cut_by_the_test(self):
        # Five against five, k = 3: the 3rd smallest and 3rd largest of the
        # 25 ratios b / a, here 1 + (j - i) / 10 for i, j in 0..4.
        a = Sample.of([10 * math.exp(i / 10) for i in range(5)])
        b = Sample.of([10 * math.exp(j / 10) for j in range(5)])
        found = ratio(a, b)
        self.assertAlmostEqual(math.log(found.low), -0.3)  # differences -4,-3,-3 ...: 3rd is -0.3
        self.assertAlmostEqual(math.log(found.high), 0.3)
        self.assertAlmostEqual(found.value, 1.0)

    def test_an_older_files_extremes_give_the_range_they_allow_at_its_level(self):
        found = ratio(Sample(4229, 3925, 4390, 5), Sample(3858, 3651, 4310, 5))
        self.assertEqual(found.kind, "extremes")
        self.assertAlmostEqual(found.low, 3651 / 4390)
        self.assertAlmostEqual(found.high, 4310 / 3925)
        self.assertAlmostEqual(found.level, 1 - 2 / 252)

    def test_a_share_is_the_ratio_mapped_with_its_ends_in_order(self):
        found = ratio(Sample.of([10, 11, 12, 13, 14]), Sample.of([5, 5.5, 6, 6.5, 7])).map(
            lambda r: 1 - r)
        self.assertAlmostEqual(found.value, 0.5)
        self.assertLess(found.low, found.value)
        self.assertLess(found.value, found.high)


class Calibration(unittest.TestCase):
    """Each rule on repetitions drawn from one distribution calls a difference
    at most 5% of the time, and finds the differences the docs discuss."""

    def test_a_ratio_of_one_distribution_is_called_different_at_most_5_percent(self):
        rng = random.Random(1)
        for count in (4, 5, 6, 10):
            called = sum(ratio(Sample.of(repetitions(rng, 100, count)),
                               Sample.of(repetitions(rng, 100, count))).excludes(1)
                         for _ in range(DRAWS))
            with self.subTest(count=count):
                self.assertLessEqual(called / DRAWS, 1 - LEVEL)

    def test_two_machines_with_one_true_figure_are_called_different_at_most_5_percent(self):
        # The same branch share, 40%, on two machines of unlike speed and noise.
        rng = random.Random(2)
        called = 0
        for _ in range(DRAWS):
            here = [Sample.of(repetitions(rng, ms, 5, 0.02)) for ms in (1000, 600)]
            there = [Sample.of(repetitions(rng, ms, 5, 0.06, 0.3)) for ms in (4000, 2400)]
            called += bool(differ(here, there))
        self.assertLessEqual(called / DRAWS, 1 - LEVEL)

    def test_the_differences_the_docs_discuss_are_found(self):
        rng = random.Random(3)
        found = [0, 0]
        # Noise as the Intel Xeon's record shows it: 2% and a slow one in ten.
        noisy = dict(spread=0.02, outliers=0.1)
        for _ in range(DRAWS // 10):
            # The list sort's branch share, 55% on one CPU against 38% on another.
            here = [Sample.of(repetitions(rng, ms, 5, **noisy)) for ms in (8600, 3870)]
            there = [Sample.of(repetitions(rng, ms, 5, **noisy)) for ms in (8340, 5170)]
            found[0] += bool(differ(here, there))
            # corvel's list over array, 1.20 against 1.67, five runs each.
            found[1] += bool(differ(
                [Sample.of(repetitions(rng, ms, 5, **noisy)) for ms in (8730, 10450)],
                [Sample.of(repetitions(rng, ms, 5, **noisy)) for ms in (5180, 8650)]))
        self.assertGreaterEqual(min(found) / (DRAWS // 10), 0.9)

    def test_too_few_repetitions_say_nothing_rather_than_no(self):
        three = [Sample.of([100, 101, 102]), Sample.of([50, 51, 52])]
        five = [Sample.of([100, 101, 102, 103, 104]), Sample.of([80, 81, 82, 83, 84])]
        self.assertIsNone(differ(three, five))
        self.assertTrue(differ(five, [Sample.of([100, 101, 102, 103, 104])] * 2))
        self.assertGreaterEqual(ratio(*five, ACROSS).level, ACROSS)


if __name__ == "__main__":
    unittest.main()
