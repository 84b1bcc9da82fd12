"""Cycles, not nanoseconds: each CPU's clock, load latency curve and cost of
a misprediction as its record measured them (machine_probe), every sort's
step turned into cycles, and the bound that a chain of dependences sets on
a step, where there is one.

One clock for every cycle of a record: the median of all its readings
(before the timed cases, the probe's own, after), so that no ratio of a
step to a latency holds two clocks. The file keeps ns and the readings;
cycles are made here. A record whose figures in cycles cannot be true
(`doubts`) shows none, only its times and why.

The levels are read from the latency curve: each plateau is named after
the cache the kernel reports at its sizes, and a cache that names none
does not show. A file recorded before the machine was measured has none
of these.

Which sorts, cases and bounds: sortbench's table, in each file's context,
says what the comparison across CPUs shows of each sort (across_cpus), the
unit its comparisons are counted in (comparison_unit) and what each
comparison must wait for on the sort's longest chain of dependences
(chain: dependent loads and single-cycle operations).
"""

import math
import statistics

from model.confidence import Sample
from model.figure import Figure
from model.machine import LEVELS

# A dependent single-cycle operation, on every current x86-64 and arm64 core:
# what the clock itself is measured by.
OPERATION_CYCLES = 1
# The clocks by additions and by multiplications further apart than this:
# one chain was not the latency it was taken for.
CHAINS_AGREE = 0.05
# The clock against the frequency the kernel reports: outside these
# factors it is not the core's.
KERNEL_FACTORS = (0.5, 2)
# A load from the L1d takes 3 to 6 cycles on current cores: outside this,
# the clock or the chase is wrong.
L1D_CYCLES = (2.5, 8)
# Readings of the clock further apart than this leave every figure in
# cycles uncertain: the row is marked.
CLOCK_SPREAD = 0.05
# On a plateau, each size's latency is within PLATEAU_STEP of the one
# before and within PLATEAU_RISE of the plateau's first: a cache level
# has a flat stretch, the climb to the next one does not.
PLATEAU_STEP = 1.15
PLATEAU_RISE = 1.5
# What the second-level TLB of current x86-64 cores covers with 4 KiB pages
# (2048 entries): a larger buffer on such pages walks page tables on its
# loads too, so its latency names no cache.
TLB_REACH_4K = 8 << 20
# The share of a buffer on huge pages above which its loads walk no page
# tables worth counting.
HUGE_PAGES = 0.9


def measured_clock(machine):
    """The median of the record's readings of the clock, or None."""
    return statistics.median(machine.readings) if machine.readings else None


def spread(machine):
    """How far apart the record's readings of the clock lie, as a share of
    the lowest."""
    found = machine.readings
    return (found[-1] - found[0]) / found[0] if found else 0.0


def clock(machine):
    """The clock that every figure in cycles of the record is converted
    with; None where it read none, or where its cycles cannot be true."""
    return None if doubts(machine) else measured_clock(machine)


def clock_figure(machine):
    """The clock in GHz: the median of the readings, the lowest and highest."""
    found = machine.readings
    if not found:
        return Figure.lacking("its record read no clock")
    return Figure(statistics.median(found), found[0], found[-1],
                  f"lowest and highest of {len(found)} readings")


def _huge(case):
    return case.get("huge_pages", (0,))[0] >= HUGE_PAGES


def curve(machine):
    """(bytes, ns per load) of each chase the record timed, smallest first,
    leaving out a buffer past the TLB's reach on 4 KiB pages: its page walks
    hide the cache it is in."""
    return sorted((case["bytes"][0], case["ns_per_load"][0])
                  for name, case in machine.probe.items()
                  if name.startswith("Load/") and "ns_per_load" in case
                  and (case["bytes"][0] <= TLB_REACH_4K or _huge(case)))


