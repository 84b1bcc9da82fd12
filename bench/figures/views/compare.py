"""Two machines side by side: every figure of both with B / A, the marks of
either, and each one's paragraph against the other. `comparison` lays it
out once; `text` writes it for a terminal, and the page writes the same
layout as HTML."""

import dataclasses
import statistics

from model import confidence, cycles
from model.confidence import Sample
from model.fleet import Fleet
from views import tables, words
from views.text import case_name, interval, ratio_title, size, table

LEGEND = (
    "A program's times: geometric mean (fastest–slowest) over its runs; a sortbench case's: "
    "median (fastest–slowest) of its repetitions. B / A of two sets of times: the ratio with "
    f"its 95% interval from {tables.RANK_TEST}, between the two machines' repetitions; "
    "B / A of two ratios: their quotient, bold where the two machines' 97.5% intervals of "
    "them do not meet, the test across machines, '(cannot tell)' where a side has too few "
    "repetitions for it. A ratio of one machine: its 95% interval, or as its mark says. "
    "Bold: differs by the test. Cycles: medians, at each record's own clock. –: not measured.")


@dataclasses.dataclass
class Comparison:
    """What a comparison shows: a line on each side's record, the table's
    header and rows (cells as Markdown: ** for bold), the legend, a note
    for each mark, and the two paragraphs."""
    sides: list
    header: list
    rows: list
    legend: str
    notes: list
    paragraphs: list


def program_row_name(fleet, program, side):
    """A program's sort as sortbench and the tables name it: 'corvel
    ArrayBubble', from the sorts sortbench says are that program's."""
    names = fleet.program_sorts(program)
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


def missing(machine, what):
    """'–' with why a side lacks a row's figure."""
    if what == "sortbench" and not machine.cases:
        return "– (no sortbench run)"
    if what == "machine" and not machine.probe:
        return "– (no machine figures)"
    if what == "machine" and cycles.doubts(machine):
        return "– (cycles not credible: ‡)"
    return "–"


def side_line(letter, where, machine):
    """What a side of the comparison is: its file, CPU, record and counts."""
    counts = machine.repetitions
    sortbench = (f", sortbench {'/'.join(map(str, sorted(counts)))} repetitions a case"
                 + (" (median, fastest and slowest kept)" if machine.kept_extremes_only else "")
                 if counts else ", no sortbench run")
    return (f"{letter}: {where}: {machine.label}, {machine.record} record at "
            f"`{machine.commit}` on {machine.date}, {machine.programs['corvel'].runs} runs of "
            f"each program{sortbench}")


def _in_cycles_rows(a, b):
    def largest(machine):
        found = cycles.largest_buffer_cycles(machine)
        return found and found[0]
    rows = [(f"load from {level}, cycles", lambda machine, level=level: cycles.latency(
        machine, level)) for level in cycles.LEVELS]
    rows += [("load from the largest buffer, cycles", largest),
             ("a misprediction, cycles", cycles.misprediction)]
    found = []
    for what, figure in rows:
        values = [figure(machine) for machine in (a, b)]
        found.append([what, *(f"{value:.1f}" if value else missing(machine, "machine")
                              for value, machine in zip(values, (a, b))),
                      f"{values[1] / values[0]:.2f}" if all(values) else "–"])
    buffers = [cycles.largest_buffer(machine) for machine in (a, b)]
    found.insert(-1, ["the largest buffer", *(f"{size(int(value[0]))}, {value[2]}" if value
                                              else missing(machine, "machine")
                                              for value, machine in zip(buffers, (a, b))), ""])
    return found


def comparison(fleet, a, b, where=("A", "B")):
    """The Comparison of Machines `a` and `b`, whose files are `where`."""
    rows = []
    for program in ("corvel", "dunmark"):
        for side in ("first", "second"):
            found = [machine.program_sort(program, side) for machine in (a, b)]
            rows.append([f"{program_row_name(fleet, program, side)}, ms over its runs",
                         *(times_text(sample, statistics.geometric_mean) for sample in found),
                         interval(confidence.ratio(*found))])
    for ratio in fleet.ratios():
        pairs = [ratio.of(machine) for machine in (a, b)]
        rows.append([ratio_title(ratio), *(interval(confidence.ratio(*pair)) if pair
                                           else missing(machine, "sortbench")
                                           for pair, machine in zip(pairs, (a, b))),
                     across(*pairs)])
    for sort in fleet.shown():
        found = [(case := machine.case(f"{sort.name}/{sort.data_case}")) and case.times
                 for machine in (a, b)]
        rows.append([f"sortbench {sort.name}, {case_name(sort.data_case)}, ms",
                     *(times_text(sample) or missing(machine, "sortbench")
                       for sample, machine in zip(found, (a, b))),
                     interval(confidence.ratio(*found)) if all(found) else "–"])
    clocks = [machine.readings for machine in (a, b)]
    rows.append(["clock, GHz (median, lowest–highest reading)",
                 *(times_text(Sample.of(found)) if found else missing(machine, "machine")
                   for found, machine in zip(clocks, (a, b))),
                 interval(confidence.ratio(*map(Sample.of, clocks))) if all(clocks) else "–"])
    rows += _in_cycles_rows(a, b)
    sides = [side_line(letter, found, machine)
             for letter, found, machine in zip("AB", where, (a, b))]
    if a.label == b.label:
        sides.append(f"A and B are two records of one CPU, {a.label}.")
    notes = tables.notes(fleet, sorted([a, b], key=lambda machine: machine.order),
                         in_cycles=True, ratios=True, between="\n")
    return Comparison(sides, ["figure", f"A: {a.label}", f"B: {b.label}", "B / A"], rows, LEGEND,
                      notes.splitlines()[1:], [words.paragraph(fleet, a, b),
                                               words.paragraph(fleet, b, a)])


def pair(a, b, baseline=None, digest=None, where=("A", "B")):
    """The Comparison of Machines `a` and `b` as `figures.py compare` makes
    it and the page shows it: the two in a Fleet of their own, so that the
    sorts set side by side are those the two files' sortbench names, whatever
    other files there are."""
    return comparison(Fleet({"A": a, "B": b}, baseline, digest), a, b, where)


def text(found):
    """A Comparison as text for a terminal, in Markdown."""
    return "\n\n".join(["\n".join(found.sides), table(found.header, found.rows),
                        "\n".join([found.legend, *found.notes]), *found.paragraphs])
