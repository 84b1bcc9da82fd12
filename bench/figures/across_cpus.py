"""The comparison across CPUs: every machine's file side by side, in a table
of each machine's answers and ratios, and in plots drawn with gnuplot."""

import pathlib
import statistics
import tempfile

from common import gnuplot
from record import SHORT_BUBBLE
from results import ROOT, staleness
from text import cache, interval, table

MACHINE_PLOTS = {"ratios": ROOT / "docs" / "machines_ratios.svg",
                 "exchanges": ROOT / "docs" / "machines_exchanges.svg"}

# The stale mark of a machine measured on other work than today's.
STALE_MARK = " †"


def cases_of(data):
    """Every sortbench case a machine's file holds, from either record."""
    return {**data.get("short_run", {}).get("cases", {}),
            **data.get("full_run", {}).get("cases", {})}


def exchange_time(data, sort, size):
    """A bubble sort's median ns per exchange at `size`, on corvel's data at
    100 000 and on random input otherwise; None where not measured."""
    shape = "CorvelData" if size == 100000 else "Random"
    case = cases_of(data).get(f"{sort}/{shape}/{size}")
    return case["counters"].get("ns_per_exchange") if case else None


def program_ratio(program):
    """The ratio of a program's second time to its first, with its 95% interval."""
    def ratio(data):
        found = data["programs"]["programs"][program].get("ratio")
        return found and (found["ratio"], found["low"], found["high"])
    return ratio


def case_ratio(sort, other, shape, size):
    """The ratio of two sortbench medians, and the range their fastest and
    slowest repetitions allow."""
    def ratio(data):
        cases = cases_of(data)
        a, b = cases.get(f"{sort}/{shape}/{size}"), cases.get(f"{other}/{shape}/{size}")
        if not (a and b):
            return None
        return a["ms"][0] / b["ms"][0], a["ms"][1] / b["ms"][2], a["ms"][2] / b["ms"][1]
    return ratio


# What the comparison across machines shows of each: the programs' own
# answers, the quicksorts against the library's best, and what the bubble
# sorts' branch costs.
RATIOS = [("corvel: list / array", program_ratio("corvel")),
          ("dunmark: recursive / stack", program_ratio("dunmark")),
          ("stack quicksort / std::sort, 10^7", case_ratio("StackQuick", "StdSort",
                                                            "DunmarkData", 10000000)),
          ("stack quicksort / pdqsort_branchless, 10^7",
           case_ratio("StackQuick", "PdqSortBranchless", "DunmarkData", 10000000)),
          ("array bubble sort / its branch-free twin, 10^5",
           case_ratio("ArrayBubble", "ArrayBubbleBranchless", "CorvelData", 100000)),
          ("list bubble sort / its branch-free twin, 10^5",
           case_ratio("ListBubble", "ListBubbleBranchless", "CorvelData", 100000))]


def ordered(machines):
    """(name, data) of every machine, in the order of their CPUs' names,
    families and models."""
    def order(item):
        context = item[1]["context"]
        return (context["cpu"], *(int(context[key]) if str(context[key]).isdigit() else -1
                                   for key in ("family", "model")))
    return sorted(machines.items(), key=order)


def label(data, baseline):
    """'AMD EPYC (family 25, model 17)', marked where its work is not the baseline's."""
    c = data["context"]
    mark = STALE_MARK if staleness(data, baseline) else ""
    return f"{c['cpu']} (family {c['family']}, model {c['model']}){mark}"


def stale_note(machines, baseline):
    stale_ones = [name for name, data in machines.items() if staleness(data, baseline)]
    return (f"\n\n{STALE_MARK.strip()} Measured at its commit, before the sorts' counted work "
            "changed: its times are of other work than today's.") if stale_ones else ""


def machines_list(machines, baseline):
    """'AMD EPYC (family 25, model 17)' and each other CPU that has a file."""
    labels = [label(data, baseline) for _, data in ordered(machines)]
    return ", ".join(labels[:-1]) + (" and " if len(labels) > 1 else "") + labels[-1]


