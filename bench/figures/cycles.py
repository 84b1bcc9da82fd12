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
does not show.

A file recorded before the machine was measured has none of these: its
cells read '–'.

Which sorts, cases and bounds: sortbench's table, in each file's context,
says what the comparison across CPUs shows of each sort (across_cpus), the
unit its comparisons are counted in (comparison_unit) and what each
comparison must wait for on the sort's longest chain of dependences
(chain: dependent loads and single-cycle operations).
"""

import json
import math
import pathlib
import statistics
import tempfile

from common import gnuplot
from confidence import Sample
from samples import case_sample, cases_of
from text import cache_bytes, number, size, table

# The caches that name the curve's plateaus, smallest first.
LEVELS = ("L1d", "L2", "L3")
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


def readings(data):
    """The medians of every reading of the clock the record made, in GHz,
    lowest first."""
    found = [data[key][0] for key in ("clock_before", "clock_after") if data.get(key)]
    probe = machine_figure(data, "Clock", "ghz")
    return sorted(found + ([probe] if probe else []))


def measured_clock(data):
    """The median of the record's readings of the clock, or None."""
    found = readings(data)
    return statistics.median(found) if found else None


def spread(data):
    """How far apart the record's readings of the clock lie, as a share of
    the lowest."""
    found = readings(data)
    return (found[-1] - found[0]) / found[0] if found else 0.0


def clock(data):
    """The clock that every figure in cycles of the record is converted
    with; None where it read none, or where its cycles cannot be true."""
    return None if doubts(data) else measured_clock(data)


def clock_text(data):
    """'3.48 GHz', or '3.48 GHz (3.44–3.53)' where the readings differ."""
    found = readings(data)
    if not found:
        return "–"
    median = f"{statistics.median(found):.2f} GHz"
    low, high = f"{found[0]:.2f}", f"{found[-1]:.2f}"
    return median if low == high else f"{median} ({low}–{high})"


def machine_figure(data, case, counter):
    """A median of machine_probe, or None where it was not measured."""
    found = (data.get("machine") or {}).get(case, {}).get(counter)
    return found[0] if found else None


def curve(data):
    """(bytes, ns per load) of each chase the record timed, smallest first,
    leaving out a buffer past the TLB's reach on 4 KiB pages: its page walks
    hide the cache it is in."""
    cases = (data.get("machine") or {}).items()
    return sorted((case["bytes"][0], case["ns_per_load"][0]) for name, case in cases
                  if name.startswith("Load/") and "ns_per_load" in case
                  and (case["bytes"][0] <= TLB_REACH_4K
                       or case.get("huge_pages", [0])[0] >= HUGE_PAGES))


def largest_buffer(data):
    """(bytes, ns per load, pages) of the largest buffer chased, whatever its
    pages: 'huge pages' or '4 KiB pages', since the walks of the second add
    to every load."""
    cases = (data.get("machine") or {}).values()
    found = [(case["bytes"][0], case["ns_per_load"][0],
              "huge pages" if case.get("huge_pages", [0])[0] >= HUGE_PAGES else "4 KiB pages")
             for case in cases if "bytes" in case]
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


def levels(data):
    """{'L1d': (first bytes, last bytes, ns), ...}: each plateau of the
    curve named after the smallest cache the kernel reports that its first
    size fits in, among the caches larger than the one named before it: a
    plateau often runs a little past its cache before the climb. A cache
    that names no plateau does not show; a plateau past every cache names
    none."""
    reported = sorted((found, name) for name in LEVELS
                      if (found := cache_bytes(data["context"], name)))
    named = {}
    for first, last, ns in plateaus(curve(data)):
        holding = [name for bytes_, name in reported if first <= bytes_]
        if holding:
            named[holding[0]] = (first, last, ns)
            reported = reported[[name for _, name in reported].index(holding[0]) + 1:]
    return named


def first_plateau_ns(data):
    """The curve's first plateau in ns: the L1d, which bounds a dependent load."""
    found = plateaus(curve(data))
    return found[0][2] if found else None


