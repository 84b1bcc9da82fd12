"""Where the time goes as a sort runs: each bubble sort and its branch-free
twin timed pass by pass (pass_profile), a tenth of the passes at a time.

The twin makes the same passes and comparisons as its sort, so a tenth of
the one is the same work as the same tenth of the other: where the sort
takes longer than its twin in a tenth, its branch costs that time there;
where it takes less, the branch pays. Each tenth is set against its twin's
by the rank test on their repetitions (confidence.py), alone, at 95%.

And where the answer turns with the size: the array sort's cycles per
comparison at each doubling on random input, the largest step between two
doublings.
"""

import dataclasses

from model import confidence, cycles
from model.figure import Figure

# A step between two doublings of the array sort's cost per comparison
# smaller than this is the drift of a working set that grows, not a turn.
TURN = 1.5


@dataclasses.dataclass(frozen=True)
class Tenths:
    """What the rank test says of a sort against its twin in each tenth of
    their passes at one size: +1 slower, -1 faster, 0 no difference shown,
    None too few repetitions; and the Interval of sort / twin in each."""
    sort: str
    size: int
    verdicts: tuple
    intervals: tuple


def pairs(fleet):
    """(sort, twin) names of corvel's sorts that have a twin."""
    return [(sort.name, twin) for sort, twin in fleet.corvel_pairs()]


def profile(machine, sort, size):
    """The machine's Profile of `sort` at `size`, on whatever data, or None."""
    return next((found for found in machine.profiles.values()
                 if found.sort == sort and found.size == size), None)


def sizes(machine, sort, twin):
    """The sizes at which both `sort` and its twin were profiled, largest first."""
    return sorted({found.size for found in machine.profiles.values() if found.sort == sort}
                  & {found.size for found in machine.profiles.values() if found.sort == twin},
                  reverse=True)


def in_cycles(machine, found):
    """Cycles per comparison in each tenth of a Profile: the median over the
    repetitions at the record's clock, the fastest at the lowest reading and
    the slowest at the highest; missing where the clock is not credible."""
    ghz = cycles.clock(machine)
    if not ghz:
        return [Figure.lacking(cycles.why_left_out(machine) or "–")] * len(found.tenths)
    low, high = machine.readings[0], machine.readings[-1]
    figures = []
    for t, tenth in enumerate(found.tenths):
        ns = found.tenth_ns(t).scaled(1 / tenth.comparisons) if tenth.comparisons else None
        figures.append(Figure(ns.median * ghz, ns.low * low, ns.high * high,
                              f"fastest and slowest of {ns.count} at the lowest and highest "
                              "clock reading") if ns else Figure.lacking("no comparison"))
    return figures


def against_twin(machine, sort, twin, size):
    """The Tenths of `sort` against `twin` at `size`, or None where either
    was not profiled there."""
    mine, theirs = profile(machine, sort, size), profile(machine, twin, size)
    if not (mine and theirs) or len(mine.tenths) != len(theirs.tenths):
        return None
    verdicts, intervals = [], []
    for t in range(len(mine.tenths)):
        found = confidence.ratio(theirs.tenth_ns(t), mine.tenth_ns(t))
        intervals.append(found)
        verdicts.append(None if not found.sure() else
                        1 if found.low > 1 else -1 if found.high < 1 else 0)
    return Tenths(sort, size, tuple(verdicts), tuple(intervals))


def overhead(machine, case):
    """The Interval of a sort's time watched pass by pass over its time
    unwatched, or None where the record did not measure it."""
    found = machine.overhead.get(case)
    return found and confidence.ratio(found[1], found[0])


def turn(machine, sort):
    """(smaller size, its cycles, larger size, its cycles) of the largest
    step up between two doublings of `sort`'s cycles per comparison on
    random input, where it is at least TURN; else None."""
    found = machine.sorts.get(sort)
    if not (found and cycles.clock(machine)):
        return None
    steps = sorted((int(case.split("/")[2]), step) for case in machine.cases
                   if case.startswith(f"{sort}/Random/")
                   and (step := cycles.step_cycles(machine, found, case.split("/", 1)[1])))
    jumps = [(b / a, small, a, large, b) for (small, a), (large, b) in zip(steps, steps[1:])
             if large == 2 * small]
    best = max(jumps, default=None)
    return best[1:] if best and best[0] >= TURN else None