def machines_table(machines, baseline):
    """A row per machine: its CPU, caches and build, then each program's
    two medians, corvel's ratio with its interval and dunmark's verdict."""
    rows = []
    for _, data in ordered(machines):
        c = data["context"]
        p = data["programs"]["programs"]
        corvel, dunmark = p["corvel"], p["dunmark"]
        rows.append([label(data, baseline),
                     f"{cache(c, 'L1d')}, {cache(c, 'L2')}",
                     f"{c['compiler']}, {c['date']}, `{c['commit']}`",
                     f"{statistics.median(corvel['first']):.0f}, "
                     f"{statistics.median(corvel['second']):.0f} ms",
                     interval(corvel.get("ratio")),
                     f"{statistics.median(dunmark['first']):.0f}, "
                     f"{statistics.median(dunmark['second']):.0f} ms",
                     short_verdict(dunmark)])
    return table(["CPU", "L1d, L2 per core", "compiler, date, commit", "corvel: array, list",
                  "list / array (95% CI)", "dunmark: stack, recursive", "dunmark"],
                 rows) + stale_note(machines, baseline)


def machines_ratios_table(machines, baseline):
    """A row per machine, a column per ratio of RATIOS, each with its
    interval (programs) or range (sortbench); '–' where it was not measured."""
    rows = [[label(data, baseline)] + [interval(ratio(data)) for _, ratio in RATIOS]
            for _, data in ordered(machines)]
    return table(["CPU", *(name for name, _ in RATIOS)], rows) + stale_note(machines, baseline)


def short_verdict(program):
    """What a program's difference shows, in a few words."""
    first, second = program["sorts"]
    d = program["difference"]
    if d["high"] - d["low"] < 1:
        return "no spread measured"
    if d["low"] > 0:
        return f"{second} slower by {d['median']:.0f} ms"
    if d["high"] < 0:
        return f"{first} slower by {-d['median']:.0f} ms"
    return "no difference shown"


def machine_plots(machines, targets=MACHINE_PLOTS):
    """Draws the ratios of RATIOS, a panel each with a point per machine and
    its interval, and the bubble sorts' time per exchange against size, a
    line per machine. Needs gnuplot."""
    machines = ordered(machines)
    names = [name for name, _ in machines]
    tics = ", ".join(f'"{name}" {i}' for i, name in enumerate(names, 1))
    with tempfile.TemporaryDirectory() as scratch:
        panels = []
        for number_, (title, ratio) in enumerate(RATIOS):
            points = [(i, *found) for i, (_, data) in enumerate(machines, 1)
                      if (found := ratio(data))]
            dat = pathlib.Path(scratch) / f"ratio{number_}.dat"
            dat.write_text("".join(f"{i} {r} {low} {high}\n" for i, r, low, high in points))
            # An underscore would be a subscript in gnuplot's enhanced text.
            escaped = title.replace("_", "\\\\_")
            panels += [f'set title "{escaped}"',
                       f"plot '{dat}' using 1:2:3:4 with yerrorbars pt 7 lc rgb '#1f77b4' "
                       "notitle" if points else "set multiplot next"]
        gnuplot.run([f"set terminal svg size 1200,{300 * ((len(RATIOS) + 2) // 3) + 60} dynamic",
                 f"set output '{targets['ratios']}'",
                 f"set multiplot layout {(len(RATIOS) + 2) // 3},3 title \"Each ratio on each "
                 "CPU, with its 95% interval (programs) or range (sortbench)\"",
                 f"set xrange [0.5:{len(names) + 0.5}]", f"set xtics ({tics}) rotate by -20",
                 "set grid ytics", "set yrange [0:*]", *panels, "unset multiplot"])
        sorts = SHORT_BUBBLE
        lines = ["set terminal svg size 1200,800 dynamic",
                 f"set output '{targets['exchanges']}'",
                 "set multiplot layout 2,2 title \"Bubble sorts: median ns per exchange against "
                 "size, random input and corvel's data, a line per machine\"",
                 "set logscale x", "set format x '10^{%L}'", "set grid",
                 "set xlabel 'elements'", "set ylabel 'ns per exchange'", "set key bottom left",
                 "set yrange [0:*]"]
        for sort in sorts:
            plots = []
            for i, (name, data) in enumerate(machines):
                sizes = sorted({int(key.split("/")[2]) for key in cases_of(data)
                                if key.startswith(f"{sort}/Random/")} | {100000})
                points = [(size, ns) for size in sizes if (ns := exchange_time(data, sort, size))]
                if points:
                    dat = pathlib.Path(scratch) / f"{sort}-{name}.dat"
                    dat.write_text("".join(f"{size} {ns}\n" for size, ns in points))
                    colour = gnuplot.colour(i)
                    plots.append(f"'{dat}' using 1:2 with linespoints pt 7 lc rgb '{colour}' "
                                 f"title '{name}'")
            lines += [f'set title "{sort}"',
                      "plot " + ", ".join(plots) if plots else "set multiplot next"]
        gnuplot.run(lines + ["unset multiplot"])