def largest_buffer(machine):
    """(bytes, ns per load, pages) of the largest buffer chased, whatever its
    pages: 'huge pages' or '4 KiB pages', since the walks of the second add
    to every load."""
    found = [(case["bytes"][0], case["ns_per_load"][0],
              "huge pages" if _huge(case) else "4 KiB pages")
             for case in machine.probe.values() if "bytes" in case]
    return max(found) if found else None


def plateaus(points):
    """(first bytes, last bytes, median ns) of each plateau of a curve: a
    run of sizes over at least a doubling whose latencies climb by no more
    than PLATEAU_STEP from one size to the next nor PLATEAU_RISE over the
    run. A lone size whose neighbours lie more than a doubling away, in a
    curve of a few sizes, is a plateau of its own; the runs between
    plateaus are the climb from one level to the next."""
    runs = []
    for bytes_, ns in points:
        if runs and ns <= runs[-1][-1][1] * PLATEAU_STEP and ns <= runs[-1][0][1] * PLATEAU_RISE:
            runs[-1].append((bytes_, ns))
        else:
            runs.append([(bytes_, ns)])
    found = []
    for i, run in enumerate(runs):
        first, last = run[0][0], run[-1][0]
        neighbours = [runs[j][k][0] for j, k in ((i - 1, -1), (i + 1, 0)) if 0 <= j < len(runs)]
        lone = len(run) == 1 and all(abs(math.log2(other / first)) > 1 for other in neighbours)
        if last >= 2 * first or lone:
            found.append((first, last, statistics.median(ns for _, ns in run)))
    return found


def levels(machine):
    """{'L1d': (first bytes, last bytes, ns), ...}: each plateau of the
    curve named after the smallest cache the kernel reports that its first
    size fits in, among the caches larger than the one named before it: a
    plateau often runs a little past its cache before the climb. A cache
    that names no plateau does not show; a plateau past every cache names
    none."""
    reported = sorted((found, name) for name in LEVELS if (found := machine.cache_bytes(name)))
    named = {}
    for first, last, ns in plateaus(curve(machine)):
        holding = [name for bytes_, name in reported if first <= bytes_]
        if holding:
            named[holding[0]] = (first, last, ns)
            reported = reported[[name for _, name in reported].index(holding[0]) + 1:]
    return named


def _first_plateau_loads(machine):
    found = plateaus(curve(machine))
    if not found:
        return []
    first, last, _ = found[0]
    return [case["ns_per_load"] for case in machine.probe.values()
            if "ns_per_load" in case and first <= case["bytes"][0] <= last]


def first_plateau_ns(machine):
    """The curve's first plateau in ns: the L1d, which bounds a dependent load."""
    found = plateaus(curve(machine))
    return found[0][2] if found else None


def first_plateau_range(machine):
    """(fastest, slowest) ns of a load on the curve's first plateau, over
    every repetition of every size on it: the noise of the bound it sets."""
    loads = _first_plateau_loads(machine)
    return (min(load[1] for load in loads), max(load[2] for load in loads)) if loads else None


def plateau_sample(machine):
    """The Sample of a load's ns on the curve's first plateau: one median per
    size on it, or the one size's median and extremes where it holds one."""
    loads = _first_plateau_loads(machine)
    if not loads:
        return None
    return Sample.of([load[0] for load in loads]) if len(loads) > 1 else Sample(*loads[0], 1)


def latency(machine, level):
    """Cycles a load takes from `level` (L1d, L2, L3), or None where the level
    does not show or the record has no credible clock."""
    found = levels(machine).get(level)
    ghz = clock(machine)
    return found[2] * ghz if found and ghz else None


def level_figure(machine, level):
    """A level's cycles, or why there are none: 'no step' where the curve
    runs past it and shows none; '–' where the kernel reports no such
    cache, the curve stops short of it or nothing credible was measured."""
    size = machine.cache_bytes(level)
    if clock(machine) is None or not curve(machine) or not size:
        return Figure.lacking("–")
    if found := latency(machine, level):
        return Figure(found)
    return Figure.lacking("no step" if curve(machine)[-1][0] > size else "–")


