"""Each CPU's answer in words, and two machines side by side.

A CPU's paragraph says why corvel's and dunmark's answers are what they are
there, from its own file: what each bubble sort's branch costs (the sort
against its branch-free twin on corvel's data), the list over the array
with the branches and without, the list sort's cycles per comparison
against the load it waits on where its cycles are credible, and dunmark's
verdict; then what differs most from another machine. Every number is a
figure of the file, with its interval or range, and two figures are called
different only where their ranges do not meet.
"""

import statistics

import across_cpus
import cycles
from common.machine import label as cpu_label
from text import interval, table


def corvel_pairs(machines):
    """(sort, its branch-free twin) of corvel's sorts, as sortbench names them."""
    return [(sort, sort["across_cpus"]["ratio_to"][0])
            for sort in across_cpus.shown(across_cpus.catalogue(machines))
            if sort.get("program") == "corvel" and sort["across_cpus"]["ratio_to"]]


def branch_share(data, sort, twin):
    """The share of a sort's time that its branch costs on its data, 1 - twin
    / sort, with the range its fastest and slowest repetitions allow."""
    found = across_cpus.case_ratio(twin, sort["name"], across_cpus.data_case(sort))(data)
    return found and (1 - found[0], 1 - found[2], 1 - found[1])


def percent(found):
    """'58% (55 to 60%)'."""
    return f"{found[0]:.0%} ({found[1]:.0%} to {found[2]:.0%})"


def apart(a, b):
    """Whether two (centre, low, high) ranges do not meet."""
    return a[2] < b[1] or b[2] < a[1]


def shares(machines, data):
    """(what, share) of each of corvel's sorts whose share was measured."""
    words = ("the array sort's branch", "the list sort's branch")
    return [(word, found) for word, (sort, twin) in zip(words, corvel_pairs(machines))
            if (found := branch_share(data, sort, twin))]


def difference(machines, data, other):
    """The sentence that names what differs most from `other`'s file: the
    branch share furthest from its value there, of those whose ranges do
    not meet; or that none differs."""
    here, there = dict(shares(machines, data)), dict(shares(machines, other))
    found = sorted(((abs(here[word][0] - there[word][0]), word) for word in here
                    if word in there and apart(here[word], there[word])), reverse=True)
    name = cpu_label(other["context"])
    if not found:
        return (f"Against the {name}, no branch's share differs beyond the range of "
                "either." if here and there else "")
    word = found[0][1]
    return (f"What differs most from the {name}: {word} costs {percent(here[word])} of its "
            f"time here, against {percent(there[word])} there.")


def paragraph(machines, data, other=None):
    """A CPU's answer in words, against `other`'s file where given."""
    corvel, dunmark = (data["programs"]["programs"][name] for name in ("corvel", "dunmark"))
    first, second = corvel["sorts"]
    said = [f"**{cpu_label(data['context'])}.** corvel's {second} takes "
            f"{interval(corvel.get('ratio'))} times as long as its {first}."]
    found = shares(machines, data)
    pairs = corvel_pairs(machines)
    if len(found) == 2 and len(pairs) == 2:
        (array, array_twin), (listed, list_twin) = pairs
        case = across_cpus.data_case(array)
        with_branch = across_cpus.case_ratio(listed["name"], array["name"], case)(data)
        without = across_cpus.case_ratio(list_twin, array_twin, case)(data)
        said.append(f"In sortbench, on corvel's data, {found[0][0]} costs "
                    f"{percent(found[0][1])} of its time and {found[1][0]} "
                    f"{percent(found[1][1])}: the list takes {interval(with_branch)} times as "
                    f"long as the array with their branches, {interval(without)} without.")
        step = cycles.step_cycles(data, cycles.cases_of(data), listed, case)
        least = cycles.bound(data, listed)
        if step and least:
            median, fastest, slowest = cycles.cases_of(data)[f"{listed['name']}/{case}"]["ms"]
            said.append(f"A list comparison takes {step:.1f} cycles ({step * fastest / median:.1f}"
                        f" to {step * slowest / median:.1f}), {step / least:.2f} times the "
                        f"bound its {cycles.bound_text(listed)} sets "
                        f"({step * fastest / median / least:.2f} to "
                        f"{step * slowest / median / least:.2f}).")
        elif doubts := cycles.doubts(data):
            said.append(f"Its cycles cannot be true ({'; '.join(doubts)}), so none is said.")
    said.append(f"dunmark: {across_cpus.short_verdict(dunmark)}.")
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


def spread(values):
    """(geometric mean, lowest, highest) of a program's runs."""
    return statistics.geometric_mean(values), min(values), max(values)


def quotient(a, b):
    """b / a with the range their ranges allow, or None."""
    return (b[0] / a[0], b[1] / a[2], b[2] / a[1]) if a and b else None


def ranged(found, digits=0):
    if not found:
        return "–"
    return f"{found[0]:.{digits}f} ({found[1]:.{digits}f}–{found[2]:.{digits}f})"


def compare(machines, a_name, b_name, baseline):
    """Two machines' figures side by side, each with B / A and its range,
    bold where that excludes 1, the marks of either, then each machine's
    paragraph against the other."""
    a, b = machines[a_name], machines[b_name]
    rows = []
    for program, found in a["programs"]["programs"].items():
        for side, sort in zip(("first", "second"), found["sorts"]):
            there = b["programs"]["programs"].get(program, {}).get(side)
            times = spread(found[side]), there and spread(there)
            rows.append([f"{program}: {sort}, ms (geometric mean, range)", ranged(times[0]),
                         ranged(times[1]), interval(quotient(*times))])
    for name, ratio in across_cpus.ratios(machines):
        rows.append([name, interval(ratio(a)), interval(ratio(b)),
                     interval(quotient(ratio(a), ratio(b)))])
    for sort in across_cpus.shown(across_cpus.catalogue(machines)):
        case = across_cpus.data_case(sort)
        times = [(timed := cycles.cases_of(data).get(f"{sort['name']}/{case}")) and timed["ms"]
                 for data in (a, b)]
        rows.append([f"sortbench {sort['name']}, {case}, ms (median, range)",
                     *(ranged(found) for found in times), interval(quotient(*times))])
    rows.append(["clock (median, range of the readings)", cycles.clock_text(a),
                 cycles.clock_text(b), "–"])
    in_cycles = [(f"load from {level}, cycles",
                  lambda data, level=level: cycles.latency(data, level))
                 for level in cycles.LEVELS] + [
        ("load from the largest buffer, cycles", lambda data: in_cycles_of(
            data, (cycles.largest_buffer(data) or (0, None))[1])),
        ("a misprediction, cycles", lambda data: in_cycles_of(
            data, cycles.machine_figure(data, "Mispredict", "ns_per_mispredict")))]
    for what, figure in in_cycles:
        found = [figure(data) for data in (a, b)]
        rows.append([what, *(f"{value:.1f}" if value else "–" for value in found),
                     f"{found[1] / found[0]:.2f}" if all(found) else "–"])
    header = ["figure", f"A: {cpu_label(a['context'])}", f"B: {cpu_label(b['context'])}", "B / A"]
    return "\n\n".join([table(header, rows) + across_cpus.notes(
        {a_name: a, b_name: b}, baseline, in_cycles=True), paragraph(machines, a, b),
                        paragraph(machines, b, a)])


def in_cycles_of(data, ns):
    """ns in cycles of the record's clock, or None where either is missing."""
    ghz = cycles.clock(data)
    return ns * ghz if ns and ghz else None
