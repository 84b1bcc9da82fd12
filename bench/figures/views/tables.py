"""The comparison across CPUs as tables (text.Table: the Markdown the docs
show, and the cells the page shows): each machine's answers, its own
figures (clock, latencies, a misprediction), every sort's step in cycles
against its bound, and the ratios; each with the legend of its ranges and
bold, and a note for each machine's marks."""

import statistics

from model import confidence, cycles, passes
from model.fleet import verdict
from views.text import cache, clock, cycles as in_cycles, interval, listed, number, ratio_title
from views.text import Table, size

# What bold and a ratio's range are, beside every table that shows them.
RANK_TEST = "Mann–Whitney's two-sided rank test"
RATIOS_LEGEND = (f"A ratio's range is its 95% interval from {RANK_TEST} on the two sorts' "
                 "repetitions (the Hodges–Lehmann interval of the quotient), unless a mark "
                 "says otherwise; **bold** where that test says the two differ; –: not measured.")
MACHINES_LEGEND = ("clock: the median of the record's readings, with the lowest and highest; "
                   "list / array: corvel's second time over its first, over its runs, with its "
                   f"95% interval from {RANK_TEST}, **bold** where that test says the two "
                   "differ; dunmark: what the same test says of its two sorts; cycles: medians; "
                   "–: nothing measured, or nothing credible.")


def label(fleet, machine, in_cycles=False):
    """'AMD EPYC (family 25, model 17)', with the marks that apply to it."""
    return machine.label + "".join(mark for mark, _ in fleet.marks(machine, in_cycles))


def notes(fleet, machines, in_cycles=False, ratios=None, between="\n\n"):
    """A line for each mark of each of `machines`, with its cause."""
    lines = [line for _, line in machine_notes(fleet, machines, in_cycles, ratios)]
    return between + between.join(lines) if lines else ""


def machine_notes(fleet, machines, in_cycles=False, ratios=None):
    """(machine, its line) for each mark of each of `machines`, with its cause."""
    return [(machine, f"{mark.strip()} {machine.label}: {says}.") for machine in machines
            for mark, says in fleet.marks(machine, in_cycles, ratios)]


def machines_list(fleet):
    """'AMD EPYC (family 25, model 17)' and each other CPU that has a file,
    unmarked: the tables below it define their marks."""
    return listed(machine.label for machine in fleet)


def left_out(fleet, plot):
    """'Left out: X (why).' of the plot `plot` ('cycles' or 'latency'), or ''."""
    found = [f"{machine.label} ({why})" for machine, why in fleet.left_out(plot)]
    return f"Left out: {'; '.join(found)}." if found else ""


def machines_table(fleet):
    """A row per machine: its CPU, caches, clock and build, corvel's two
    geometric means and their ratio with its interval, its two sorts in
    cycles per comparison, dunmark's two geometric means and what their
    difference shows."""
    corvel_sorts = [sort for sort in fleet.shown() if sort.program == "corvel"]
    rows = []
    for machine in fleet:
        corvel, dunmark = machine.programs["corvel"], machine.programs["dunmark"]
        steps = [cycles.step_cycles(machine, sort, sort.data_case) for sort in corvel_sorts]
        rows.append([label(fleet, machine, in_cycles=True),
                     f"{cache(machine, 'L1d')}, {cache(machine, 'L2')}",
                     clock(cycles.clock_figure(machine)),
                     f"{machine.compiler}, {machine.date}, `{machine.commit}`",
                     f"{statistics.geometric_mean(corvel.firsts):.0f}, "
                     f"{statistics.geometric_mean(corvel.seconds):.0f} ms",
                     interval(confidence.ratio(corvel.first, corvel.second)),
                     ", ".join(map(in_cycles, steps)) if any(steps) else "–",
                     f"{statistics.geometric_mean(dunmark.firsts):.0f}, "
                     f"{statistics.geometric_mean(dunmark.seconds):.0f} ms",
                     verdict(dunmark)])
    return Table(["CPU", "L1d, L2 per core", "clock", "compiler, date, commit",
                  "corvel: array, list (geometric means)", "list / array (95% interval)",
                  "corvel: cycles per comparison", "dunmark: stack, recursive (geometric means)",
                  "dunmark"],
                 rows, MACHINES_LEGEND, machine_notes(fleet, fleet, in_cycles=True), fleet)


def machine_figures_table(fleet):
    """A row per machine: its clock, a load's latency from each level the
    curve shows and from its largest buffer, and a misprediction's cost, in
    cycles of that clock."""
    rows = []
    for machine in fleet:
        largest = cycles.largest_buffer_cycles(machine)
        levels = [cycles.level_figure(machine, level) for level in cycles.LEVELS]
        rows.append([label(fleet, machine, in_cycles=True), clock(cycles.clock_figure(machine)),
                     *(in_cycles(level.value) if level else level.missing for level in levels),
                     f"{in_cycles(largest[0])} ({size(int(largest[1]))}, {largest[2]})"
                     if largest else "–", in_cycles(cycles.misprediction(machine))])
    return Table(["CPU", "clock", *(f"load from {level}" for level in cycles.LEVELS),
                  "load from the largest buffer", "a misprediction"],
                 rows, notes=machine_notes(fleet, fleet, in_cycles=True), machines=fleet)