def misprediction(machine):
    """A misprediction's cycles at the record's clock, or None."""
    ns, ghz = machine.probe_figure("Mispredict", "ns_per_mispredict"), clock(machine)
    return ns * ghz if ns and ghz else None


def largest_buffer_cycles(machine):
    """A load's cycles from the largest buffer chased, with its size and
    pages, or None."""
    found, ghz = largest_buffer(machine), clock(machine)
    return (found[1] * ghz, found[0], found[2]) if found and ghz else None


def compared_sorts(machine):
    """The sorts of the file's own sortbench runs that have a comparison unit
    and are compared across CPUs."""
    return [sort for sort in machine.sorts.values() if sort.comparison_unit and sort.across_cpus]


def step_ns(machine, sort, case):
    """(median, fastest, slowest) ns of one of a sort's comparisons on
    `case`: its median per comparison, scaled by its fastest and slowest
    repetitions' times; None where not measured."""
    found = machine.case(f"{sort.name}/{case}")
    unit = sort.comparison_unit
    ns = found and unit and found.counters.get(f"ns_per_{unit[:-1]}")
    if not ns:
        return None
    times = found.times
    return ns, ns * times.low / times.median, ns * times.high / times.median


def step_sample(machine, sort, case):
    """The Sample of ns per comparison of `sort` on `case`, one per repetition."""
    found, ns = machine.case(f"{sort.name}/{case}"), step_ns(machine, sort, case)
    return found and ns and found.times.scaled(ns[0] / found.times.median)


def _bound(machine, sort, ghz, l1=None):
    loads, operations = sort.chain.get("loads", 0), sort.chain.get("operations", 0)
    l1 = l1 or first_plateau_ns(machine)
    if not (loads or operations) or ghz is None or (loads and l1 is None):
        return None
    return loads * (l1 or 0) * ghz + operations * OPERATION_CYCLES


def _over_bound(machine, sort, case, ghz_range):
    """(median, least, most) times its bound that a comparison of `sort` on
    `case` takes, the least its fastest repetition at the lowest clock over
    the bound at its slowest load, the most the reverse; None where either
    is missing. A bound of loads alone is clock-free: step and load are
    both ns."""
    step, l1 = step_ns(machine, sort, case), first_plateau_range(machine)
    median = _bound(machine, sort, statistics.median(ghz_range))
    if not (step and median):
        return None
    low, high = min(ghz_range), max(ghz_range)
    least = step[1] * low / _bound(machine, sort, low, l1 and l1[1])
    most = step[2] * high / _bound(machine, sort, high, l1 and l1[0])
    return step[0] * statistics.median(ghz_range) / median, least, most


def doubts(machine):
    """Why the record's figures in cycles cannot be true, a phrase each: its
    two chains disagree, its clock is not the kernel's, its L1d is no L1d,
    or a step is faster than its bound beyond the noise of both; [] where
    none."""
    ghz = measured_clock(machine)
    if ghz is None:
        return []
    found = []
    by_multiply = machine.probe_figure("Clock", "ghz_by_multiply")
    by_addition = machine.probe_figure("Clock", "ghz")
    if by_multiply and by_addition:
        apart = abs(by_multiply - by_addition) / min(by_multiply, by_addition)
        if apart > CHAINS_AGREE:
            cycles_each = machine.probe_figure("Clock", "multiply_cycles")
            found.append(f"the clock by additions, {by_addition:.2f} GHz, and by "
                         f"multiplications of {cycles_each:.0f} cycles each, {by_multiply:.2f} "
                         f"GHz, lie {apart:.0%} apart")
    kernel = machine.kernel_ghz
    if kernel and not KERNEL_FACTORS[0] * kernel <= ghz <= KERNEL_FACTORS[1] * kernel:
        found.append(f"clock {ghz:.1f} GHz, {'over twice' if ghz > kernel else 'under half'} "
                     f"the {kernel:.1f} GHz the kernel reports")
    l1 = first_plateau_ns(machine)
    if l1 and not L1D_CYCLES[0] <= l1 * ghz <= L1D_CYCLES[1]:
        found.append(f"a load from the L1d at {l1 * ghz:.1f} cycles, outside "
                     f"{L1D_CYCLES[0]} to {L1D_CYCLES[1]}")
    under = [f"{sort.name} on {case}" for sort in compared_sorts(machine) for case in sort.cases
             if (ratio := _over_bound(machine, sort, case, machine.readings)) and ratio[2] < 1]
    if under:
        found.append(f"a comparison faster than its bound by more than the noise of both "
                     f"({', '.join(under)})")
    return found