def first_plateau_range(data):
    """(fastest, slowest) ns of a load on the curve's first plateau, over
    every repetition of every size on it: the noise of the bound it sets."""
    found = plateaus(curve(data))
    if not found:
        return None
    first, last, _ = found[0]
    loads = [case["ns_per_load"] for case in (data.get("machine") or {}).values()
             if "ns_per_load" in case and first <= case["bytes"][0] <= last]
    return min(load[1] for load in loads), max(load[2] for load in loads)


def plateau_sample(data):
    """The Sample of a load's ns on the curve's first plateau: one median per
    size on it, or the one size's median and extremes where it holds one."""
    found = plateaus(curve(data))
    if not found:
        return None
    first, last, _ = found[0]
    loads = [case["ns_per_load"] for case in (data.get("machine") or {}).values()
             if "ns_per_load" in case and first <= case["bytes"][0] <= last]
    return Sample.of([load[0] for load in loads]) if len(loads) > 1 else Sample(*loads[0], 1)


def step_sample(data, sort, case):
    """The Sample of ns per comparison of `sort` on `case`, one per repetition."""
    timed = case_sample(data, f"{sort['name']}/{case}")
    ns = _step_ns(cases_of(data), sort, case)
    return timed and ns and timed.scaled(ns[0] / timed.median)


def latency(data, level):
    """Cycles a load takes from `level` (L1d, L2, L3), or None where the level
    does not show or the record has no credible clock."""
    found = levels(data).get(level)
    ghz = clock(data)
    return found[2] * ghz if found and ghz else None


def sorts_of(data):
    """The sorts of the file's own sortbench runs that have a comparison unit
    and are compared across CPUs."""
    found = {}
    for run in ("short_run", "full_run"):
        for sort in json.loads(data.get(run, {}).get("context", {}).get("sorts", "[]")):
            if sort.get("comparison_unit") and "across_cpus" in sort:
                found[sort["name"]] = sort
    return list(found.values())


def _step_ns(cases, sort, case):
    """(median, fastest, slowest) ns of one of a sort's comparisons on
    `case`: its median per comparison, scaled by its fastest and slowest
    repetitions' times; None where not measured."""
    found = cases.get(f"{sort['name']}/{case}")
    unit = sort.get("comparison_unit")
    ns = found and unit and found["counters"].get(f"ns_per_{unit[:-1]}")
    if not ns:
        return None
    median, fastest, slowest = found["ms"]
    return ns, ns * fastest / median, ns * slowest / median


def _step(cases, sort, case, ghz):
    found = _step_ns(cases, sort, case)
    return found[0] * ghz if found and ghz else None


def _bound(data, sort, ghz, l1=None):
    chain = sort.get("chain") or {}
    loads, operations = chain.get("loads", 0), chain.get("operations", 0)
    l1 = l1 or first_plateau_ns(data)
    if not (loads or operations) or ghz is None or (loads and l1 is None):
        return None
    return loads * (l1 or 0) * ghz + operations * OPERATION_CYCLES


def _over_bound(data, cases, sort, case, ghz_range):
    """(median, least, most) times its bound that a comparison of `sort` on
    `case` takes, the least its fastest repetition at the lowest clock over
    the bound at its slowest load, the most the reverse; None where either
    is missing. A bound of loads alone is clock-free: step and load are
    both ns."""
    step, l1 = _step_ns(cases, sort, case), first_plateau_range(data)
    median = _bound(data, sort, statistics.median(ghz_range))
    if not (step and median):
        return None
    low, high = min(ghz_range), max(ghz_range)
    least = step[1] * low / _bound(data, sort, low, l1 and l1[1])
    most = step[2] * high / _bound(data, sort, high, l1 and l1[0])
    return step[0] * statistics.median(ghz_range) / median, least, most


