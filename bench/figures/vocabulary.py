"""The vocabulary of figures that the docs' markers call: class Figures,
each method one figure rendered from the results files."""

import json
import re
import statistics

import across_cpus
import answers
import confidence
import cycles
from confidence import Sample
from samples import OLDER_REPETITIONS
from common.units import megabytes
from common.machine import label as cpu_label
from results import docs_machine
from text import cache, code, duration, interval, number, table, with_range


class Unknown(Exception):
    """A figure that no method of Figures renders."""


class Figures:
    """Each figure the docs quote, rendered from the docs' machine's file
    (`data`), from every machine's file for the comparison across machines,
    and, for counts, from the counted-work baseline, which the check holds
    to the counts the times were measured with. `<!-- fig NAME ARGS -->`
    calls the method NAME with ARGS, the sorts, shapes and sizes the doc
    speaks of."""

    def __init__(self, data, baseline, machines=None):
        self.data = data
        self.baseline = baseline
        self.counts = baseline["sorts"]
        self.machines = machines or {}

    def render(self, call):
        name, *args = call.split()
        method = getattr(type(self), name, None)
        if name.startswith("_") or name == "render" or not callable(method):
            raise Unknown(call)
        value = method(self, *args)
        return f"\n{value}\n" if "\n" in value or value.startswith(("|", "```")) else value

    def _program(self, name):
        return self.data["programs"]["programs"][name]

    def _case(self, sort, shape, size):
        return self.data["full_run"]["cases"][f"{sort}/{shape}/{size}"]

    def _field(self, sort, shape, size, field):
        """A case's median time in ms, or the median of one of its counters."""
        case = self._case(sort, shape, size)
        return case["ms"][0] if field == "ms" else case["counters"][field]

    def _per_unit(self, counts, sort, key):
        return counts[sort][key] / counts[sort]["work"]

    def _comparison(self, step, other=None):
        return next(c for c in self.data[step]["comparisons"] if other in (None, c["other"]))

    # The machine, and how long each measurement took.

    def machine(self):
        c = self.data["context"]
        return f"{cpu_label(c)} with {c['cores']} cores, at commit `{c['commit']}`"

    def machine_and_build(self):
        c = self.data["context"]
        return (f"{cpu_label(c)} with {c['cores']} cores, {self.cache('L1d')} L1d and "
                f"{self.cache('L2')} L2 per core; {c['compiler']}, the default Release build, "
                f"at commit `{c['commit']}` on {c['date']}")

    def cache(self, level):
        return cache(self.data["context"], level)

    def results_file(self):
        return f"`docs/results/{docs_machine(self.machines)}.json`"

    def duration(self, step):
        return duration(self.data["seconds"][step])

    # The programs, run ten times by compare_builds.py.

    def sample_reports(self):
        return code((self._program("corvel")["report"] + self._program("dunmark")["report"])
                    .splitlines())

    def output(self, step):
        return code(self.data[step]["output"])

    def verdict(self, program):
        """What the rank test says of a program's two sorts over its runs."""
        p = self._program(program)
        first, second = p["sorts"]
        found = confidence.ratio(Sample.of(p["first"]), Sample.of(p["second"]))
        slower = sum(b > a for a, b in zip(p["first"], p["second"]))
        said = (f"the {second} took {interval(found)} times as long as the {first} (95% "
                f"interval by Mann–Whitney's rank test), slower in {slower} of {len(p['first'])}"
                " runs")
        return said if found.excludes(1) else f"no difference shown: {said}"

    def runs(self, program):
        """How many runs of `program` the docs' machine's record made."""
        return str(len(self._program(program)["first"]))

    def repetitions(self, step):
        """How many repetitions of each sortbench case the record's `step` ran."""
        found = {len(case["runs"]) if case.get("runs") else OLDER_REPETITIONS[step]
                 for case in self.data[step]["cases"].values()}
        return "/".join(map(str, sorted(found)))

    def run_spread(self):
        """How far apart each sort's fastest and slowest run lie, as a share of its median."""
        spreads = [(max(t) - min(t)) / statistics.median(t) * 100 for p in ("corvel", "dunmark")
                   for t in (self._program(p)["first"], self._program(p)["second"])]
        return f"{min(spreads):.0f} to {max(spreads):.0f}%"

    def outside_sorts(self, program):
        """The range of the time a program's runs spent outside its two sorts."""
        p = self._program(program)
        outside = [wall - (a + b) / 1000 for wall, a, b in
                   zip(p["wall_seconds"], p["first"], p["second"])]
        if max(outside) < 1:
            return f"{min(outside) * 1000:.0f} to {max(outside) * 1000:.0f} ms"
        return f"{min(outside):.2f} to {max(outside):.2f} s"

    def wall_and_memory(self):
        return table(["program", "wall time", "peak resident memory"],
                     [[p, with_range(self._program(p)["wall_seconds"], "s", 1),
                       self._peak(self._program(p))]
                      for p in ("corvel", "dunmark")])

    @staticmethod
    def _peak(program):
        return f"{number(megabytes(max(program['peak_bytes'])))} MB"

    def need(self, program):
        """What a program says it needs, in its own message, as '816 MB'."""
        return re.search(r"(\d+ MB)$", self.data["limits"][program]).group(1)

    def run_table(self):
        rows = []
        for program in ("corvel", "dunmark"):
            p = self._program(program)
            rows.append([program] + [f"{name}: {with_range(times)}" for name, times in
                                     zip(p["sorts"], (p["first"], p["second"]))]
                        + [with_range(p["wall_seconds"], "s", 1),
                           self._peak(p)])
        return table(["program", "line 2", "line 3", "wall time", "peak memory"], rows)

    # Counted work: the baseline's, and that of the builds compare_builds.py compared.

    def per_unit(self, sort, key, digits="3"):
        return number(self._per_unit(self.counts, sort, key), digits)

    def per_unit_ratio(self, sort, other, key):
        return number(self._per_unit(self.counts, sort, key)
                      / self._per_unit(self.counts, other, key))

    def more(self, sort, other, key):
        """By how much `sort`'s total count exceeds `other`'s, in per cent."""
        return f"{(self.counts[sort][key] / self.counts[other][key] - 1) * 100:.1f}%"

    def compared_per_unit(self, step, side, sort, key, digits="3"):
        """A count per unit of work of a build that compare_builds.py compared:
        `before` or `after` in the step's first comparison, or the build named."""
        if side in ("before", "after"):
            counts = self._comparison(step)["counts"][side]
        else:
            counts = self._comparison(step, side)["counts"]["after"]
        return number(self._per_unit(counts, sort, key), digits)

    def compared_count_ratio(self, step, sort, key, other=None):
        counts = self._comparison(step, other)["counts"]
        return number(counts["after"][sort][key] / counts["before"][sort][key])

    def compared_ratio(self, step, sort, other=None):
        """The ratio after/before of a sort's time, the sort named as
        compare_builds.py names it with underscores for its spaces:
        dunmark_stack_quicksort."""
        return number(self._comparison(step, other)["sorts"][sort.replace("_", " ")]["ratio"])

    def candidates_table(self):
        """Each build's geometric mean, the first's with the range of its
        runs, each other's with its ratio to the first, which is the quotient
        of the two means."""
        comparisons = self.data["candidates"]["comparisons"]
        sorts = list(comparisons[0]["sorts"])
        first = [comparisons[0]["sorts"][sort]["before"] for sort in sorts]
        rows = [[f"{comparisons[0]['base']} (default)"]
                + [f"{statistics.geometric_mean(times):.0f} ms ({min(times)}–{max(times)})"
                   for times in first]]
        for c in comparisons:
            rows.append([c["other"]] + [
                f"{statistics.geometric_mean(c['sorts'][sort]['after']):.0f} ms, "
                f"x{c['sorts'][sort]['ratio']:.2f}: {c['sorts'][sort]['word']}"
                for sort in sorts])
        return table(["build (geometric means)", *sorts], rows)

    # sortbench: the quick look's summary and the full run's medians.

    def quick_look_summary(self):
        return code(self.data["quick_look"]["summary"].splitlines()[4:])

    def case(self, sort, shape, size, field, digits=None):
        return number(self._field(sort, shape, size, field),
                      digits if digits is None else int(digits))

    def case_ratio(self, sort, other, shape, size, field):
        return number(self._field(sort, shape, size, field)
                      / self._field(other, shape, size, field))

    def branch_share(self, sort, twin, shape, size):
        """The share of a sort's median time that its branch costs: what its
        branch-free twin saves, or how much longer the twin takes."""
        saved = 1 - self._field(twin, shape, size, "ms") / self._field(sort, shape, size, "ms")
        return f"{saved:.0%}" if saved >= 0 else f"none (the twin takes {-saved:.0%} longer)"

    def branch_table(self, *pairs_and_cases):
        """Two sorts and their twins, given as ARRAY:TWIN LIST:TWIN, at each
        case given as SHAPE/SIZE: median and range, each branch's share of
        its sort's time, and list over array with and without the branch."""
        pairs = [pair.split(":") for pair in pairs_and_cases if ":" in pair]
        cases = [case.split("/") for case in pairs_and_cases if "/" in case]
        (array, array_twin), (listed, list_twin) = pairs
        rows = [[sort] + [with_range(self._case(sort, *case)["ms"], "ms",
                                     0 if self._field(sort, *case, "ms") >= 100 else 2)
                          for case in cases] for sort in (array, listed, array_twin, list_twin)]
        for real, twin in pairs:
            rows.append([f"{real}: its branch's share"]
                        + [self.branch_share(real, twin, *case) for case in cases])
        for label, a, b in [("list / array, with the branch", array, listed),
                            ("list / array, without", array_twin, list_twin)]:
            rows.append([label] + [self.case_ratio(b, a, *case, "ms") for case in cases])
        return table(["", *(f"{number(int(size))}, {shape}" for shape, size in cases)], rows)

    def programs_data_table(self, *shapes_and_sizes):
        """Every sort on the last of the programs' data it ran of those given:
        median and range, its work and the time per unit."""
        rows = []
        for sort in json.loads(self.data["full_run"]["context"]["sorts"]):
            unit = sort["unit"]
            ran = [(shape, size) for shape, size in zip(shapes_and_sizes[::2],
                                                        shapes_and_sizes[1::2])
                   if f"{sort['name']}/{shape}/{size}" in self.data["full_run"]["cases"]]
            if ran:
                case = self._case(sort["name"], *ran[-1])
                rows.append([sort["name"], number(int(ran[-1][1])),
                             with_range(case["ms"], "ms", 0 if case["ms"][0] >= 100 else 1),
                             f"{number(case['counters'][unit])} {unit.replace('_', ' ')}",
                             f"{case['counters']['ns_per_' + unit[:-1]]:.2f} ns"])
        return table(["sort", "elements", "median (range)", "work counted", "per unit"], rows)

    def per_unit_table(self, shape, *sizes):
        """Each sort's time per unit of work on `shape` at `sizes`."""
        rows = []
        for sort in json.loads(self.data["full_run"]["context"]["sorts"]):
            cells = []
            for size in sizes:
                case = self.data["full_run"]["cases"].get(f"{sort['name']}/{shape}/{size}")
                cells.append(number(case["counters"]["ns_per_" + sort["unit"][:-1]])
                             if case else "")
            if any(cells):
                rows.append([sort["name"], sort["unit"].replace("_", " ")[:-1]] + cells)
        return table(["sort", "ns per", *(number(int(size)) for size in sizes)], rows)

    # Every machine side by side: each machine's file, whatever record made it.

    def machines_list(self):
        return across_cpus.machines_list(self.machines, self.baseline)

    def machines_table(self):
        return across_cpus.machines_table(self.machines, self.baseline)

    def machines_ratios_table(self):
        return across_cpus.machines_ratios_table(self.machines, self.baseline)

    def machine_figures_table(self):
        return across_cpus.machine_figures_table(self.machines, self.baseline)

    def program_against_sortbench(self, program, side, sort):
        """On each machine that ran both, the median of a program's sort
        (`first` or `second`) over its runs against sortbench's median of
        the same sort on the same data."""
        case = next(found for found in across_cpus.shown(across_cpus.catalogue(self.machines))
                    if found["name"] == sort)
        said = []
        for _, data in across_cpus.ordered(self.machines):
            runs = data["programs"]["programs"][program][side]
            found = cycles.cases_of(data).get(f"{sort}/{across_cpus.data_case(case)}")
            if found:
                ratio = statistics.median(runs) / found["ms"][0]
                said.append(f"{cpu_label(data['context'])}, {statistics.median(runs):.0f} "
                            f"against {found['ms'][0]:.0f} ms ({ratio:.2f} times)")
        return "; ".join(said)

    def left_out(self, plot):
        return across_cpus.left_out(self.machines, plot)

    def cpu_paragraphs(self):
        return answers.paragraphs(self.machines, docs_machine(self.machines))

    def steps_table(self):
        return across_cpus.steps_table(self.machines, self.baseline)

    def bound_ratios(self, sort):
        return across_cpus.bound_ratios(self.machines, sort)

    # The docs' machine in cycles: its clock, latencies, and a sort's steps.

    def _sort(self, name):
        return next(sort for sort in json.loads(self.data["full_run"]["context"]["sorts"])
                    if sort["name"] == name)

    def clock(self):
        return cycles.clock_text(self.data)

    def latency(self, level):
        return cycles.cycles(cycles.latency(self.data, level))

    def step(self, sort, case):
        """Cycles per comparison of `sort` on `case`, SHAPE/SIZE."""
        return cycles.cycles(cycles.step_cycles(self.data, self.data["full_run"]["cases"],
                                                self._sort(sort), case))

    def step_over_bound(self, sort, case):
        """How many times the bound that its chain of dependences sets a
        comparison of `sort` on `case` takes."""
        found = cycles.step_cycles(self.data, self.data["full_run"]["cases"], self._sort(sort),
                                   case)
        least = cycles.bound(self.data, self._sort(sort))
        return f"{found / least:.2f}" if found and least else "–"
