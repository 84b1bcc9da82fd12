"""One results file, read and checked once: class Machine.

A record writes a machine's file as a JSON dictionary (record.py); this is
the one place that reads it. Reading checks that every field a view shows
is there and of its type, and refuses a file that is not whole with one
line, which names the file and what is wrong (BrokenFile). What is read is
held in named fields of named types; the figures derived from them, and
how sure each is, are model/cycles.py's and model/answers.py's.
"""

import dataclasses
import json
import pathlib
import re

from common import counted_work
from common.machine import bytes_of, label, machine_name, order
from model.confidence import Sample

# The caches that name the latency curve's plateaus, smallest first.
LEVELS = ("L1d", "L2", "L3")
# The repetitions of each sortbench case that a file recorded before each
# one was kept holds only the median, fastest and slowest of: the full
# run's five, the short record's three, as sortbench then ran them.
OLDER_REPETITIONS = {"full_run": 5, "short_run": 3}


class BrokenFile(Exception):
    """A results file that cannot be read whole: one line, naming the file
    and what is wrong with it."""


@dataclasses.dataclass(frozen=True)
class Program:
    """A program's runs: the names of the two sorts its report times, each
    one's times over the runs, each run's wall time and peak memory, and
    the report of its first run."""
    name: str
    sorts: tuple
    first: Sample
    second: Sample
    firsts: tuple
    seconds: tuple
    wall_seconds: tuple
    peak_bytes: tuple
    report: str

    @property
    def runs(self):
        return len(self.firsts)


@dataclasses.dataclass(frozen=True)
class Case:
    """A sortbench case, 'Sort/Shape/size': its times in ms over its
    repetitions, its counters' medians, and the record that ran it."""
    name: str
    times: Sample
    counters: dict
    run: str

    @property
    def kept(self):
        """Whether every repetition's time was kept, not only the extremes."""
        return bool(self.times.values)


@dataclasses.dataclass(frozen=True)
class Sort:
    """A sort as sortbench describes it: its name, kind, units, the program
    whose sort it is, the chain of dependences that bounds a comparison
    ({loads, operations}), and what the comparison across CPUs shows of it
    ({data, random, ratio_to}), where it says."""
    name: str
    kind: str
    unit: str
    comparison_unit: str
    program: str
    chain: dict
    across_cpus: dict

    @property
    def data_case(self):
        """'CorvelData/100000': the program's data it is compared across CPUs on."""
        return self.across_cpus["data"]

    @property
    def cases(self):
        """The cases it is compared on across CPUs: random sizes, then its data."""
        return [f"Random/{count}" for count in self.across_cpus["random"]] + [self.data_case]


@dataclasses.dataclass(frozen=True)
class Tenth:
    """A tenth of a sort's passes, in the order run: its first pass and how
    many, and what it did, counted (the same on every CPU): comparisons,
    exchanges, and comparisons whose outcome differs from the one before."""
    first_pass: int
    passes: int
    comparisons: int
    exchanges: int
    outcome_changes: int


@dataclasses.dataclass(frozen=True)
class Profile:
    """A sort timed pass by pass on a case ('ArrayBubble/CorvelData/100000'):
    its tenths, and the ns of each tenth in each repetition."""
    case: str
    tenths: tuple
    ns: tuple

    @property
    def sort(self):
        return self.case.split("/")[0]

    @property
    def size(self):
        return int(self.case.split("/")[2])

    def tenth_ns(self, t):
        """The Sample of the ns of tenth `t` over the repetitions."""
        return Sample.of([repetition[t] for repetition in self.ns])


@dataclasses.dataclass(frozen=True)
class BuildComparison:
    """compare_builds.py's comparison of two builds: the base and the other,
    each sort's times before and after with their ratio and word, and each
    build's counted work."""
    base: str
    other: str
    sorts: dict
    counts: dict


def _numbers(value, length=None):
    return (isinstance(value, list) and bool(value) and (length is None or len(value) == length)
            and all(isinstance(x, (int, float)) and not isinstance(x, bool) for x in value))