def doubts(data):
    """Why the record's figures in cycles cannot be true, a phrase each: its
    two chains disagree, its clock is not the kernel's, its L1d is no L1d,
    or a step is faster than its bound; [] where none."""
    ghz = measured_clock(data)
    if ghz is None:
        return []
    found = []
    by_multiply = machine_figure(data, "Clock", "ghz_by_multiply")
    by_addition = machine_figure(data, "Clock", "ghz")
    if by_multiply and by_addition:
        apart = abs(by_multiply - by_addition) / min(by_multiply, by_addition)
        if apart > CHAINS_AGREE:
            cycles_each = machine_figure(data, "Clock", "multiply_cycles")
            found.append(f"the clock by additions, {by_addition:.2f} GHz, and by "
                         f"multiplications of {cycles_each:.0f} cycles each, {by_multiply:.2f} "
                         f"GHz, lie {apart:.0%} apart")
    kernel = data["context"].get("kernel_ghz")
    if kernel and not KERNEL_FACTORS[0] * kernel <= ghz <= KERNEL_FACTORS[1] * kernel:
        found.append(f"clock {ghz:.1f} GHz, {'over twice' if ghz > kernel else 'under half'} "
                     f"the {kernel:.1f} GHz the kernel reports")
    l1 = first_plateau_ns(data)
    if l1 and not L1D_CYCLES[0] <= l1 * ghz <= L1D_CYCLES[1]:
        found.append(f"a load from the L1d at {l1 * ghz:.1f} cycles, outside "
                     f"{L1D_CYCLES[0]} to {L1D_CYCLES[1]}")
    cases = cases_of(data)
    under = [f"{sort['name']} on {case}" for sort in sorts_of(data) for case in sizes(sort)
             if (ratio := _over_bound(data, cases, sort, case, readings(data)))
             and ratio[2] < 1]
    if under:
        found.append(f"a comparison faster than its bound by more than the noise of both "
                     f"({', '.join(under)})")
    return found


def unchecked(data):
    """The rules of `doubts` that the record holds too little to run, a phrase each."""
    if measured_clock(data) is None:
        return []
    missing = [rule for rule, present in [
        ("the clock by multiplications, against the one by additions",
         machine_figure(data, "Clock", "ghz_by_multiply")),
        ("the frequency the kernel reports", data["context"].get("kernel_ghz"))] if not present]
    return [f"its cycles were not checked against {' nor '.join(missing)}, which its record "
            "holds none of"] if missing else []


def uncertain(data, in_cycles=True):
    """Why the record's figures are less sure than their ranges say, a
    phrase each: readings of the clock far apart, other work on the machine
    during a step, or, where cycles are shown, a rule on them that could not
    run; [] where none."""
    found = []
    if len(readings(data)) > 1 and spread(data) > CLOCK_SPREAD:
        low, high = readings(data)[0], readings(data)[-1]
        found.append(f"the clock read {low:.2f} to {high:.2f} GHz, {spread(data):.1%} apart")
    found += [f"{step}: {said}" for step, said in (data.get("shared") or {}).items()]
    return found + (unchecked(data) if in_cycles else [])


def step_cycles(data, cases, sort, case):
    """Cycles per comparison of `sort` on `case` ('Random/1024'), the unit its
    comparisons are counted in being sortbench's; None where not measured
    or not credible."""
    return _step(cases, sort, case, clock(data))


def bound(data, sort):
    """The fewest cycles a comparison of `sort` can take on this machine, as
    its chain of dependences sets them: each dependent load at least the
    curve's first plateau, each dependent operation a cycle; None where it
    has no such chain or the record has no credible clock."""
    return _bound(data, sort, clock(data))


def step_range(data, cases, sort, case):
    """(median, least, most) cycles per comparison of `sort` on `case`: the
    median at the record's clock, the fastest repetition at the lowest
    reading and the slowest at the highest; None where not credible."""
    found = _step_ns(cases, sort, case)
    if not (found and clock(data)):
        return None
    return found[0] * clock(data), found[1] * readings(data)[0], found[2] * readings(data)[-1]


