"""Each CPU's answer in words, and two machines side by side.

A CPU's paragraph says why corvel's and dunmark's answers are what they are
there, from its own file: what each bubble sort's branch costs (the sort
against its branch-free twin on corvel's data), the list over the array
with the branches and without, the list sort's cycles per comparison
against the load it waits on where its cycles are credible, and dunmark's
verdict; then, of all those, what differs most from another machine. Every
figure is a ratio of two sets of repetitions with its interval from the
rank test (confidence.py); two machines' figures are called different only
where that test's 97.5% intervals do not meet, and where a record's
repetitions cannot reach that, the paragraph says it cannot tell.
"""

import dataclasses
import math
import statistics

import across_cpus
import confidence
import cycles
from common.machine import label as cpu_label
from samples import kept_extremes_only, repetitions
from text import interval, kind, number, percent, size, table


CORVEL = "corvel's list over array"


@dataclasses.dataclass
class Cited:
    """A figure a paragraph cites: its name, the (a, b) Samples whose ratio b
    / a it is, and how its Interval reads."""
    name: str
    pair: tuple
    words: object


def corvel_pairs(machines):
    """(sort, its branch-free twin) of corvel's sorts, as sortbench names them."""
    return [(sort, sort["across_cpus"]["ratio_to"][0])
            for sort in across_cpus.shown(across_cpus.catalogue(machines))
            if sort.get("program") == "corvel" and sort["across_cpus"]["ratio_to"]]


def share(found):
    """A branch's share of its sort's time from the Interval of twin / sort."""
    return percent(found.map(lambda ratio: 1 - ratio))


def cited(machines, data):
    """The figures a machine's paragraph cites, in its order, each where the
    file measured it."""
    found = [Cited(CORVEL, across_cpus.program_ratio("corvel")(data),
                   interval)]
    pairs = corvel_pairs(machines)
    if len(pairs) == 2:
        (array, array_twin), (listed, list_twin) = pairs
        case = across_cpus.data_case(array)
        found += [Cited("the array sort's branch's share",
                        across_cpus.case_ratio(array_twin, array["name"], case)(data), share),
                  Cited("the list sort's branch's share",
                        across_cpus.case_ratio(list_twin, listed["name"], case)(data), share),
                  Cited("list over array with their branches",
                        across_cpus.case_ratio(listed["name"], array["name"], case)(data),
                        interval),
                  Cited("list over array without",
                        across_cpus.case_ratio(list_twin, array_twin, case)(data), interval)]
        bound = cycles.plateau_sample(data) if cycles.clock(data) else None
        step = cycles.step_sample(data, listed, case)
        loads = (listed.get("chain") or {}).get("loads", 0)
        if bound and step and loads:
            found.append(Cited("a list comparison over its bound",
                               (bound.scaled(loads), step), lambda found: found))
    found.append(Cited("dunmark's recursive over stack quicksort",
                       across_cpus.program_ratio("dunmark")(data), interval))
    return [figure for figure in found if figure.pair]


def list_cycles(machines, data, figure):
    """The sentence on a list comparison's cycles and its bound."""
    (_, _), (listed, _) = corvel_pairs(machines)
    case = across_cpus.data_case(listed)
    step = cycles.step_range(data, cycles.cases_of(data), listed, case)
    found = confidence.ratio(*figure.pair)
    count = figure.pair[1].count
    return (f"A list comparison takes {step[0]:.1f} cycles ({step[1]:.1f} to {step[2]:.1f}, its "
            f"fastest and slowest of {count} at the lowest and highest of the "
            f"{len(cycles.readings(data))} clock readings), {found.value:.2f} times the bound "
            f"its {cycles.bound_text(listed)} sets ({kind(found)}: {found.low:.2f} to "
            f"{found.high:.2f}).")


def difference(machines, data, other):
    """The sentence that names what differs most from `other`'s file: of the
    figures both cite, those whose 97.5% intervals do not meet, the one
    furthest from its value there, by how many times the one is the other;
    or that none differs; or that the records cannot tell."""
    there = {figure.name: figure for figure in cited(machines, other)}
    tested, untested = [], []
    for figure in cited(machines, data):
        if figure.name not in there:
            continue
        verdict = confidence.differ(figure.pair, there[figure.name].pair)
        (untested if verdict is None else tested).append((figure, verdict))
    name = cpu_label(other["context"])
    differing = [(abs(math.log(confidence.ratio(*figure.pair).value
                               / confidence.ratio(*there[figure.name].pair).value)), figure)
                 for figure, verdict in tested if verdict]
    if differing:
        figure = max(differing, key=lambda found: found[0])[1]
        said = (f"What differs most from the {name}, of the figures above: {figure.name}, "
                f"{figure.words(confidence.ratio(*figure.pair))} here against "
                f"{figure.words(confidence.ratio(*there[figure.name].pair))} there.")
    elif tested and untested:
        said = (f"Against the {name}, neither {' nor '.join(f.name for f, _ in tested)} "
                "differs by the test.") if len(tested) > 1 else (
            f"Against the {name}, {tested[0][0].name} does not differ by the test.")
    elif tested:
        said = f"Against the {name}, no figure above differs by the test."
    else:
        said = ""
    if untested:
        said += (f" Whether {listed(figure.name for figure, _ in untested)} differ from the "
                 f"{name}'s, the records cannot tell: too few repetitions for a 97.5% interval.")
    return said.strip()


