"""Every machine's file side by side: the order they are shown in, which
one the detailed docs show, which sortbench sorts the comparison across
CPUs sets side by side and which ratios of them, and the marks each
machine carries, with their causes.

Which sortbench cases are set side by side comes from sortbench's own
table, carried in each results file's context: each sort's `across_cpus`
(the program's data it runs on there, the random sizes, the sorts it is a
ratio to) and `program` (the program whose sort it is). A sort given those
in sortbench reaches the short record and every table without an edit
here.
"""

import dataclasses

from model import confidence, cycles

# The marks of a machine: measured on other work than today's; figures in
# cycles that cannot be true, so none shown; figures less sure than their
# ranges say; sortbench cases of which only the extremes were kept.
STALE_MARK = " †"
DOUBT_MARK = " ‡"
UNCERTAIN_MARK = " §"
EXTREMES_MARK = " ◊"


@dataclasses.dataclass(frozen=True)
class Ratio:
    """A ratio the comparison across CPUs shows: `over` / `under`, of a
    program's two sorts (`program`) or of two sortbench sorts on a case
    (`case`, 'CorvelData/100000'), and, for a machine, the (a, b) Samples
    whose quotient b / a it is, or None."""
    over: str
    under: str
    of: object
    program: str = ""
    case: str = ""

    def figure(self, machine, level=confidence.LEVEL):
        """The rank test's Interval of the ratio on `machine`, or None."""
        pair = self.of(machine)
        return pair and confidence.ratio(*pair, level)


class Fleet:
    """Every machine's file (name: Machine), and the counted-work baseline
    that marks a machine whose work moved; `digest` is the counts' digest
    (results.counts_digest)."""

    def __init__(self, machines, baseline=None, digest=None):
        self.machines = dict(machines)
        self.baseline = baseline or {}
        self.digest = digest

    def __getitem__(self, name):
        return self.machines[name]

    def __contains__(self, name):
        return name in self.machines

    def __iter__(self):
        return iter(self.ordered())

    def __len__(self):
        return len(self.machines)

    def ordered(self):
        """Every Machine, in the order of their CPUs' names, families and models."""
        return [machine for _, machine in
                sorted(self.machines.items(), key=lambda item: item[1].order)]

    def docs_name(self):
        """The name of the machine whose file the detailed docs show: the one of
        the latest complete full record, or None where there is none."""
        full = [(machine.date, machine.finished, name) for name, machine in self.machines.items()
                if machine.complete and machine.record == "full"]
        return max(full)[2] if full else None

    def docs_machine(self):
        name = self.docs_name()
        return self.machines[name] if name else None

    def catalogue(self):
        """sortbench's sorts, as the newest file whose record ran a sortbench
        that says what the comparison across CPUs shows of each; [] where no
        file says it."""
        newest = []
        for machine in sorted(self.machines.values(), key=lambda machine: machine.date):
            for run in ("short_run", "full_run"):
                if any(sort.across_cpus for sort in machine.run_sorts[run]):
                    newest = machine.run_sorts[run]
        return newest

    def shown(self):
        """The sorts the comparison across CPUs shows, in sortbench's order."""
        return [sort for sort in self.catalogue() if sort.across_cpus]

    def compared(self):
        """The sorts set side by side in cycles: those with a comparison unit."""
        return [sort for sort in self.shown() if sort.comparison_unit]

    def corvel_pairs(self):
        """(sort, its branch-free twin's name) of corvel's sorts."""
        return [(sort, sort.across_cpus["ratio_to"][0]) for sort in self.shown()
                if sort.program == "corvel" and sort.across_cpus["ratio_to"]]

    def program_sorts(self, program):
        """The names sortbench gives a program's two sorts, or []."""
        return [sort.name for sort in self.shown() if sort.program == program]

    def ratios(self):
        """Each Ratio the comparison shows: each program's second sort over its
        first, then each sort over those sortbench names in its `ratio_to`."""
        first = next(iter(self.machines.values()), None)
        found = []
        for name, p in (first.programs.items() if first else []):
            # The program's two sorts by sortbench's names, as every table names them.
            names = self.program_sorts(name)
            under, over = names if len(names) == 2 else p.sorts
            found.append(Ratio(over, under, program_ratio(name), program=name))
        for sort in self.shown():
            for other in sort.across_cpus["ratio_to"]:
                found.append(Ratio(sort.name, other, case_ratio(sort.name, other, sort.data_case),
                                   case=sort.data_case))
        return found

    def marks(self, machine, in_cycles, ratios=None):
        """(mark, what it says of the machine) of each mark that applies to it;
        in a table of cycles or clocks, the doubts of its cycles too; in one of
        sortbench's ratios (by default where there are no cycles), what its
        ranges are where it kept only extremes."""
        ratios = not in_cycles if ratios is None else ratios
        stale = self.digest and machine.stale(self.baseline, self.digest)
        doubts, uncertain = cycles.doubts(machine), cycles.uncertain(machine, in_cycles)
        found = [(STALE_MARK, stale and f"{stale}, so its times are of other work than today's"),
                 (DOUBT_MARK, in_cycles and doubts and "no figure in cycles is shown, since "
                  "they cannot be true: " + "; ".join(doubts)),
                 (UNCERTAIN_MARK, uncertain and "less sure than its ranges say: "
                  + "; ".join(uncertain)),
                 (EXTREMES_MARK, ratios and extremes_note(machine))]
        return [(mark, says) for mark, says in found if says]

    def left_out(self, plot):
        """(machine, why) of each machine that the plot `plot` leaves out: of
        cycles against size ('cycles'), of latency curves ('latency'), of
        cycles pass by pass ('passes')."""
        def why(machine):
            if plot == "passes" and not machine.profiles:
                return "its record holds no pass by pass profile"
            return cycles.why_left_out(machine, of_curves=plot == "latency")
        return [(machine, found) for machine in self.ordered() if (found := why(machine))]


def extremes_note(machine):
    """What a file's sortbench ratios are where it kept only each case's
    median, fastest and slowest: the interval those allow, at its level."""
    if not machine.kept_extremes_only:
        return ""
    count = max(machine.repetitions)
    level = confidence.extremes_level(count, count)
    said = (f"its record kept only the median, fastest and slowest of each sortbench case's "
            f"{count} repetitions, so a ratio's range runs from the fastest of one to the slowest "
            f"of the other: a {level:.0%} interval")
    return said + (", too few to call a ratio different from 1" if level < confidence.LEVEL
                   else "")


def program_ratio(program):
    """The program's first and second sorts' runs, whose ratio second / first
    its report compares: (a, b) Samples of a machine, or None."""
    def pair(machine):
        found = machine.program_sort(program, "first"), machine.program_sort(program, "second")
        return found if all(found) else None
    return pair


def case_ratio(sort, other, case):
    """The repetitions of `other` and `sort` on `case`, (a, b) Samples of a
    machine whose ratio b / a is sort over other; None where either was not
    measured."""
    def pair(machine):
        found = machine.case(f"{other}/{case}"), machine.case(f"{sort}/{case}")
        return (found[0].times, found[1].times) if all(found) else None
    return pair


def verdict(program):
    """What the rank test says of a Program's two sorts over its runs, in a
    few words."""
    first, second = program.sorts
    found = confidence.ratio(program.first, program.second)
    if not found.sure():
        return f"{found.counts[0]} runs, too few to tell"
    if found.low > 1:
        return f"{second} slower, ×{found.value:.2f}"
    if found.high < 1:
        return f"{first} slower, ×{1 / found.value:.2f}"
    return "no difference shown"
