"""What paired times show, in numbers and words: the change from one build
to another (the ratio of geometric means with its interval, and whether it
is faster, slower or neither) and what the difference between a program's
two sorts shows over its runs (the mean, its interval and a verdict). The
names of what lines 2 and 3 of each program's report time are here too:
every line that speaks of them does.
"""

import dataclasses
import math
import statistics

from scipy import stats

from common.machine import cpu_name

# The programs report whole milliseconds: an interval narrower than that
# shows the clock's resolution, not a measured spread.
RESOLUTION_MS = 1
NO_SPREAD = "no spread measured"

# What lines 2 and 3 of each program's report time.
SORTS = {
    "corvel": ("array bubble sort", "list bubble sort"),
    "dunmark": ("stack quicksort", "recursive quicksort"),
}
# What line 4 shows of the second time minus the first.
LINE_4 = {"corvel": "line 4", "dunmark": "line 4 shows its size"}


@dataclasses.dataclass
class Change:
    """The ratio of paired times after/before, its 95% interval and what it
    shows, with the geometric means of the times before and after, whose
    quotient the ratio is."""
    ratio: float
    low: float
    high: float
    word: str
    mean_before: float
    mean_after: float


def geometric_mean(times):
    return math.exp(statistics.fmean(math.log(time) for time in times))


def change(before, after):
    """The change from `before` to `after`, one pair of times per round: the
    geometric mean of the per-round ratios with Student's t interval on their
    logarithms, so that a sort twice as fast and one twice as slow are
    equally far from 1. That ratio is exactly the quotient of the geometric
    means of the times after and before, which go with it wherever it is
    shown. None where a time of 0 ms leaves no ratio. An interval that spans
    less than the clock's resolution at the median time is no evidence of
    certainty: its word is NO_SPREAD."""
    if min(before + after) <= 0:
        return None
    logs = [math.log(b / a) for a, b in zip(before, after)]
    centre = statistics.fmean(logs)
    half = stats.t.ppf(0.975, len(logs) - 1) * statistics.stdev(logs) / math.sqrt(len(logs))
    low, high = math.exp(centre - half), math.exp(centre + half)
    if (high - low) * statistics.median(before) < RESOLUTION_MS:
        word = NO_SPREAD
    else:
        word = "slower" if low > 1 else "faster" if high < 1 else "no change"
    return Change(math.exp(centre), low, high, word, geometric_mean(before),
                  geometric_mean(after))


def too_slow(changes, percent):
    """The names of the changes whose interval lies wholly above 1 + percent/100;
    without a spread, the ratio that every round gave is held to that limit."""
    limit = 1 + percent / 100
    return [name for name, found in changes.items()
            if found and (found.ratio if found.word == NO_SPREAD else found.low) > limit]


def describe(program, first, second):
    """The lines that say what `first` and `second`, one pair a run, show:
    each sort's median and range, the mean of the differences with its 95%
    interval (Student's t), and a verdict that counts the runs in which each
    sort was slower and the ties, and gives that mean, which its interval is
    about. An interval narrower than the clock's resolution (every run gave
    the same difference, say) gives no verdict: it shows no spread, not
    certainty."""
    runs = len(first)
    differences = [b - a for a, b in zip(first, second)]
    mean = statistics.fmean(differences)
    interval = stats.ttest_rel(second, first).confidence_interval(0.95)
    low, high = interval.low, interval.high
    if math.isnan(low):  # the same difference in every run leaves t undefined
        low = high = differences[0]
    names = SORTS[program]
    lines = [f"{program}, {runs} runs on {cpu_name()}:"]
    lines += [f"  {name}: median {statistics.median(times):.0f} ms, mean "
              f"{statistics.fmean(times):.0f} ms ({min(times)} to {max(times)})"
              for name, times in zip(names, (first, second))]
    span = f"{low:.0f} to {high:.0f}"
    lines.append(f"  difference ({LINE_4[program]}), {names[1]} minus {names[0]}: mean "
                 f"{mean:.0f} ms (95% CI {span}), median {statistics.median(differences):.0f} ms")
    slower = sum(d > 0 for d in differences)
    faster = sum(d < 0 for d in differences)
    ties = runs - slower - faster
    tied = f", tied in {ties}" if ties else ""
    if high - low < RESOLUTION_MS:
        typical = statistics.median(differences)
        verdict = (f"{NO_SPREAD}: the difference was {typical:.0f} ms in every run but "
                   f"{runs - differences.count(typical)}, and the clock counts whole ms")
    elif low > 0:
        verdict = (f"the {names[1]} was slower in {slower} of {runs} runs{tied}, by "
                   f"{mean:.0f} ms on average (95% CI {span})")
    elif high < 0:
        verdict = (f"the {names[0]} was slower in {faster} of {runs} runs{tied}, by "
                   f"{-mean:.0f} ms on average (95% CI {-high:.0f} to {-low:.0f})")
    else:
        verdict = f"no difference shown: the interval of the mean, {span} ms, includes 0"
    lines.append(f"  verdict: {verdict}")
    return lines, {"mean": mean, "median": statistics.median(differences), "low": low,
                   "high": high, "positive": slower, "negative": faster, "ties": ties}