def listed(names):
    """'a, b and c'."""
    names = list(names)
    return ", ".join(names[:-1]) + (" and " if len(names) > 1 else "") + names[-1]


def paragraph(machines, data, other=None):
    """A CPU's answer in words, against `other`'s file where given."""
    figures = {figure.name: figure for figure in cited(machines, data)}
    corvel = data["programs"]["programs"]["corvel"]
    first, second = corvel["sorts"]

    def said_of(name):
        return figures[name].words(confidence.ratio(*figures[name].pair))
    said = [f"**{cpu_label(data['context'])}.** corvel's {second} takes "
            f"{said_of(CORVEL)} times as long as its {first}."]
    names = ["the array sort's branch's share", "the list sort's branch's share",
             "list over array with their branches", "list over array without"]
    if all(name in figures for name in names):
        shares, ratios = [said_of(name) for name in names[:2]], [said_of(n) for n in names[2:]]
        said.append(f"In sortbench, on corvel's data, the array sort's branch costs {shares[0]} "
                    f"of its time and the list sort's branch {shares[1]}: the list takes "
                    f"{ratios[0]} times as long as the array with their branches, {ratios[1]} "
                    "without.")
        if kept_extremes_only(data):
            said.append(f"Those ranges are {kind(confidence.ratio(*figures[names[0]].pair))}.")
        if "a list comparison over its bound" in figures:
            said.append(list_cycles(machines, data, figures["a list comparison over its bound"]))
        elif doubts := cycles.doubts(data):
            said.append(f"Its cycles cannot be true ({'; '.join(doubts)}), so none is said.")
    else:
        said.append("Its record holds no sortbench run of the bubble sorts and their twins on "
                    "corvel's data, so what their branches cost is not said.")
    said.append(f"dunmark: {across_cpus.short_verdict(data['programs']['programs']['dunmark'])}.")
    if shared := data.get("shared"):
        said.append(f"Other work shared the machine during {', '.join(shared)}: those figures "
                    "are less sure than their ranges say.")
    if other is not None and other is not data:
        said.append(difference(machines, data, other))
    return " ".join(part for part in said if part)


def paragraphs(machines, docs_name):
    """A paragraph for each machine, each against the docs' machine."""
    docs = machines.get(docs_name)
    return "\n\n".join(paragraph(machines, data, docs)
                       for _, data in across_cpus.ordered(machines))


def program_row_name(machines, program, side):
    """A program's sort as sortbench and the tables name it: 'corvel
    ArrayBubble', from the sorts sortbench says are that program's."""
    names = [sort["name"] for sort in across_cpus.shown(across_cpus.catalogue(machines))
             if sort.get("program") == program]
    index = ("first", "second").index(side)
    return f"{program} {names[index]}" if len(names) == 2 else f"{program}, line {index + 2}"


def times_text(sample, mean=statistics.median):
    """'8734 (8654–8871)': a centre and the fastest and slowest."""
    if not sample:
        return None
    centre = mean(sample.values) if sample.values else sample.median
    digits = 0 if centre >= 100 else 2
    return f"{centre:.{digits}f} ({sample.low:.{digits}f}–{sample.high:.{digits}f})"


def across(pair_a, pair_b):
    """B / A of two machines' ratios: the quotient of their estimates, bold
    where their 97.5% intervals do not meet, '(cannot tell)' where either
    cannot reach that."""
    if not (pair_a and pair_b):
        return "–"
    quotient = confidence.ratio(*pair_b).value / confidence.ratio(*pair_a).value
    verdict = confidence.differ(pair_a, pair_b)
    written = f"{quotient:.2f}"
    return f"**{written}**" if verdict else written + (" (cannot tell)" if verdict is None
                                                       else "")


def missing(data, what):
    """'–' with why a side lacks a row's figure."""
    if what == "sortbench" and not cycles.cases_of(data):
        return "– (no sortbench run)"
    if what == "machine" and not data.get("machine"):
        return "– (no machine figures)"
    if what == "machine" and cycles.doubts(data):
        return "– (cycles not credible: ‡)"
    return "–"


