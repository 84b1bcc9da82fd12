"""The docs' figures across CPUs, every machine's file side by side, and the
docs' machine in cycles: its clock, latencies and a sort's steps."""

import statistics

from model import cycles
from views import tables, words
from views.docs.base import DocsFigures
from views.text import clock, cycles as in_cycles


class CpuFigures(DocsFigures):
    def machines_list(self):
        return tables.machines_list(self.fleet)

    def machines_table(self):
        return tables.machines_table(self.fleet)

    def machines_ratios_table(self):
        return tables.machines_ratios_table(self.fleet)

    def machine_figures_table(self):
        return tables.machine_figures_table(self.fleet)

    def program_against_sortbench(self, program, side, sort):
        """On each machine that ran both, the median of a program's sort
        (`first` or `second`) over its runs against sortbench's median of
        the same sort on the same data."""
        shown = next(found for found in self.fleet.shown() if found.name == sort)
        said = []
        for machine in self.fleet:
            runs = machine.programs[program].firsts if side == "first" else \
                machine.programs[program].seconds
            found = machine.case(f"{sort}/{shown.data_case}")
            if found:
                ratio = statistics.median(runs) / found.times.median
                said.append(f"{machine.label}, {statistics.median(runs):.0f} "
                            f"against {found.times.median:.0f} ms ({ratio:.2f} times)")
        return "; ".join(said)

    def left_out(self, plot):
        return tables.left_out(self.fleet, plot)

    def cpu_paragraphs(self):
        return words.paragraphs(self.fleet)

    def passes_table(self):
        return tables.passes_table(self.fleet)

    def tenths_table(self):
        return tables.tenths_table(self.fleet)

    def passes_overhead(self):
        return tables.passes_overhead(self.fleet)

    def steps_table(self):
        return tables.steps_table(self.fleet)

    def bound_ratios(self, sort):
        return tables.bound_ratios(self.fleet, sort)

    def _sort(self, name):
        return next(sort for sort in self.docs.run_sorts["full_run"] if sort.name == name)

    def clock(self):
        return clock(cycles.clock_figure(self.docs))

    def latency(self, level):
        return in_cycles(cycles.latency(self.docs, level))

    def step(self, sort, case):
        """Cycles per comparison of `sort` on `case`, SHAPE/SIZE."""
        return in_cycles(cycles.step_cycles(self.docs, self._sort(sort), case))

    def step_over_bound(self, sort, case):
        """How many times the bound that its chain of dependences sets a
        comparison of `sort` on `case` takes."""
        found = cycles.step_cycles(self.docs, self._sort(sort), case)
        least = cycles.bound(self.docs, self._sort(sort))
        return f"{found / least:.2f}" if found and least else "–"
