"""How sure a figure is: the ratio of two measurements with its interval,
whether it differs from 1, and whether two machines' figures differ.

One test decides every word that figures differ: Mann–Whitney's rank test
on the logarithms of two sets of repetitions. A ratio's interval is the one
that goes with that test (Hodges–Lehmann): of the ratios of every
repetition of one to every repetition of the other, the k-th smallest and
the k-th largest, k cut where the test's exact distribution puts its level.
The ratio differs from 1 exactly where the two-sided test rejects at 5%.

Why a rank test: the repetitions are few, five or so, and not normal. On a
shared machine a repetition now and then runs a quarter slower than the
rest, while none runs a quarter faster; a t interval takes that tail for
spread on both sides, and its level holds only for normal data. The rank
test assumes only that the times are independent and that the two sorts'
logarithms differ by a shift, and its level is exact at any count. Its
limit is also exact: three repetitions against three can never reach 95%
(the two orders of six times that put one set wholly below the other are 2
of 20), so a figure of so few says so instead of a verdict.

Across machines, two figures differ where their 97.5% intervals do not
meet: each misses its true value at most 2.5% of the time, so together
they call a difference that is not there at most 5% of the time.

A file recorded before every repetition was kept holds each case's median,
fastest and slowest only. The interval those allow is the test's with k =
1: the fastest of one over the slowest of the other, and the reverse. Its
level is exact too, 1 - 2 / C(n + m, n): 99% for five against five, 90%
for three against three.
"""

import dataclasses
import functools
import math
import statistics

# The level of every interval shown, and of the test that calls a ratio
# different from 1.
LEVEL = 0.95
# The level of each of two machines' intervals whose not meeting calls the
# two figures different: two misses of 2.5% each at most make 5%.
ACROSS = 0.975


@dataclasses.dataclass(frozen=True)
class Sample:
    """The repetitions of one measurement: every value where the file kept
    them, else only their median, lowest, highest and count."""
    median: float
    low: float
    high: float
    count: int
    values: tuple = ()

    @classmethod
    def of(cls, values):
        values = tuple(sorted(values))
        return cls(statistics.median(values), values[0], values[-1], len(values), values)

    def scaled(self, factor):
        """The same repetitions times a positive `factor`."""
        return Sample(self.median * factor, self.low * factor, self.high * factor, self.count,
                      tuple(value * factor for value in self.values))


@dataclasses.dataclass(frozen=True)
class Interval:
    """An estimate and the interval about it, with the level the interval
    reaches (its probability of covering the true value) and how it was
    made: 'rank' from every repetition, 'extremes' from the fastest and
    slowest of each side alone."""
    value: float
    low: float
    high: float
    level: float
    kind: str
    counts: tuple

    def sure(self, level=LEVEL):
        return self.level >= level - 1e-12

    def excludes(self, point=1.0):
        """Whether the test says the ratio differs from `point` at LEVEL."""
        return self.sure() and (self.low > point or self.high < point)

    def map(self, transform):
        """The interval of a monotone `transform` of the figure, as a share is
        1 - a ratio: its ends in order whichever way the transform runs."""
        ends = sorted((transform(self.low), transform(self.high)))
        return dataclasses.replace(self, value=transform(self.value), low=ends[0], high=ends[1])


@functools.lru_cache(maxsize=None)
def _orderings(n, m):
    """How many of the C(n + m, n) equally likely orders of n times of one
    measurement and m of another give each value of U, the count of pairs in
    which the first's time is the larger."""
    if n == 0 or m == 0:
        return (1,)
    # The largest of all n + m times is one of the n (it beats all m) or one of the m.
    with_n, with_m = _orderings(n - 1, m), _orderings(n, m - 1)
    counts = [0] * (n * m + 1)
    for u, ways in enumerate(with_n):
        counts[u + m] += ways
    for u, ways in enumerate(with_m):
        counts[u] += ways
    return tuple(counts)


def at_most(u, n, m):
    """P(U <= u) when the two sets of times come from one distribution."""
    counts = _orderings(n, m)
    return sum(counts[:u + 1]) / sum(counts)


def extremes_level(n, m):
    """The level of the interval from the extremes alone, k = 1."""
    return 1 - 2 * at_most(0, n, m)


def ratio(a, b, level=LEVEL):
    """The Interval of b / a from Samples `a` and `b`: the Hodges–Lehmann
    estimate and the narrowest rank interval that reaches `level`, or the
    widest, k = 1, with the level it does reach where none does. From
    medians and extremes alone, the ratio of the medians and the k = 1
    interval."""
    n, m = a.count, b.count
    if not (a.values and b.values):
        return Interval(b.median / a.median, b.low / a.high, b.high / a.low,
                        extremes_level(n, m), "extremes", (n, m))
    logs = sorted(math.log(y) - math.log(x) for x in a.values for y in b.values)
    k = 1
    while 1 - 2 * at_most(k, n, m) >= level and k < len(logs) // 2:
        k += 1
    return Interval(math.exp(statistics.median(logs)), math.exp(logs[k - 1]),
                    math.exp(logs[-k]), 1 - 2 * at_most(k - 1, n, m), "rank", (n, m))


def differ(first, second):
    """Whether two machines' ratios, each given as its (a, b) Samples,
    differ: None where either side's repetitions cannot reach ACROSS, so
    that nothing can be said; else whether the two intervals do not meet."""
    found = [ratio(a, b, ACROSS) for a, b in (first, second)]
    if not all(interval.sure(ACROSS) for interval in found):
        return None
    return found[0].high < found[1].low or found[1].high < found[0].low