def over_bound(data, cases, sort, case):
    """(median, least, most) times its bound that a comparison takes, within
    the noise of the step, the load and the clock; None where not credible."""
    return _over_bound(data, cases, sort, case, readings(data)) if clock(data) else None


def at_bound(ratio):
    """Whether a comparison's ratio to its bound lies within the noise of 1."""
    return ratio[1] <= 1 <= ratio[2]


def bound_text(sort):
    """'1 dependent load', '2 dependent operations', or ''."""
    chain = sort.get("chain") or {}
    parts = [f"{count} dependent {word}{'s' if count > 1 else ''}"
             for word, count in (("load", chain.get("loads", 0)),
                                 ("operation", chain.get("operations", 0))) if count]
    return " and ".join(parts)


def cycles(value, digits=1):
    return "–" if value is None else f"{value:.{digits}f}"


def level_text(data, level):
    """A level's cycles, 'no step' where the curve runs past it and shows
    none, '–' where the kernel reports no such cache, the curve stops short
    of it or nothing credible was measured."""
    size = cache_bytes(data["context"], level)
    if clock(data) is None or not curve(data) or not size:
        return "–"
    if found := latency(data, level):
        return cycles(found)
    return "no step" if curve(data)[-1][0] > size else "–"


def machine_table(machines, label):
    """A row per machine: its clock, a load's latency from each level the
    curve shows and from its largest buffer, and a misprediction's cost, in
    cycles of that clock."""
    rows = []
    for _, data in machines:
        ghz = clock(data)
        largest = largest_buffer(data)
        mispredict = machine_figure(data, "Mispredict", "ns_per_mispredict")
        rows.append([label(data), clock_text(data), *(level_text(data, level) for level in LEVELS),
                     f"{cycles(largest[1] * ghz)} ({size(int(largest[0]))}, {largest[2]})"
                     if largest and ghz else "–",
                     cycles(mispredict * ghz) if mispredict and ghz else "–"])
    return table(["CPU", "clock", *(f"load from {level}" for level in LEVELS),
                  "load from the largest buffer", "a misprediction"], rows)


def sizes(sort):
    """The cases a sort is compared on across CPUs: random sizes, then its data."""
    return [f"Random/{count}" for count in sort["across_cpus"]["random"]] + [
        sort["across_cpus"]["data"]]


def steps_table(machines, sorts, label, cases_of):
    """A row per sort and machine whose record read its clock: cycles per
    comparison at each size the sort is compared on, each beside its ratio
    to the sort's bound where a chain of dependences sets one."""
    columns = []
    for sort in sorts:
        columns += [case for case in sizes(sort) if case not in columns]
    rows = []
    for sort in sorts:
        for _, data in [(name, data) for name, data in machines if clock(data)]:
            least = bound(data, sort)
            cells = []
            for case in columns:
                found = step_cycles(data, cases_of(data), sort, case) \
                    if case in sizes(sort) else None
                ratio = over_bound(data, cases_of(data), sort, case) if found and least else None
                said = ratio and (f" ({ratio[0]:.2f}×, at its bound)" if at_bound(ratio)
                                  else f" ({ratio[0]:.2f}×)")
                cells.append("" if case not in sizes(sort) else cycles(found) + (said or ""))
            rows.append([sort["name"], label(data),
                         f"{cycles(least)} ({bound_text(sort)})" if least else "–", *cells])
    header = [f"{shape} {number(int(count))}" for shape, count in
              (case.split("/") for case in columns)]
    return table(["sort", "CPU", "bound per comparison", *header], rows)


def why_left_out(data, of_curves=False):
    """Why a machine has no line in a plot of cycles (of latency curves
    where `of_curves`), or None where it has one."""
    if doubts(data):
        return "its cycles cannot be true"
    if measured_clock(data) is None:
        return "its record read no clock"
    if of_curves and not curve(data):
        return "its record holds no latency curve"
    return None