def steps_table(fleet):
    """A row per sort and machine whose record read its clock: cycles per
    comparison at each size the sort is compared on, each beside its ratio
    to the sort's bound where a chain of dependences sets one."""
    sorts = fleet.compared()
    columns = []
    for sort in sorts:
        columns += [case for case in sort.cases if case not in columns]
    shown = [machine for machine in fleet if cycles.clock(machine)]
    rows, machines = [], []
    for sort in sorts:
        for machine in shown:
            machines.append(machine)
            least = cycles.bound(machine, sort)
            cells = []
            for case in columns:
                if case not in sort.cases:
                    cells.append("")
                    continue
                found = cycles.step_cycles(machine, sort, case)
                ratio = cycles.over_bound(machine, sort, case) if found and least else None
                said = ratio and (f" ({ratio.value:.2f}×, at its bound)" if cycles.at_bound(ratio)
                                  else f" ({ratio.value:.2f}×)")
                cells.append(in_cycles(found) + (said or ""))
            rows.append([sort.name, label(fleet, machine, in_cycles=True),
                         f"{in_cycles(least)} ({cycles.bound_text(sort)})" if least else "–",
                         *cells])
    header = [f"{shape} {number(int(count))}" for shape, count in
              (case.split("/") for case in columns)]
    return Table(["sort", "CPU", "bound per comparison", *header], rows,
                 notes=machine_notes(fleet, shown, in_cycles=True), machines=machines)


def bound_ratios(fleet, name):
    """'1.21 to 1.36': the least and the most that a sort's comparisons take
    of its bound, over every machine and size that has both; '–' where none
    has."""
    sort = next(sort for sort in fleet.compared() if sort.name == name)
    found = [step / least for machine in fleet if (least := cycles.bound(machine, sort))
             for case in sort.cases if (step := cycles.step_cycles(machine, sort, case))]
    return f"{min(found):.2f} to {max(found):.2f}" if found else "–"


def machines_ratios_table(fleet):
    """A row per machine, a column per ratio, each with its interval; '–'
    where it was not measured."""
    found = fleet.ratios()
    rows = [[label(fleet, machine)] + [interval(ratio.figure(machine)) for ratio in found]
            for machine in fleet]
    return Table(["CPU", *(ratio_title(ratio) for ratio in found)], rows, RATIOS_LEGEND,
                 machine_notes(fleet, fleet), fleet)


def passes_table(fleet):
    """A row per machine, bubble sort and size profiled pass by pass: cycles
    per comparison in each tenth of its passes and over them all."""
    rows, machines = [], []
    for sort, twin in passes.pairs(fleet):
        for name in (sort, twin):
            for machine in fleet:
                if cycles.why_left_out(machine):
                    continue
                for found in sorted((found for found in machine.profiles.values()
                                     if found.sort == name), key=lambda found: -found.size):
                    tenths = passes.in_cycles(machine, found)
                    machines.append(machine)
                    rows.append([name, label(fleet, machine, in_cycles=True),
                                 number(found.size), *(in_cycles(figure.value) for figure in
                                                       tenths), in_cycles(whole(machine, found))])
    return Table(["sort", "CPU", "elements", *(str(t) for t in range(1, 11)), "all"], rows,
                 "" if rows else "No record with a credible clock holds a pass by pass profile "
                 "yet.", machines=machines)


def whole(machine, found):
    """Cycles per comparison over a whole profile, the median repetition."""
    comparisons = sum(tenth.comparisons for tenth in found.tenths)
    ghz = cycles.clock(machine)
    return statistics.median(sum(times) for times in found.ns) / comparisons * ghz if ghz else None


def tenths_table(fleet):
    """What each tenth of the passes does, counted and so the same on every
    CPU, from the newest file that profiled the sorts: exchanges and outcome
    changes per comparison, for each sort and size profiled."""
    newest = max((machine for machine in fleet if machine.profiles),
                 key=lambda machine: machine.date, default=None)
    if newest is None:
        return "No record holds a pass by pass profile yet."
    rows = []
    for sort, _ in passes.pairs(fleet):
        for found in sorted((found for found in newest.profiles.values() if found.sort == sort),
                            key=lambda found: -found.size):
            for what, key in (("exchanges", "exchanges"), ("outcome changes", "outcome_changes")):
                rows.append([sort, number(found.size), f"{what} per comparison",
                             *(f"{getattr(tenth, key) / tenth.comparisons:.2f}"
                               if tenth.comparisons else "–" for tenth in found.tenths)])
    return Table(["sort", "elements", "counted", *(str(t) for t in range(1, 11))], rows)


def passes_overhead(fleet):
    """What timing each pass adds to a whole sort, on each machine that measured it."""
    said = [f"{machine.label}, {case.split('/')[0]} at {number(int(case.split('/')[2]))}: "
            f"{interval(found)}" for machine in fleet for case in sorted(machine.overhead)
            if (found := passes.overhead(machine, case))]
    return "; ".join(said) or "not measured yet"
