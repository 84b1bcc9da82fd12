"""The comparison across CPUs: every machine's file side by side, in a table
of each machine's answers, one of ratios, and a plot drawn with gnuplot.

Which sortbench cases it sets side by side comes from sortbench's own
table, carried in each results file's context: each sort's `across_cpus`
(the program's data it runs on there, the random sizes, the sorts it is a
ratio to) and `program` (the program whose sort it is). A sort given those
in sortbench reaches the short record and these tables without an edit
here.
"""

import json
import statistics

import confidence
import cycles
from confidence import Sample
from samples import case_sample, kept_extremes_only, program_sample, repetitions
from common.machine import label as cpu_label
from common.machine import order
from results import staleness
from text import cache, interval, number, table

# The files the plots across CPUs are drawn into, in docs/.
PLOTS = {"cycles": "machines_cycles.svg", "latency": "machines_latency.svg"}

# The marks of a machine: measured on other work than today's; figures in
# cycles that cannot be true, so none shown; figures less sure than their
# ranges say; sortbench cases of which only the extremes were kept.
STALE_MARK = " †"
DOUBT_MARK = " ‡"
UNCERTAIN_MARK = " §"
EXTREMES_MARK = " ◊"

cases_of = cycles.cases_of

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


def catalogue(machines):
    """sortbench's sorts, as the newest file whose record ran a sortbench
    that says what the comparison across CPUs shows of each: [{name, kind,
    unit, across_cpus, ...}]; [] where no file says it."""
    newest = []
    for _, data in sorted(machines.items(), key=lambda item: item[1]["context"]["date"]):
        for run in ("short_run", "full_run"):
            sorts = json.loads(data.get(run, {}).get("context", {}).get("sorts", "[]"))
            if any("across_cpus" in sort for sort in sorts):
                newest = sorts
    return newest


def shown(sorts):
    """The sorts that the comparison across CPUs shows, in sortbench's order."""
    return [sort for sort in sorts if "across_cpus" in sort]


def data_case(sort):
    """'CorvelData/100000': the program's data a sort is compared across CPUs on."""
    return sort["across_cpus"]["data"]


def program_ratio(program):
    """The program's first and second sorts' runs, whose ratio second / first
    its report compares: (a, b) Samples, or None."""
    def ratio(data):
        pair = program_sample(data, program, "first"), program_sample(data, program, "second")
        return pair if all(pair) else None
    return ratio


def case_ratio(sort, other, case):
    """The repetitions of `other` and `sort` on `case`, (a, b) Samples whose
    ratio b / a is sort over other; None where either was not measured."""
    def ratio(data):
        pair = case_sample(data, f"{other}/{case}"), case_sample(data, f"{sort}/{case}")
        return pair if all(pair) else None
    return ratio


def interval_of(pair, level=confidence.LEVEL):
    """The Interval of b / a of a pair of Samples, or None."""
    return pair and confidence.ratio(*pair, level)


def ratios(machines):
    """(title, ratio of a file) of each ratio the comparison shows: each
    program's second sort over its first, then each sort over those
    sortbench names in its `ratio_to`."""
    programs = next(iter(machines.values()))["programs"]["programs"] if machines else {}
    found = [(f"{name}: {p['sorts'][1]} / {p['sorts'][0]}", program_ratio(name))
             for name, p in programs.items()]
    for sort in shown(catalogue(machines)):
        shape, size = data_case(sort).split("/")
        for other in sort["across_cpus"]["ratio_to"]:
            found.append((f"{sort['name']} / {other}, {shape} {number(int(size))}",
                          case_ratio(sort["name"], other, data_case(sort))))
    return found


def ordered(machines):
    """(name, data) of every machine, in the order of their CPUs' names,
    families and models."""
    return sorted(machines.items(), key=lambda item: order(item[1]["context"]))


def marks(data, baseline, in_cycles, ratios=None):
    """(mark, what it says of the machine) of each mark that applies to it;
    in a table of cycles or clocks, the doubts of its cycles too; in one of
    sortbench's ratios (by default where there are no cycles), what its
    ranges are where it kept only extremes."""
    ratios = not in_cycles if ratios is None else ratios
    stale, doubts, uncertain = (staleness(data, baseline), cycles.doubts(data),
                                cycles.uncertain(data, in_cycles))
    found = [(STALE_MARK, stale and f"{stale}, so its times are of other work than today's"),
             (DOUBT_MARK, in_cycles and doubts and "no figure in cycles is shown, since they "
              "cannot be true: " + "; ".join(doubts)),
             (UNCERTAIN_MARK, uncertain and "less sure than its ranges say: "
              + "; ".join(uncertain)),
             (EXTREMES_MARK, ratios and extremes_note(data))]
    return [(mark, says) for mark, says in found if says]


def extremes_note(data):
    """What a file's sortbench ratios are where it kept only each case's
    median, fastest and slowest: the interval those allow, at its level."""
    if not kept_extremes_only(data):
        return ""
    count = max(repetitions(data))
    level = confidence.extremes_level(count, count)
    said = (f"its record kept only the median, fastest and slowest of each sortbench case's "
            f"{count} repetitions, so a ratio's range runs from the fastest of one to the slowest "
            f"of the other: a {level:.0%} interval")
    return said + (", too few to call a ratio different from 1" if level < confidence.LEVEL
                   else "")


def label(data, baseline, in_cycles=False):
    """'AMD EPYC (family 25, model 17)', with the marks that apply to it."""
    return cpu_label(data["context"]) + "".join(
        mark for mark, _ in marks(data, baseline, in_cycles))