def shape_problem(data):
    """What keeps `data` from being a results file, in a phrase, or None:
    every field a view reads, of the type it reads."""
    if not isinstance(data, dict):
        return f"a JSON {type(data).__name__}, where a results file is an object"
    context = data.get("context")
    if not isinstance(context, dict):
        return "no context, which says whose figures these are"
    missing = [f"context.{key}" for key in ("cpu", "compiler", "date", "commit")
               if not context.get(key)]
    if not isinstance(context.get("caches"), dict):
        missing.append("context.caches")
    if missing:
        return f"no {', '.join(missing)}"
    programs = data.get("programs")
    programs = programs.get("programs") if isinstance(programs, dict) else None
    if not isinstance(programs, dict):
        return "no programs.programs, the programs' runs every record makes"
    for name in ("corvel", "dunmark"):
        program = programs.get(name)
        if not isinstance(program, dict):
            return f"no runs of {name} in programs.programs"
        if not (isinstance(program.get("sorts"), list) and len(program["sorts"]) == 2):
            return f"programs.programs.{name}.sorts is not the names of its two sorts"
        if not (_numbers(program.get("first")) and _numbers(program.get("second"))
                and len(program["first"]) == len(program["second"])):
            return f"programs.programs.{name} holds no pair of times for each run"
    for run in ("short_run", "full_run"):
        if run not in data:
            continue
        found = data[run]
        if not isinstance(found, dict) or not isinstance(found.get("cases"), dict):
            return f"{run} holds no cases"
        try:
            sorts = json.loads((found.get("context") or {}).get("sorts", "[]"))
        except (TypeError, json.JSONDecodeError):
            sorts = None
        if not isinstance(sorts, list):
            return f"{run}.context.sorts is not sortbench's list of its sorts"
        for name, case in found["cases"].items():
            if not (isinstance(case, dict) and _numbers(case.get("ms"), 3)
                    and isinstance(case.get("counters", {}), dict)
                    and (case.get("runs") in (None, []) or _numbers(case["runs"]))):
                return f"{run}.cases.{name} is not a case's times: ms [median, fastest, slowest]"
    for key in ("clock_before", "clock_after"):
        if key in data and not _numbers(data[key], 3):
            return f"{key} is not a clock reading [median, lowest, highest]"
    passes = data.get("passes")
    if passes is not None and not _profiles_whole(passes):
        return "passes holds a profile that is not its tenths and their times"
    machine = data.get("machine")
    if machine is not None and not (isinstance(machine, dict) and all(
            isinstance(case, dict) and all(_numbers(v, 3) for v in case.values())
            for case in machine.values())):
        return "machine holds a figure that is not [median, lowest, highest]"
    return None


def _profiles_whole(passes):
    profiles = passes.get("profiles") if isinstance(passes, dict) else None
    return isinstance(profiles, dict) and all(
        isinstance(found, dict) and isinstance(found.get("tenths"), list)
        and all(isinstance(tenth, dict) and all(isinstance(tenth.get(key), int) for key in (
            "first_pass", "passes", "comparisons", "exchanges", "outcome_changes"))
                for tenth in found["tenths"])
        and isinstance(found.get("ns"), list) and found["ns"]
        and all(_numbers(times, len(found["tenths"])) for times in found["ns"])
        for found in profiles.values()) and all(
        _numbers(found.get("watched_ms")) and _numbers(found.get("unwatched_ms"))
        for found in passes.get("overhead", {}).values())


def load(path):
    """The Machine of the results file at `path`; BrokenFile where the file
    is not whole."""
    path = pathlib.Path(path)
    try:
        text = path.read_text()
    except OSError as error:
        raise BrokenFile(f"{path}: cannot be read: {error.strerror.lower()}") from error
    if not text.strip():
        raise BrokenFile(f"{path}: empty, where a record writes its figures")
    try:
        data = json.loads(text)
    except json.JSONDecodeError as error:
        raise BrokenFile(f"{path}: not whole JSON ({error.msg.lower()}: line {error.lineno}"
                         f", column {error.colno}): a record cut short, or not a results "
                         "file") from error
    try:
        return Machine(data, path.stem)
    except BrokenFile as error:
        raise BrokenFile(f"{path}: {error}") from error


def _run_sorts(data, run):
    """sortbench's sorts as one of the file's runs describes them, in its order."""
    return [Sort(sort["name"], sort.get("kind", ""), sort.get("unit", ""),
                 sort.get("comparison_unit", ""), sort.get("program", ""),
                 sort.get("chain") or {}, sort.get("across_cpus") or {})
            for sort in json.loads(data.get(run, {}).get("context", {}).get("sorts", "[]"))]


def _cases(data, run):
    found = {}
    for name, case in data.get(run, {}).get("cases", {}).items():
        times = (Sample.of(case["runs"]) if case.get("runs")
                 else Sample(*case["ms"], OLDER_REPETITIONS[run]))
        found[name] = Case(name, times, case.get("counters", {}), run)
    return found


def _program(name, found):
    return Program(name, tuple(found["sorts"]), Sample.of(found["first"]),
                   Sample.of(found["second"]), tuple(found["first"]), tuple(found["second"]),
                   tuple(found.get("wall_seconds", ())), tuple(found.get("peak_bytes", ())),
                   found.get("report", ""))


