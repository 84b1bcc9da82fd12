"""The docs' figures of sortbench's runs on the docs' machine: the quick
look's summary, and the full run's cases, medians and tables."""

from views.docs.base import DocsFigures
from views.text import Table, code, number, with_range


class SortbenchFigures(DocsFigures):
    def _case(self, sort, shape, size):
        return self.docs.full_run_cases[f"{sort}/{shape}/{size}"]

    def _field(self, sort, shape, size, field):
        """A case's median time in ms, or the median of one of its counters."""
        case = self._case(sort, shape, size)
        return case.times.median if field == "ms" else case.counters[field]

    def quick_look_summary(self):
        return code(self.docs.summaries["quick_look"].splitlines()[4:])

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
        rows = [[sort] + [with_range(self._case(sort, *case).times, "ms",
                                     0 if self._field(sort, *case, "ms") >= 100 else 2)
                          for case in cases] for sort in (array, listed, array_twin, list_twin)]
        for real, twin in pairs:
            rows.append([f"{real}: its branch's share"]
                        + [self.branch_share(real, twin, *case) for case in cases])
        for label, a, b in [("list / array, with the branch", array, listed),
                            ("list / array, without", array_twin, list_twin)]:
            rows.append([label] + [self.case_ratio(b, a, *case, "ms") for case in cases])
        return Table(["", *(f"{number(int(size))}, {shape}" for shape, size in cases)], rows)

    def programs_data_table(self, *shapes_and_sizes):
        """Every sort on the last of the programs' data it ran of those given:
        median and range, its work and the time per unit."""
        rows = []
        for sort in self.docs.run_sorts["full_run"]:
            ran = [(shape, size) for shape, size in zip(shapes_and_sizes[::2],
                                                        shapes_and_sizes[1::2])
                   if f"{sort.name}/{shape}/{size}" in self.docs.full_run_cases]
            if ran:
                case = self._case(sort.name, *ran[-1])
                rows.append([sort.name, number(int(ran[-1][1])),
                             with_range(case.times, "ms", 0 if case.times.median >= 100 else 1),
                             f"{number(case.counters[sort.unit])} {sort.unit.replace('_', ' ')}",
                             f"{case.counters['ns_per_' + sort.unit[:-1]]:.2f} ns"])
        return Table(["sort", "elements", "median (fastest–slowest)", "work counted", "per unit"],
                     rows)

    def per_unit_table(self, shape, *sizes):
        """Each sort's time per unit of work on `shape` at `sizes`."""
        rows = []
        for sort in self.docs.run_sorts["full_run"]:
            cells = []
            for size in sizes:
                case = self.docs.full_run_cases.get(f"{sort.name}/{shape}/{size}")
                cells.append(number(case.counters["ns_per_" + sort.unit[:-1]]) if case else "")
            if any(cells):
                rows.append([sort.name, sort.unit.replace("_", " ")[:-1]] + cells)
        return Table(["sort", "ns per", *(number(int(size)) for size in sizes)], rows)
