"""The docs' figures of the machine and its record, and of the programs'
runs that compare_builds.py timed: reports, outputs, verdicts, wall time
and memory."""

import re

from common.units import megabytes
from model import confidence
from model.confidence import Sample
from views.docs.base import DocsFigures
from views.text import Table, cache, code, duration, interval, number, with_range


class RunFigures(DocsFigures):
    def machine(self):
        return f"{self.docs.label} with {self.docs.cores} cores, at commit `{self.docs.commit}`"

    def machine_and_build(self):
        m = self.docs
        return (f"{m.label} with {m.cores} cores, {self.cache('L1d')} L1d and "
                f"{self.cache('L2')} L2 per core; {m.compiler}, the default Release build, "
                f"at commit `{m.commit}` on {m.date}")

    def cache(self, level):
        return cache(self.docs, level)

    def results_file(self):
        return f"`docs/results/{self.fleet.docs_name()}.json`"

    def duration(self, step):
        return duration(self.docs.seconds[step])

    def sample_reports(self):
        return code((self.docs.programs["corvel"].report
                     + self.docs.programs["dunmark"].report).splitlines())

    def output(self, step):
        return code(self.docs.outputs[step])

    def verdict(self, program):
        """What the rank test says of a program's two sorts over its runs."""
        p = self.docs.programs[program]
        first, second = p.sorts
        found = confidence.ratio(p.first, p.second)
        slower = sum(b > a for a, b in zip(p.firsts, p.seconds))
        said = (f"the {second} took {interval(found)} times as long as the {first} (95% "
                f"interval by Mann–Whitney's rank test), slower in {slower} of {p.runs} runs")
        return said if found.excludes(1) else f"no difference shown: {said}"

    def runs(self, program):
        """How many runs of `program` the docs' machine's record made."""
        return str(self.docs.programs[program].runs)

    def repetitions(self, run):
        """How many repetitions of each sortbench case the record's `run` ran."""
        found = {case.times.count for case in self.docs.cases.values() if case.run == run}
        return "/".join(map(str, sorted(found)))

    def run_spread(self):
        """How far apart each sort's fastest and slowest run lie, as a share of its median."""
        spreads = [(sample.high - sample.low) / sample.median * 100
                   for p in ("corvel", "dunmark") for sample in
                   (self.docs.programs[p].first, self.docs.programs[p].second)]
        return f"{min(spreads):.0f} to {max(spreads):.0f}%"

    def outside_sorts(self, program):
        """The range of the time a program's runs spent outside its two sorts."""
        p = self.docs.programs[program]
        outside = [wall - (a + b) / 1000 for wall, a, b in
                   zip(p.wall_seconds, p.firsts, p.seconds)]
        if max(outside) < 1:
            return f"{min(outside) * 1000:.0f} to {max(outside) * 1000:.0f} ms"
        return f"{min(outside):.2f} to {max(outside):.2f} s"

    def wall_and_memory(self):
        return Table(["program", "wall time", "peak resident memory"],
                     [[p, with_range(Sample.of(self.docs.programs[p].wall_seconds), "s", 1),
                       self._peak(p)] for p in ("corvel", "dunmark")])

    def _peak(self, program):
        return f"{number(megabytes(max(self.docs.programs[program].peak_bytes)))} MB"

    def need(self, program):
        """What a program says it needs, in its own message, as '816 MB'."""
        return re.search(r"(\d+ MB)$", self.docs.limits[program]).group(1)

    def run_table(self):
        rows = []
        for program in ("corvel", "dunmark"):
            p = self.docs.programs[program]
            rows.append([program] + [f"{name}: {with_range(times)}" for name, times in
                                     zip(p.sorts, (p.first, p.second))]
                        + [with_range(Sample.of(p.wall_seconds), "s", 1), self._peak(program)])
        return Table(["program", "line 2", "line 3", "wall time", "peak memory"], rows)