def draw(machines, sorts, cases_of, target, label):
    """Cycles per comparison against size, a panel per sort, a line per
    machine, and each machine's load latencies from its L1d and L2, the
    levels the sizes shown lie in, dashed in its colour."""
    panels = max(1, (len(sorts) + 1) // 2)
    title = ("Cycles per comparison against size, random input and the program's data; "
             "dashed: each CPU's load latency from its L1d and L2")
    lines = [f"set terminal svg size 1200,{450 * panels} dynamic", f"set output '{target}'",
             f'set multiplot layout {panels},2 title "{title}"',
             "set logscale xy", "set format x '10^{%L}'", "set grid", "set xlabel 'elements'",
             "set ylabel 'cycles per comparison'", "set key below"]
    with tempfile.TemporaryDirectory() as scratch:
        for sort in sorts:
            plots = []
            for i, (name, data) in enumerate(machines):
                cases = cases_of(data)
                points = sorted((int(case.split("/")[1]), value) for case in
                                {key.split("/", 1)[1] for key in cases
                                 if key.startswith(f"{sort['name']}/Random/")} | {
                                     sort["across_cpus"]["data"]}
                                if (value := step_cycles(data, cases, sort, case)))
                if not points:
                    continue
                dat = pathlib.Path(scratch) / f"{sort['name']}-{name}.dat"
                dat.write_text("".join(f"{count} {value}\n" for count, value in points))
                colour = gnuplot.colour(i)
                plots.append(f"'{dat}' using 1:2 with linespoints pt 7 lc rgb '{colour}' "
                             f"title '{label(data)}'")
                plots += [f"{cycles_per_load} with lines dt 2 lc rgb '{colour}' "
                          f"title '{label(data)}: a load from its {level}'"
                          for level in LEVELS[:2] if (cycles_per_load := latency(data, level))]
            escaped = sort["name"].replace("_", "\\\\_")
            lines += [f'set title "{escaped}"',
                      "plot " + ", ".join(plots) if plots else "set multiplot next"]
        if not sorts:
            lines.append("set multiplot next")
        gnuplot.run(lines + ["unset multiplot"])


def draw_latency(machines, label, target):
    """Each machine's latency curve: cycles per load against the buffer's
    bytes, a line per machine with a credible clock, and the caches its
    kernel reports as dashed lines in its colour."""
    shown = [(name, data) for name, data in machines if not why_left_out(data, of_curves=True)]
    title = "Cycles per load against the buffer's size; dashed: the caches the kernel reports"
    lines = ["set terminal svg size 1000,560 dynamic", f"set output '{target}'",
             f'set title "{title}"', "set logscale xy 2", "set grid", "set key below",
             "set xlabel \"buffer (bytes)\"", "set ylabel 'cycles per load'",
             "set format x \"%.0b %BB\""]
    reported = [found for _, data in shown for level in LEVELS
                if (found := cache_bytes(data["context"], level))]
    chased = [bytes_ for _, data in shown for bytes_, _ in curve(data)]
    if chased:
        lines.append(f"set xrange [{min(chased + reported) / 2}:{max(chased + reported) * 2}]")
    plots = []
    with tempfile.TemporaryDirectory() as scratch:
        for i, (name, data) in enumerate(shown):
            colour = gnuplot.colour(i)
            dat = pathlib.Path(scratch) / f"{name}.dat"
            ghz = clock(data)
            dat.write_text("".join(f"{bytes_:.0f} {ns * ghz}\n" for bytes_, ns in curve(data)))
            plots.append(f"'{dat}' using 1:2 with linespoints pt 7 lc rgb '{colour}' "
                         f"title '{label(data)}'")
            for level in LEVELS:
                if found := cache_bytes(data["context"], level):
                    lines.append(f"set arrow from {found}, graph 0 to {found}, graph 1 nohead "
                                 f"dt 2 lc rgb '{colour}'")
                    lines.append(f"set label '{level}' at {found}, graph 0.97 offset 0.5,0 "
                                 f"tc rgb '{colour}'")
        gnuplot.run(lines + ["plot " + ", ".join(plots) if plots else
                             "plot [1:2] 1 notitle"])
