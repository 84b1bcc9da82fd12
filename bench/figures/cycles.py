"""Cycles, not nanoseconds: each CPU's clock, load latencies and cost of a
misprediction as its record measured them (sortbench --machine), every
sort's step turned into cycles of the clock read in the same record, and
the bound that a chain of dependences sets on a step, where there is one.

A file recorded before the machine was measured has none of these: its
cells read '–'.

Which sorts, cases and bounds: sortbench's table, in each file's context,
says what the comparison across CPUs shows of each sort (across_cpus), the
unit its comparisons are counted in (comparison_unit) and what each
comparison must wait for on the sort's longest chain of dependences
(chain: dependent loads and single-cycle operations).
"""

import pathlib
import statistics
import tempfile

from common import gnuplot
from text import number, table

# The load levels sortbench --machine measures, in order.
LEVELS = ("L1d", "L2", "L3", "Memory")
# A dependent single-cycle operation, on every current x86-64 and arm64 core:
# what the clock itself is measured by.
OPERATION_CYCLES = 1


def clock(data):
    """The clock in GHz that the record's times are converted with: the mean
    of its readings before and after the timed cases; None without them."""
    readings = [data[key][0] for key in ("clock_before", "clock_after") if key in data]
    return statistics.fmean(readings) if readings else None


def clock_text(data):
    """'3.61 GHz', or '3.59–3.65 GHz' where the two readings differ."""
    readings = sorted(f"{data[key][0]:.2f}" for key in ("clock_before", "clock_after")
                      if key in data)
    if not readings:
        return "–"
    return f"{readings[0]} GHz" if readings[0] == readings[-1] else \
        f"{readings[0]}–{readings[-1]} GHz"


def machine_figure(data, case, counter):
    """A median of sortbench --machine, or None where it was not measured."""
    found = data.get("machine", {}).get(case, {}).get(counter)
    return found[0] if found else None


def latency(data, level):
    """Cycles a load takes from the buffer that fits `level` (L1d, L2, L3, Memory)."""
    return machine_figure(data, f"Load/{level}", "cycles_per_load")


def step_cycles(data, cases, sort, case):
    """Cycles per comparison of `sort` on `case` ('Random/1024'), the unit its
    comparisons are counted in being sortbench's; None where not measured."""
    found = cases.get(f"{sort['name']}/{case}")
    unit = sort.get("comparison_unit")
    ns = found and unit and found["counters"].get(f"ns_per_{unit[:-1]}")
    ghz = clock(data)
    return ns * ghz if ns and ghz else None


def bound(data, sort):
    """The fewest cycles a comparison of `sort` can take on this machine, as
    its chain of dependences sets them: each dependent load at least an L1d
    hit, each dependent operation a cycle; None where it has no such chain
    or the record measured no clock to count its cycles by."""
    chain = sort.get("chain") or {}
    loads, operations = chain.get("loads", 0), chain.get("operations", 0)
    if not (loads or operations) or clock(data) is None:
        return None
    l1 = latency(data, "L1d")
    if loads and l1 is None:
        return None
    return loads * (l1 or 0) + operations * OPERATION_CYCLES


def bound_text(sort):
    """'1 dependent load', '2 dependent operations', or ''."""
    chain = sort.get("chain") or {}
    parts = [f"{count} dependent {word}{'s' if count > 1 else ''}"
             for word, count in (("load", chain.get("loads", 0)),
                                 ("operation", chain.get("operations", 0))) if count]
    return " and ".join(parts)


def cycles(value, digits=1):
    return "–" if value is None else f"{value:.{digits}f}"


def machine_table(machines, label):
    """A row per machine: its clock before and after the timed cases, a
    load's latency from each level, and a misprediction's cost, in cycles."""
    rows = [[label(data), clock_text(data)]
            + [cycles(latency(data, level)) for level in LEVELS]
            + [cycles(machine_figure(data, "Mispredict", "cycles_per_mispredict"))]
            for _, data in machines]
    return table(["CPU", "clock", *(f"load from {level}" for level in LEVELS),
                  "a misprediction"], rows)


def sizes(sort):
    """The cases a sort is compared on across CPUs: random sizes, then its data."""
    return [f"Random/{size}" for size in sort["across_cpus"]["random"]] + [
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
                ratio = f" ({found / least:.2f}×)" if found and least else ""
                cells.append("" if case not in sizes(sort) else cycles(found) + ratio)
            rows.append([sort["name"], label(data),
                         f"{cycles(least)} ({bound_text(sort)})" if least else "–", *cells])
    header = [f"{shape} {number(int(size))}" for shape, size in
              (case.split("/") for case in columns)]
    return table(["sort", "CPU", "bound per comparison", *header], rows)


def draw(machines, sorts, cases_of, target):
    """Cycles per comparison against size, a panel per sort, a line per
    machine, and each machine's load latencies from its L1d and L2, the
    levels the sizes shown lie in, dashed in its colour."""
    panels = max(1, (len(sorts) + 1) // 2)
    lines = [f"set terminal svg size 1200,{400 * panels} dynamic", f"set output '{target}'",
             f"set multiplot layout {panels},2 title \"Cycles per comparison against size, "
             "random input and the program's data; dashed: each CPU's load latency from "
             "its L1d and L2\"",
             "set logscale xy", "set format x '10^{%L}'", "set grid", "set xlabel 'elements'",
             "set ylabel 'cycles per comparison'", "set key bottom right"]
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
                dat.write_text("".join(f"{size} {value}\n" for size, value in points))
                colour = gnuplot.colour(i)
                plots.append(f"'{dat}' using 1:2 with linespoints pt 7 lc rgb '{colour}' "
                             f"title '{name}'")
                plots += [f"{cycles_per_load} with lines dt 2 lc rgb '{colour}' notitle"
                          for level in LEVELS[:2] if (cycles_per_load := latency(data, level))]
            escaped = sort["name"].replace("_", "\\\\_")
            lines += [f'set title "{escaped}"',
                      "plot " + ", ".join(plots) if plots else "set multiplot next"]
        if not sorts:
            lines.append("set multiplot next")
        gnuplot.run(lines + ["unset multiplot"])