def side_line(letter, where, data):
    """What a side of the comparison is: its file, CPU, record and counts."""
    c = data["context"]
    runs = len(data["programs"]["programs"]["corvel"]["first"])
    counts = repetitions(data)
    sortbench = (f", sortbench {'/'.join(map(str, sorted(counts)))} repetitions a case"
                 + (" (median, fastest and slowest kept)" if kept_extremes_only(data) else "")
                 if counts else ", no sortbench run")
    return (f"{letter}: {where}: {cpu_label(c)}, {c.get('record', 'full')} record at "
            f"`{c['commit']}` on {c['date']}, {runs} runs of each program{sortbench}")


COMPARE_LEGEND = (
    "A program's times: geometric mean (fastest–slowest) over its runs; a sortbench case's: "
    "median (fastest–slowest) of its repetitions. B / A of two sets of times: the ratio with "
    f"its 95% interval from {across_cpus.RANK_TEST}, between the two machines' repetitions; "
    "B / A of two ratios: their quotient, bold where the two machines' 97.5% intervals of "
    "them do not meet, the test across machines, '(cannot tell)' where a side has too few "
    "repetitions for it. A ratio of one machine: its 95% interval, or as its mark says. "
    "Bold: differs by the test. Cycles: medians, at each record's own clock. –: not measured.")


def compare(machines, a_name, b_name, baseline, where=("A", "B")):
    """Two machines' figures side by side, each with B / A, the marks of
    either, then each machine's paragraph against the other."""
    a, b = machines[a_name], machines[b_name]
    rows = []
    for program in ("corvel", "dunmark"):
        for side in ("first", "second"):
            found = [across_cpus.program_sample(data, program, side) for data in (a, b)]
            rows.append([f"{program_row_name(machines, program, side)}, ms over its runs",
                         *(times_text(sample, statistics.geometric_mean) for sample in found),
                         interval(confidence.ratio(*found))])
    for name, ratio in across_cpus.ratios(machines):
        pairs = [ratio(data) for data in (a, b)]
        rows.append([name, *(interval(across_cpus.interval_of(pair)) if pair
                             else missing(data, "sortbench") for pair, data in zip(pairs, (a, b))),
                     across(*pairs)])
    for sort in across_cpus.shown(across_cpus.catalogue(machines)):
        case = across_cpus.data_case(sort)
        found = [across_cpus.case_sample(data, f"{sort['name']}/{case}") for data in (a, b)]
        shape, count = case.split("/")
        rows.append([f"sortbench {sort['name']}, {shape} {number(int(count))}, ms",
                     *(times_text(sample) or missing(data, "sortbench")
                       for sample, data in zip(found, (a, b))),
                     interval(confidence.ratio(*found)) if all(found) else "–"])
    clocks = [cycles.readings(data) for data in (a, b)]
    rows.append(["clock, GHz (median, lowest–highest reading)",
                 *(times_text(confidence.Sample.of(found)) if found else missing(data, "machine")
                   for found, data in zip(clocks, (a, b))),
                 interval(confidence.ratio(*map(confidence.Sample.of, clocks)))
                 if all(clocks) else "–"])
    in_cycles = [(f"load from {level}, cycles",
                  lambda data, level=level: cycles.latency(data, level))
                 for level in cycles.LEVELS] + [
        ("load from the largest buffer, cycles", lambda data: in_cycles_of(
            data, (cycles.largest_buffer(data) or (0, None))[1])),
        ("the largest buffer", lambda data: cycles.largest_buffer(data)),
        ("a misprediction, cycles", lambda data: in_cycles_of(
            data, cycles.machine_figure(data, "Mispredict", "ns_per_mispredict")))]
    for what, figure in in_cycles:
        found = [figure(data) for data in (a, b)]
        if what == "the largest buffer":
            rows.append([what, *(f"{size(int(value[0]))}, {value[2]}" if value
                                 else missing(data, "machine") for value, data in
                                 zip(found, (a, b))), ""])
            continue
        rows.append([what, *(f"{value:.1f}" if value else missing(data, "machine")
                             for value, data in zip(found, (a, b))),
                     f"{found[1] / found[0]:.2f}" if all(found) else "–"])
    header = ["figure", f"A: {cpu_label(a['context'])}", f"B: {cpu_label(b['context'])}", "B / A"]
    sides = [side_line(letter, found, data) for letter, found, data in zip("AB", where, (a, b))]
    if cpu_label(a["context"]) == cpu_label(b["context"]):
        sides.append(f"A and B are two records of one CPU, {cpu_label(a['context'])}.")
    return "\n\n".join(["\n".join(sides), table(header, rows), COMPARE_LEGEND + across_cpus.notes(
        {a_name: a, b_name: b}, baseline, in_cycles=True, ratios=True).replace("\n\n", "\n"),
                        paragraph(machines, a, b), paragraph(machines, b, a)])


def in_cycles_of(data, ns):
    """ns in cycles of the record's clock, or None where either is missing."""
    ghz = cycles.clock(data)
    return ns * ghz if ns and ghz else None
