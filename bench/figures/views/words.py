"""Each CPU's answer in words: a paragraph from model/answers.py's figures,
and against another machine, what differs most."""

from model import answers, cycles
from model import passes as passes_model
from model.fleet import verdict
from views.text import interval, kind, listed, number, percent


def said(figure):
    """How a cited figure reads: a share as a percentage, a ratio with its
    interval."""
    return percent(figure.share) if figure.share else interval(figure.interval)


def difference(fleet, machine, other):
    """The sentence that names what differs most from `other`'s file, or
    that none differs, or that the records cannot tell."""
    found = answers.difference(fleet, machine, other)
    name = other.label
    if found.most:
        here, there = found.most
        sentence = (f"What differs most from the {name}, of the figures above: {here.name}, "
                    f"{said(here)} here against {said(there)} there.")
    elif found.same and found.untested:
        sentence = (f"Against the {name}, neither {' nor '.join(found.same)} differs by the "
                    "test." if len(found.same) > 1 else
                    f"Against the {name}, {found.same[0]} does not differ by the test.")
    elif found.same:
        sentence = f"Against the {name}, no figure above differs by the test."
    else:
        sentence = ""
    if found.untested:
        verb = "differs" if len(found.untested) == 1 else "differ"
        sentence += (f" Whether {listed(found.untested)} {verb} from the {name}'s, the records "
                     "cannot tell: too few repetitions for a 97.5% interval.")
    return sentence.strip()


def list_cycles(fleet, machine):
    """The sentence on a list comparison's cycles and its bound, or ''."""
    found = answers.list_cycles(fleet, machine)
    if not found:
        return ""
    step, bound, listed_sort = found
    return (f"A list comparison takes {step.value:.1f} cycles ({step.low:.1f} to "
            f"{step.high:.1f}, {step.kind}), {bound.interval.value:.2f} times the bound its "
            f"{cycles.bound_text(listed_sort)} sets ({kind(bound.interval)}: "
            f"{bound.interval.low:.2f} to {bound.interval.high:.2f}).")


def tenths_text(indices, count):
    """'tenths 1 to 6 and 9', or 'every tenth', of 0-based tenths."""
    if len(indices) == count:
        return "every tenth"
    runs = []
    for t in indices:
        if runs and runs[-1][-1] == t - 1:
            runs[-1].append(t)
        else:
            runs.append([t])
    spans = [f"{run[0] + 1}" if len(run) == 1 else f"{run[0] + 1} to {run[-1] + 1}"
             for run in runs]
    return f"tenth{'s' if len(indices) > 1 else ''} {listed(spans)}"


def against_twin(found):
    """'slower in tenths 1 to 6, faster in tenths 8 to 10', of Tenths."""
    if any(verdict is None for verdict in found.verdicts):
        return "too few repetitions to tell"
    count = len(found.verdicts)
    said = [f"{word} in {tenths_text(indices, count)}" for word, verdict in
            (("slower", 1), ("faster", -1))
            if (indices := [t for t, v in enumerate(found.verdicts) if v == verdict])]
    return ", ".join(said) or "no tenth slower or faster"


def passes(fleet, machine):
    """Where each bubble sort's branch costs its time, pass by pass, and where
    the array sort's cost per comparison turns with the size."""
    said = []
    for sort, twin in passes_model.pairs(fleet):
        found = [passes_model.against_twin(machine, sort, twin, size)
                 for size in passes_model.sizes(machine, sort, twin)]
        if found:
            word = "array" if sort.startswith("Array") else "list"
            said.append(f"its {word} sort against its twin " + "; ".join(
                f"at {number(tenths.size)}, {against_twin(tenths)}" for tenths in found))
    if not said and not machine.profiles:
        sentence = "Its record holds no pass by pass profile: it was made before pass_profile."
    else:
        count = max(len(found.ns) for found in machine.profiles.values())
        sentence = (f"Pass by pass ({count} repetitions, each tenth of the passes against the "
                    f"same tenth of the twin's by the rank test), {'; '.join(said)}.")
    array = next((sort for sort, _ in passes_model.pairs(fleet)), None)
    if array and (step := passes_model.turn(machine, array)):
        small, before, large, after = step
        sentence += (f" On random input its array sort takes {before:.1f} cycles a comparison at "
                     f"{number(small)} elements and {after:.1f} at {number(large)}, its largest "
                     "step between two doublings.")
    return sentence


def paragraph(fleet, machine, other=None):
    """A CPU's answer in words, against `other` where given."""
    figures = answers.cited(fleet, machine)
    corvel = machine.programs["corvel"]
    first, second = corvel.sorts
    sentences = [f"**{machine.label}.** corvel's {second} takes "
                 f"{said(figures[answers.CORVEL])} times as long as its {first}."]
    names = [answers.ARRAY_SHARE, answers.LIST_SHARE, answers.WITH_BRANCHES, answers.WITHOUT]
    if all(name in figures for name in names):
        shares = [said(figures[name]) for name in names[:2]]
        ratios = [said(figures[name]) for name in names[2:]]
        sentences.append(f"In sortbench, on corvel's data, the array sort's branch costs "
                         f"{shares[0]} of its time and the list sort's branch {shares[1]}: the "
                         f"list takes {ratios[0]} times as long as the array with their "
                         f"branches, {ratios[1]} without.")
        if machine.kept_extremes_only:
            sentences.append(f"Those ranges are {kind(figures[names[0]].interval)}.")
        if answers.OVER_BOUND in figures:
            sentences.append(list_cycles(fleet, machine))
        elif doubts := cycles.doubts(machine):
            sentences.append(f"Its cycles cannot be true ({'; '.join(doubts)}), so none is said.")
    else:
        sentences.append("Its record holds no sortbench run of the bubble sorts and their twins "
                         "on corvel's data, so what their branches cost is not said.")
    sentences.append(passes(fleet, machine))
    sentences.append(f"dunmark: {verdict(machine.programs['dunmark'])}.")
    if machine.shared:
        sentences.append(f"Other work shared the machine during {', '.join(machine.shared)}: "
                         "those figures are less sure than their ranges say.")
    if other is not None and other is not machine:
        sentences.append(difference(fleet, machine, other))
    return " ".join(part for part in sentences if part)


def paragraphs(fleet):
    """A paragraph for each machine, each against the docs' machine."""
    docs = fleet.docs_machine()
    return "\n\n".join(paragraph(fleet, machine, docs) for machine in fleet)