def unchecked(machine):
    """The rules of `doubts` that the record holds too little to run, a phrase each."""
    if measured_clock(machine) is None:
        return []
    missing = [rule for rule, present in [
        ("the clock by multiplications, against the one by additions",
         machine.probe_figure("Clock", "ghz_by_multiply")),
        ("the frequency the kernel reports", machine.kernel_ghz)] if not present]
    return [f"its cycles were not checked against {' nor '.join(missing)}, which its record "
            "holds none of"] if missing else []


def uncertain(machine, in_cycles=True):
    """Why the record's figures are less sure than their ranges say, a
    phrase each: readings of the clock far apart, other work on the machine
    during a step, or, where cycles are shown, a rule on them that could not
    run; [] where none."""
    found = []
    if len(machine.readings) > 1 and spread(machine) > CLOCK_SPREAD:
        low, high = machine.readings[0], machine.readings[-1]
        found.append(f"the clock read {low:.2f} to {high:.2f} GHz, {spread(machine):.1%} apart")
    found += [f"{step}: {said}" for step, said in machine.shared.items()]
    return found + (unchecked(machine) if in_cycles else [])


def step_cycles(machine, sort, case):
    """Cycles per comparison of `sort` on `case` ('Random/1024'), the unit its
    comparisons are counted in being sortbench's; None where not measured
    or not credible."""
    found, ghz = step_ns(machine, sort, case), clock(machine)
    return found[0] * ghz if found and ghz else None


def bound(machine, sort):
    """The fewest cycles a comparison of `sort` can take on this machine, as
    its chain of dependences sets them: each dependent load at least the
    curve's first plateau, each dependent operation a cycle; None where it
    has no such chain or the record has no credible clock."""
    return _bound(machine, sort, clock(machine))


def step_figure(machine, sort, case):
    """Cycles per comparison: the median at the record's clock, the fastest
    repetition at the lowest reading and the slowest at the highest."""
    found = step_ns(machine, sort, case)
    if not (found and clock(machine)):
        return Figure.lacking("–")
    low, high = machine.readings[0], machine.readings[-1]
    return Figure(found[0] * clock(machine), found[1] * low, found[2] * high,
                  f"its fastest and slowest of {machine.case(f'{sort.name}/{case}').times.count}"
                  f" at the lowest and highest of the {len(machine.readings)} clock readings")


def over_bound(machine, sort, case):
    """How many times its bound a comparison takes, within the noise of the
    step, the load and the clock; a Figure, missing where not credible."""
    found = _over_bound(machine, sort, case, machine.readings) if clock(machine) else None
    return Figure(*found) if found else Figure.lacking("–")


def at_bound(figure):
    """Whether a comparison's ratio to its bound lies within the noise of 1."""
    return figure.low <= 1 <= figure.high


def bound_text(sort):
    """'1 dependent load', '2 dependent operations', or ''."""
    parts = [f"{count} dependent {word}{'s' if count > 1 else ''}"
             for word, count in (("load", sort.chain.get("loads", 0)),
                                 ("operation", sort.chain.get("operations", 0))) if count]
    return " and ".join(parts)


def why_left_out(machine, of_curves=False):
    """Why a machine has no line in a plot of cycles (of latency curves
    where `of_curves`), or None where it has one."""
    if doubts(machine):
        return "its cycles cannot be true"
    if measured_clock(machine) is None:
        return "its record read no clock"
    if of_curves and not curve(machine):
        return "its record holds no latency curve"
    return None