def notes(machines, baseline, in_cycles=False, ratios=None):
    """A line for each mark of each machine, with its cause."""
    lines = [f"{mark.strip()} {cpu_label(data['context'])}: {says}." for _, data in
             ordered(machines) for mark, says in marks(data, baseline, in_cycles, ratios)]
    return "\n\n" + "\n\n".join(lines) if lines else ""


def left_out(machines, plot):
    """'Left out: X (why).' of the plot named `plot` in PLOTS, or ''."""
    found = [f"{cpu_label(data['context'])} ({why})" for _, data in ordered(machines)
             if (why := cycles.why_left_out(data, of_curves=plot == "latency"))]
    return f"Left out: {'; '.join(found)}." if found else ""


def machines_list(machines, baseline):
    """'AMD EPYC (family 25, model 17)' and each other CPU that has a file,
    unmarked: the tables below it define their marks."""
    labels = [cpu_label(data["context"]) for _, data in ordered(machines)]
    return ", ".join(labels[:-1]) + (" and " if len(labels) > 1 else "") + labels[-1]


def machines_table(machines, baseline):
    """A row per machine: its CPU, caches, clock and build, corvel's two
    geometric means and their ratio with its interval, its two sorts in
    cycles per comparison, dunmark's two geometric means and what their
    difference shows."""
    corvel_sorts = [sort for sort in shown(catalogue(machines)) if sort.get("program") == "corvel"]
    rows = []
    for _, data in ordered(machines):
        c = data["context"]
        p = data["programs"]["programs"]
        corvel, dunmark = p["corvel"], p["dunmark"]
        steps = [cycles.step_cycles(data, cases_of(data), sort, data_case(sort))
                 for sort in corvel_sorts]
        rows.append([label(data, baseline, in_cycles=True),
                     f"{cache(c, 'L1d')}, {cache(c, 'L2')}", cycles.clock_text(data),
                     f"{c['compiler']}, {c['date']}, `{c['commit']}`",
                     f"{statistics.geometric_mean(corvel['first']):.0f}, "
                     f"{statistics.geometric_mean(corvel['second']):.0f} ms",
                     interval(interval_of(program_ratio("corvel")(data))),
                     ", ".join(map(cycles.cycles, steps)) if any(steps) else "–",
                     f"{statistics.geometric_mean(dunmark['first']):.0f}, "
                     f"{statistics.geometric_mean(dunmark['second']):.0f} ms",
                     short_verdict(dunmark)])
    return table(["CPU", "L1d, L2 per core", "clock", "compiler, date, commit",
                  "corvel: array, list (geometric means)", "list / array (95% interval)",
                  "corvel: cycles per comparison", "dunmark: stack, recursive (geometric means)",
                  "dunmark"],
                 rows) + "\n\n" + MACHINES_LEGEND + notes(machines, baseline, in_cycles=True)


def machine_figures_table(machines, baseline):
    """A row per machine: its clock, load latencies and a misprediction's cost."""
    return cycles.machine_table(ordered(machines),
                                lambda data: label(data, baseline, in_cycles=True)) + \
        notes(machines, baseline, in_cycles=True)


def compared(machines):
    """The sorts set side by side in cycles: those with a comparison unit."""
    return [sort for sort in shown(catalogue(machines)) if sort.get("comparison_unit")]


def bound_ratios(machines, name):
    """'1.21 to 1.36': the least and the most that a sort's comparisons take
    of its bound, over every machine and size that has both; '–' where none
    has."""
    sort = next(sort for sort in compared(machines) if sort["name"] == name)
    found = [step / least for _, data in ordered(machines)
             if (least := cycles.bound(data, sort))
             for case in cycles.sizes(sort)
             if (step := cycles.step_cycles(data, cases_of(data), sort, case))]
    return f"{min(found):.2f} to {max(found):.2f}" if found else "–"


def steps_table(machines, baseline):
    """Every sort compared across CPUs, in cycles per comparison, against its bound."""
    shown = {name: data for name, data in machines.items() if cycles.clock(data)}
    return cycles.steps_table(ordered(machines), compared(machines),
                              lambda data: label(data, baseline, in_cycles=True), cases_of) + \
        notes(shown, baseline, in_cycles=True)


def machines_ratios_table(machines, baseline):
    """A row per machine, a column per ratio, each with its interval; '–'
    where it was not measured."""
    found = ratios(machines)
    rows = [[label(data, baseline)] + [interval(interval_of(ratio(data))) for _, ratio in found]
            for _, data in ordered(machines)]
    return (table(["CPU", *(name for name, _ in found)], rows) + "\n\n" + RATIOS_LEGEND
            + notes(machines, baseline))


def short_verdict(program):
    """What the rank test says of a program's two sorts over its runs, in a
    few words."""
    first, second = program["sorts"]
    found = confidence.ratio(Sample.of(program["first"]), Sample.of(program["second"]))
    if not found.sure():
        return f"{found.counts[0]} runs, too few to tell"
    if found.low > 1:
        return f"{second} slower, ×{found.value:.2f}"
    if found.high < 1:
        return f"{first} slower, ×{1 / found.value:.2f}"
    return "no difference shown"


def draw(machines, folder):
    """Draws the plots across CPUs into `folder`, and returns their names:
    the cycles per comparison against size of each sort compared across
    CPUs at random sizes, a line per machine. Needs gnuplot."""
    machines = ordered(machines)
    cycles.draw(machines, [sort for sort in compared(dict(machines))
                           if sort["across_cpus"]["random"]], cases_of, folder / PLOTS["cycles"],
                lambda data: cpu_label(data["context"]))
    cycles.draw_latency(machines, lambda data: cpu_label(data["context"]),
                        folder / PLOTS["latency"])
    return list(PLOTS.values())