class Machine:
    """A machine's results file, read whole. Raises BrokenFile (without the
    path, which `load` adds) where `data` is not a results file."""

    def __init__(self, data, name):
        problem = shape_problem(data)
        if problem:
            raise BrokenFile(problem)
        context = data["context"]
        self.name = name
        self.identity = {key: context[key] for key in
                         ("cpu", "family", "model", "implementer", "part") if key in context}
        self.label = label(self.identity)
        self.machine_name = machine_name(self.identity)
        self.order = order(self.identity)
        self.compiler, self.commit, self.date = (context[key] for key in
                                                 ("compiler", "commit", "date"))
        self.record = context.get("record", "full")
        self.finished = context.get("finished", "")
        self.complete = bool(data.get("complete"))
        self.cores = context.get("cores")
        self.caches = dict(context["caches"])
        self.kernel_ghz = context.get("kernel_ghz")
        self.counts = data.get("counts")
        self.counts_digest = context.get("counts_digest")
        self.seconds = dict(data.get("seconds", {}))
        self.shared = dict(data.get("shared") or {})
        self.limits = dict(data.get("limits", {}))
        self.programs = {name: _program(name, found)
                         for name, found in data["programs"]["programs"].items()}
        self.outputs = {step: data[step]["output"] for step in ("programs", "slowdown")
                        if isinstance(data.get(step), dict) and "output" in data[step]}
        self.builds = {step: [BuildComparison(c["base"], c.get("other", ""), c["sorts"],
                                              c.get("counts", {}))
                              for c in data[step].get("comparisons", [])]
                       for step in ("candidates", "slowdown") if isinstance(data.get(step), dict)}
        self.summaries = {step: data[step]["summary"] for step in ("quick_look", "full_run")
                          if isinstance(data.get(step), dict) and "summary" in data[step]}
        full = data.get("full_run", {})
        self.full_run_cases = _cases(data, "full_run")
        self.cases = {**_cases(data, "short_run"), **self.full_run_cases}
        self.run_sorts = {run: _run_sorts(data, run) for run in ("short_run", "full_run")}
        # The full run's description over the short one's.
        self.sorts = {sort.name: sort for run in ("short_run", "full_run")
                      for sort in self.run_sorts[run]}
        self.plots = dict(full.get("plots", {}))
        self.readings = sorted([data[key][0] for key in ("clock_before", "clock_after")
                                if data.get(key)] + self._probe_clock(data))
        self.probe = {case: {counter: tuple(values) for counter, values in found.items()}
                      for case, found in (data.get("machine") or {}).items()}
        passes = data.get("passes") or {}
        self.profiles = {case: Profile(case, tuple(Tenth(**tenth) for tenth in found["tenths"]),
                                       tuple(tuple(times) for times in found["ns"]))
                         for case, found in passes.get("profiles", {}).items()}
        self.overhead = {case: (Sample.of(found["watched_ms"]), Sample.of(found["unwatched_ms"]))
                         for case, found in passes.get("overhead", {}).items()}

    @staticmethod
    def _probe_clock(data):
        found = (data.get("machine") or {}).get("Clock", {}).get("ghz")
        return [found[0]] if found else []

    def probe_figure(self, case, counter):
        """A median of machine_probe's, or None where it was not measured."""
        found = self.probe.get(case, {}).get(counter)
        return found[0] if found else None

    def case(self, name):
        return self.cases.get(name)

    def program_sort(self, program, side):
        """The Sample of a program's first or second sort over its runs."""
        found = self.programs.get(program)
        return found and (found.first if side == "first" else found.second)

    @property
    def repetitions(self):
        """{count, ...} of each sortbench case's repetitions."""
        return {case.times.count for case in self.cases.values()}

    @property
    def kept_extremes_only(self):
        return any(not case.kept for case in self.cases.values())

    def cache_bytes(self, level):
        """A cache's bytes per core, or None where the machine did not say. A
        file recorded before the kernel's per-core sizes were read holds
        lscpu's words instead, a total over its instances: '2 MiB (2 instances)'."""
        found = self.caches.get(level)
        if isinstance(found, str):
            total, _, instances = found.partition(" (")
            found = bytes_of(total) // int(re.match(r"\d*", instances).group() or 1)
        return found

    def stale(self, baseline, digest):
        """Why the file's figures are not of the work the baseline records, or
        None: no counts, a digest that is not its counts', another compiler
        than the baseline's, or the sorts whose counted work moved. Only the
        sorts the file counted are held to the baseline, so that a sort
        added since marks no machine. `digest` is the counts' digest."""
        if not self.counts:
            return "it holds no counted work of the build it timed"
        if self.counts_digest != digest(self.counts):
            return "its counts digest is not that of the counts it holds"
        baseline_compiler = baseline.get("build", "").split(", ")[0]
        if baseline_compiler and self.compiler != baseline_compiler:
            return f"it was built with {self.compiler}, the baseline with {baseline_compiler}"
        moved = counted_work.moved(self.counts, baseline)
        return f"it timed other work than the baseline's: {'; '.join(moved)}" if moved else None
